#pragma once
// A store for the tests of the printed documents of a classification: the
// hazard rows of tests/support/HazardRows.h (classes 1 Flam. Liq. 2 with
// H225, 4 Acute Tox. 3 with H301 and H311, 7 Skin Corr. 1B with H314, ...)
// plus class 21 (H317, left out of the lists below 0.1 %), four catalogue
// substances (list marks: ethanol Q, acetone S and X, citral S), and helpers that make the classification record and
// the wizard's answers as the wizard holds them before it prints.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/base/ThreadMessages.h"
#include "hazard/ClassificationRecords.h"
#include "hazard/ReportTranslation.h"
#include "server/RecordDocuments.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {

// Translations without a server: "<LANG>: text", counted; a text listed in
// Fail has none.
class FakeTranslation final : public IReportTranslationSource {
 public:
  RawUTF8 Translate(const RawUTF8& text, const RawUTF8& language) override {
    ++Calls;
    if (Fail.count(text)) return {};
    return language + ": " + text;
  }
  int Calls = 0;
  std::set<RawUTF8> Fail;
};

// The report-progress messages a build sends, as (kind, percent).
class ProgressSink {
 public:
  ProgressSink() {
    target = TMessageTarget::Attach(&receiver, [this](const TWindowMessage& m) {
      TThreadProgressInfo info;
      if (m.Msg == WM_REPORT_PROGRESS && DecodeProgressMessage(m, info)) steps.emplace_back(info.Kind, info.Percent);
      return int64_t(1);
    });
  }
  QObject receiver;
  TMessageTargetPtr target;
  std::vector<std::pair<int, int>> steps;
};

class ClassDocumentFixture : public ::testing::Test {
 protected:
  using json = nlohmann::ordered_json;

  void SetUp() override {
    reg.Open();
    SetAppState(reg.state.get());
    SetDataKeySettings(true, false);
    PutHazardRows(*reg.state, *reg.all);
    ShowClassColumns(*reg.all);
    Put(ldHGHS, 50, HazardStatementRow("H317", 21, 0.1), "A", "H317");
    Put(ldEccs, 1, {{"t", "Ethanol"}, {"c", "64-17-5"}, {"inci", "ALCOHOL"}, {"d", {"Q"}}}, "CZ");
    Put(ldEccs, 2, {{"t", "Aceton"}, {"c", "67-64-1"}, {"inci", "ACETONE"}, {"d", {"S", "X"}}}, "CZ");
    Put(ldEccs, 3, {{"t", "Citral"}, {"c", "5392-40-5"}, {"inci", "CITRAL"}, {"d", {"S"}}}, "CZ");
    Put(ldEccs, 4, {{"t", "Voda"}, {"c", "7732-18-5"}, {"inci", "AQUA"}}, "CZ");
  }
  void TearDown() override {
    SetDataKeySettings(savedKeys.EnClass, savedKeys.AouPerson);
    SetAppState(nullptr);
    reg.Close();
  }

  void Put(LoadData table, int64_t id, const json& data, const std::string& lang = "A",
           const std::string& indexChar = "") {
    PutRow(*reg.state, *reg.all, table, id, data, lang, indexChar);
  }

  // A returned component: id, name, concentration, CAS, classes for the
  // calculation ([class, H, M, low, high, 1|0] rows) and note marks.
  static TClassificationItem Item(int64_t id, const char* text, double hmotnost, const char* cas,
                                  std::vector<json> rows = {}, std::vector<json> notes = {}) {
    TClassificationItem it;
    it.id = id;
    it.text = text;
    it.hmotnost = hmotnost;
    it.cas = cas;
    it.classforcalculation = rows;
    it.classification = rows;
    it.note = std::move(notes);
    it.hmotnostdisplay = std::to_string(static_cast<int>(hmotnost));
    return it;
  }
  // The composition record of the same component with its range.
  static TItemInfoRecord Component(int64_t id, double from, double to, int source = 1) {
    TItemInfoRecord r;
    r.ID = id;
    r.ConcFrom = from;
    r.ConcTo = to;
    r.Source = source;
    return r;
  }
  static THPSentences Sentences(std::initializer_list<std::pair<const char*, const char*>> list) {
    THPSentences out;
    for (const auto& [n, t] : list) out.push_back({0, n, t, true, false});
    return out;
  }
  static TClassification Class(int code, const char* ctext, THPSentences h, THPSentences pdur = {},
                               THPSentences pdop = {}, THPSentences post = {}) {
    TClassification c;
    c.code = code;
    c.ctext = ctext;
    c.cltyp = ctext;
    c.h = std::move(h);
    c.pdur = std::move(pdur);
    c.pdop = std::move(pdop);
    c.post = std::move(post);
    c.ec = "EC";
    c.ed = "ED";
    c.et = "ET";
    return c;
  }
  // The answer of a class: valid or not, with a P selection where given.
  static TWizardResult ClassAnswer(int code, bool valid, const json& extra = json::object()) {
    json value = extra;
    value["valid"] = valid ? "1" : "0";
    return MakeResult(5, std::to_string(code), value.dump());
  }

  // Flammable liquid (valid), skin corrosion (answered not valid), acute
  // toxicity (not answered) and two components.
  TClassificationRecord Mixture() {
    TClassificationRecord rec;
    rec.item = {{"nazev", "Čistič"}, {"ghs", false}, {"kv", 12.5}, {"MIM", "MIM text"}, {"hasmim", "1"}};
    rec.classifications = {
        Class(1, "Flam. Liq. 2", Sentences({{"H225", "Vysoce hořlavá kapalina a páry."}}),
              Sentences({{"P210", "Chraňte před teplem."}, {"P233", "Uchovávejte obal těsně uzavřený."}}), {},
              Sentences({{"P403/235", "Skladujte na dobře větraném místě."}})),
        Class(7, "Skin Corr. 1B", Sentences({{"H314", "Způsobuje těžké poleptání kůže a poškození očí."}}),
              Sentences({{"P280", "Používejte ochranné rukavice."}})),
        Class(4, "Acute Tox. 3", Sentences({{"H301", "Toxický při požití."}})),
    };
    rec.classitems = {Item(1, "Ethanol", 60, "64-17-5", {json::array({1, "H225", 1, 0, 100, 0})}, {"B"}),
                      Item(2, "Aceton", 30, "67-64-1", {json::array({1, "H225", 1, 0, 100, 0})}, {"B", "U"})};
    rec.components = {Component(1, 60, 60), Component(2, 30, 30)};
    rec.euh = Sentences({{"EUH208", "Obsahuje citral."}, {"EUH066", "Opakovaná expozice může způsobit vysušení."}});
    rec.plist = Sentences({{"P501", "Odstraňte obsah."}, {"P210", "Chraňte před teplem."}});
    return rec;
  }
  TWizardResults MixtureAnswers() {
    return {ClassAnswer(1, true), ClassAnswer(7, false), MakeResult(8, "msdsname", "Čistič \"E60\""),
            MakeResult(8, "msdsproducer", "[3840080]")};
  }

  static json Doc(const std::unique_ptr<TJSONData>& data) {
    EXPECT_TRUE(data);
    return data ? data->GetObject(0) : json::object();
  }
  // The options of a build: Czech formats, a fixed date, the fake translator.
  TReportDocumentOptions Options() {
    TReportDocumentOptions o;
    o.Text = TTextContext{"CZ", CzechFormatSettings()};
    o.Today = QDate(2026, 12, 15);
    o.Translation = &translation;
    return o;
  }

  THazardRegistry reg;
  FakeTranslation translation;
  const TDataKeyContext savedKeys = GetDataKeyContext();
};

}  // namespace ulvek::test
