#pragma once
// Consignment notes against the stand-in central server: the sample ADR,
// air, sea and packaging rows and the translator rows in the local store,
// the day counter of the notes, and lines of ldCMR as a test writes them.

#include <gtest/gtest.h>

#include <QDate>
#include <QObject>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/numbers/FormatSettings.h"
#include "modules/transport/CMRDocument.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {

class CMRDocumentFixture : public PeerFixture {
 protected:
  using json = nlohmann::ordered_json;

  // The base SetUp comes first because peer, all and state are used straight after it.
  void SetUp() override {
    PeerFixture::SetUp();
    peer->FillSample();
    StartServerServices();
    SetAllData(all.get());
    SetAppState(state.get());
    state->SetLanguage("CZ");
    // Saved before the Czech settings go in; the other way round TearDown would restore the Czech
    // ones. Cells such as "12,5 l" rely on the decimal comma.
    saved = LocalFormatSettings();
    SetLocalFormatSettings(CzechFormatSettings());
    LoadSampleRows({{ldAdr, "adr"},
                    {ldIATA, "iata"},
                    {ldIMDG, "imdg"},
                    {ldAdrPackaging, "adr_packaging"},
                    {ldTranslator, "translator"},
                    {ldInfo, "info"},
                    {ldDistributor, "distributor"},
                    {ldCars, "cars"}});
    Open(ldCMR)->EnsureTable();
    // today's counter stands at 7
    TBasicData* config = Open(ldConfig);
    config->EnsureTable();
    const json stored = {{"n", "cmr"}, {"v", 7}, {"d", QDate::currentDate().toString("dd.MM.yyyy").toStdString()}};
    // The same counter goes to the local table and to the peer under one row id, so both sides
    // start at 7. StoredCounter reads only the peer's copy.
    state->Database()->Execute(
        "insert into " + config->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
        {kCounterRow, std::string("A"), stored.dump()});
    peer->PutRow("config", "CUST1", kCounterRow, stored);
  }
  void TearDown() override {
    SetLocalFormatSettings(saved);
    SetAllData(nullptr);
    SetAppState(nullptr);
    StopServerServices();
    PeerFixture::TearDown();
  }

  // A line of ldCMR; adrId "30001" (UN 1263, road, air and sea), "30002"
  // (UN 3082) or "" (no ADR entry).
  void Line(const std::string& name, const std::string& adrId, const std::string& category, double quantity, int unit,
            const json& extra = json::object()) {
    // The defaults describe a packed ADR line. "un" is 1263 for any non-empty adrId, also for
    // "30002"; a test that needs another value passes it in extra.
    json data = {{"prod_id", name},
                 {"nazev_prod", "Výrobek " + name},
                 {"podlimit", category},
                 {"mnozstvi", quantity},
                 {"jn", unit},
                 {"un", adrId.empty() ? "" : "1263"},
                 {"ammount", "2"},
                 {"baleni", "2.5"},
                 {"hustota", "1"},
                 {"adrid", adrId},
                 {"adrpack", adrId.empty() ? "" : "1882453"},
                 {"lq1", ""},
                 {"iatalq", ""},
                 {"imdglq", ""},
                 {"cbz", adrId.empty() ? "" : "3"},
                 {"statno", "ST-" + name}};
    // Written last, so extra replaces a default of the same key or adds a new one: {"adrpack", ""}
    // takes the packaging away again.
    for (const auto& [key, value] : extra.items()) data[key] = value;
    TBasicData* cmr = Open(ldCMR);
    state->Database()->Execute(
        "insert into " + cmr->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
        {++lineId, std::string("A"), data.dump()});
  }
  void PlainLines(int count) {
    for (int i = 0; i < count; ++i) Line("P" + std::to_string(i + 1), "", "", 10, 0);
  }

  TUlimitRecord Compute() {
    TUlimitRecord r;
    TCMRClass::ComputeUnderLimit(components, nullptr, r);
    return r;
  }
  std::vector<json> Build(const TCMRDataRecord& header, const TUlimitRecord& r) {
    // The form lives only for this call; the returned pages are plain json values and do not
    // depend on it.
    QObject form;
    return BuildCMRDocument(&form, header, components, r);
  }
  static TCMRDataRecord Header(bool road, bool document, bool air, bool sea) {
    TCMRDataRecord h;
    // The parties and the vehicle are row ids in square brackets, to be looked up, not names.
    h.Sender = "[3870470]";
    h.Carrier = "[3870471]";
    h.Recipient = "[3870472]";
    h.Vehicle = "[3870480]";
    h.IssuePlace = QStringLiteral("Brno");
    h.Date = QDate(2026, 12, 15);
    h.Language = "CZ";
    h.Status = 3;
    h.WantADR = road;
    h.WantDocument = document;
    h.WantIATA = air;
    h.WantIMDG = sea;
    return h;
  }
  // The lines of a page document.
  static json PageLines(const json& page) { return json::parse(page.at("Items").get<std::string>()); }
  // The counter the central server keeps for today.
  int64_t StoredCounter() {
    // Gives -1 for a missing row or a row without "v", which no expected counter equals. The data
    // may arrive as an object or as its text.
    const json row = peer->GetRow("config", "CUST1", kCounterRow);
    if (!row.is_object() || !row.contains("data")) return -1;
    const json data = row["data"].is_string() ? json::parse(row["data"].get<std::string>()) : row["data"];
    return data.value("v", int64_t(-1));
  }
  // The factor 10000 leaves four digits for the counter: 15.12.2026 gives 202612150000, and
  // counter 7 makes 202612150007. That exceeds 32 bits, hence int64_t.
  int64_t TodayBase() const { return std::stoll(QDate::currentDate().toString("yyyyMMdd").toStdString()) * 10000; }

  static constexpr int64_t kCounterRow = 5;
  TFormatSettings saved;
  TItemInfoRecords components;
  // Raised before use, so the first line of each test has ID 1.
  int64_t lineId = 0;
};

}  // namespace ulvek::test
