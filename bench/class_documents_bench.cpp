// The printed documents of a classified 30-component mixture whose
// components carry received dossiers (PNEC, DNEL) and studies of their own:
// the classification protocol, the safety data sheet and the data sheet, in
// English with the typed texts translated by an in-process fake. The
// baseline, in the same run, is the protocol document alone.

#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "hazard/ClassProtocolDocument.h"
#include "hazard/ClassShorter.h"
#include "hazard/MsdsDocument.h"
#include "server/RecordDocuments.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

constexpr int kComponents = 30;
// Fewer classes than components, so classes are shared: with 30 components, classes 1 to 6 get
// three each and classes 7 to 12 get two.
constexpr int kClasses = 12;

class FakeTranslation final : public IReportTranslationSource {
 public:
  // Marks the text instead of translating it, so "Cleaner" for "EN" becomes "[EN] Cleaner" and no
  // waiting on a service enters the times.
  RawUTF8 Translate(const RawUTF8& text, const RawUTF8& language) override { return "[" + language + "] " + text; }
};

// The class number ties the test data together: class 1 has H301 and P201, class 12 has H312 and
// P212. The rows, components and classifications below all derive their codes from these two
// functions.
std::string Code(int c) { return "H" + std::to_string(300 + c); }
std::string PCode(int c) { return "P" + std::to_string(200 + c); }

// Builds the store and one classified mixture in the constructor. The benchmarks share it, copy
// rec before building and pass results and options as they are.
struct Fixture {
  Fixture() {
    state = std::make_unique<tState>();
    state->SetCustomerId("BENCH");
    state->SetLanguage("EN");
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
    SetAllData(all.get());
    SetAppState(state.get());
    TStaticClassIndex::ClearClassOrder();
    // Opened up front because ldCustomStudy, ldAccident and ldWaste get no rows below, so Put
    // would never create their tables. Opening the others again later is harmless.
    for (LoadData t : {ldCustomStudy, ldColorsMSDS, ldTIS, ldProducer, ldMSDSTemplateData, ldAccident, ldWaste})
      Open(t);
    // Writes the rows of one class under matching codes. For c = 3 that is H303 with P203, "dng"
    // 2, "GHS04" and a "climit" of 0.1, which classes not divisible by 3 have as 0.
    for (int c = 1; c <= kClasses; ++c) {
      Put(ldHGHS, c,
          {{"h", Code(c)},
           {"class", c},
           {"dng", 1 + c % 2},
           {"ghstyp", "GHS0" + std::to_string(1 + c % 9)},
           {"ghs", "GHS07"},
           {"pdur", {PCode(c)}},
           {"pdop", json::array()},
           {"post", json::array()},
           {"climit", c % 3 == 0 ? 0.1 : 0}},
          "A", Code(c));
      Put(ldClass, c, {{"cl", "Cls. " + std::to_string(c)}, {"t", "Hazard class " + std::to_string(c)}}, "EN");
      Put(ldGHSHP, 100 + c, {{"veta", Code(c)}, {"t", "Statement text of " + Code(c) + "."}}, "EN", Code(c));
    }
    Put(ldReportDefs, 1, {{"n", "danger"}, {"t", "Danger"}}, "EN", "danger");
    Put(ldReportDefs, 2, {{"n", "warning"}, {"t", "Warning"}}, "EN", "warning");
    Put(ldInfo, 1, {{"n", "table11"}, {"v", {"Acute: H301 H302", "Other: H303 H304 H305"}}}, "A", "table11");
    Put(ldInfo, 2, {{"n", "msds921"}, {"data", {{"cnt", 2}, {"a", {1, 2}}, {"b", {3}}}}}, "A", "msds921");
    Put(ldColorsMSDS, 1, {{"t", "yellow"}}, "EN");
    Put(ldProducer, 10, {{"vyrobce", "Producer Ltd."}});
    Put(ldTIS, 20, {{"t", "Poison centre"}});
    Put(ldMSDSTemplateData, 30,
        {{"value", {{"f12UP", "Cleaner"}, {"f71", "Avoid contact ; Keep closed"}, {"f16PS1", "x"}}}});

    rec.item = {{"nazev", "Bench mixture"}, {"ghs", false}, {"Color", "[1]"}, {"rzpv", "Degreasing of parts"},
                {"idLatky", "Degreaser"},   {"lzv", {"5"}}, {"substance", 0}, {"tmin", "5"}};
    for (int k = 0; k < kComponents; ++k) {
      // This id links the substance row, the study row (through "eccsid"), the component with its
      // dossier and the classification item. They have to keep using the same value to describe
      // one substance.
      const int64_t id = 1000 + k;
      Put(ldEccs, id, {{"t", "Substance " + std::to_string(k)}, {"c", std::to_string(100 + k) + "-00-1"}}, "EN");
      json studies = json::array();
      // Seven studies per substance, and only number 6 has a fourth field filled: it becomes 6,
      // "Study 6", "OECD 46", "oral", "NOAEL 60 mg/kg", "rat".
      for (int t : {0, 3, 6, 10, 11, 15, 17})
        studies.push_back({t, "Study " + std::to_string(t), "OECD 4" + std::to_string(t), t == 6 ? "oral" : "",
                           "NOAEL " + std::to_string(10 * t) + " mg/kg", "rat"});
      Put(ldECCSInfo, 5000 + k, {{"eccsid", id}, {"s", studies}}, "EN");
      TItemInfoRecord r;
      r.ID = id;
      r.Source = 2;
      r.ConcFrom = 0.5;
      // Runs from 1 to 20 and starts over at k = 20, so the upper value stays above the 0.5 in
      // ConcFrom.
      r.ConcTo = 1 + k % 20;
      r.StudyDossier.eccsid = id;
      for (size_t p = 0; p < r.StudyDossier.pnec.size(); ++p) r.StudyDossier.pnec[p] = std::to_string(p + 1) + " mg/l";
      // Only even components get DNEL values, so the documents are built from 15 dossiers with
      // them and 15 without, while PNEC is filled for all 30.
      if (k % 2 == 0)
        for (size_t d = 0; d < r.StudyDossier.dnel.size(); ++d)
          r.StudyDossier.dnel[d] = std::to_string(d + 5) + " mg/m3";
      rec.components.push_back(r);
      TClassificationItem it;
      it.id = id;
      it.text = "Substance " + std::to_string(k);
      it.cas = std::to_string(100 + k) + "-00-1";
      it.hmotnost = r.ConcTo;
      // The cast drops the decimals: std::to_string of a double writes six of them, which would
      // give "0.5-3.000000" instead of "0.5-3".
      it.hmotnostdisplay = "0.5-" + std::to_string(static_cast<int>(r.ConcTo));
      // Components 0, 12 and 24 share class 1. The result stays within 1 to kClasses, so the class
      // has the rows written above.
      const int c = 1 + k % kClasses;
      it.classforcalculation = {json::array({c, Code(c), 1, 0, 100, 0})};
      it.classification = it.classforcalculation;
      it.h = {Code(c)};
      it.cl = {"Cls. " + std::to_string(c)};
      rec.classitems.push_back(it);
    }
    // One classification per class, with the same codes and statement texts as the stored rows,
    // plus an answer named by the class number.
    for (int c = 1; c <= kClasses; ++c) {
      TClassification cls;
      cls.code = c;
      cls.ctext = "Hazard class " + std::to_string(c);
      cls.cltyp = "Cls. " + std::to_string(c);
      cls.h = {{0, Code(c), "Statement text of " + Code(c) + ".", true, false}};
      cls.pdur = {{0, PCode(c), "Precaution " + PCode(c), true, false}};
      rec.classifications.push_back(cls);
      results.push_back(MakeResult(5, std::to_string(c), R"({"valid":"1"})"));
    }
    // The bracketed numbers are the ids of rows put above: 10 in ldProducer, 30 in
    // ldMSDSTemplateData and 20 in ldTIS. Change them together.
    for (const TWizardResult& r : {MakeResult(8, "msdsname", "Bench mixture"), MakeResult(8, "msdsproducer", "[10]"),
                                   MakeResult(8, "msdstemplate", "[30]"), MakeResult(8, "msdstis", R"({"edt":"[20]"})"),
                                   MakeResult(8, "msdsdate", R"(["1/12/2026","15/12/2026"])")})
      results.push_back(r);
    options.Text = TTextContext{"EN", CzechFormatSettings()};
    // A fixed day keeps the documents the same whenever the benchmark runs.
    options.Today = QDate(2026, 12, 15);
    // The options keep the address of a member of this object, so a Fixture must not be copied or
    // moved; F() constructs it in place.
    options.Translation = &translation;
  }
  // The destructor body runs before the members are destroyed, so the globals are cleared while
  // the objects they point to still exist.
  ~Fixture() {
    SetAppState(nullptr);
    SetAllData(nullptr);
  }
  void Open(LoadData table) {
    if (!all->GetObject(table)) all->CreateObject(table);
    all->GetObject(table)->EnsureTable();
  }
  // Opens the table first, so GetObject returns a data set and the insert finds its table. The
  // values are bound as parameters; only the table name is joined into the statement.
  void Put(LoadData table, int64_t id, const json& data, const std::string& lang = "A", const std::string& ic = "") {
    Open(table);
    state->Database()->Execute("insert into " + all->GetObject(table)->TableName +
                                   "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,?,0)",
                               {id, lang, data.dump(), ic});
  }

  // Declared before all, which was given a raw pointer to it: members are destroyed in reverse
  // order, so the state outlives the data.
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
  TClassificationRecord rec;
  TWizardResults results;
  FakeTranslation translation;
  TReportDocumentOptions options;
};

// Built on the first call, by whichever benchmark runs first. The callers fetch it before their
// loop, so the set-up is not timed.
Fixture& F() {
  static Fixture f;
  return f;
}

void BM_ProtocolBaseline(benchmark::State& st) {
  Fixture& f = F();
  for (auto _ : st) {
    // A fresh copy for each build, so nothing a builder changes in the record can reach the next
    // iteration. The copy is timed, here and in the other benchmarks alike.
    TClassificationRecord rec = f.rec;
    auto data = BuildClassProtocolData(rec, f.results, nullptr, true, "EN", f.options);
    benchmark::DoNotOptimize(data->Records.front().Document.size());
  }
}
BENCHMARK(BM_ProtocolBaseline)->Unit(benchmark::kMillisecond);

void BM_SafetyDataSheet(benchmark::State& st) {
  Fixture& f = F();
  for (auto _ : st) {
    TClassificationRecord rec = f.rec;
    auto data = BuildMsdsData(rec, f.results, nullptr, "EN", f.options);
    benchmark::DoNotOptimize(data->Records.front().Document.size());
  }
}
BENCHMARK(BM_SafetyDataSheet)->Unit(benchmark::kMillisecond);

void BM_DataSheet(benchmark::State& st) {
  Fixture& f = F();
  for (auto _ : st) {
    TClassificationRecord rec = f.rec;
    auto data = BuildDataSheetData(rec, f.results, nullptr, "EN", f.options);
    benchmark::DoNotOptimize(data->Records.front().Document.size());
  }
}
BENCHMARK(BM_DataSheet)->Unit(benchmark::kMillisecond);

void BM_AllThree(benchmark::State& st) {
  Fixture& f = F();
  for (auto _ : st) {
    // One copy per document, so no builder sees a record another has worked on. The time can be
    // set against the sum of the three single benchmarks.
    TClassificationRecord a = f.rec, b = f.rec, c = f.rec;
    auto protocol = BuildClassProtocolData(a, f.results, nullptr, true, "EN", f.options);
    auto msds = BuildMsdsData(b, f.results, nullptr, "EN", f.options);
    auto sheet = BuildDataSheetData(c, f.results, nullptr, "EN", f.options);
    benchmark::DoNotOptimize(protocol.get());
    benchmark::DoNotOptimize(msds.get());
    benchmark::DoNotOptimize(sheet.get());
  }
}
BENCHMARK(BM_AllThree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
