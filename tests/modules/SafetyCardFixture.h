#pragma once
// The safety cards against the sample data: the card rows, profiles and
// emergency templates, the sample register file "Sklad Praha" as the active
// item table with its workplaces, the company and the poison centres, and
// documents of its items built as the desktop builds them.

#include <gtest/gtest.h>

#include <QDate>
#include <nlohmann/json.hpp>

#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/text/TextContext.h"
#include "modules/cards/SafetyCardData.h"
#include "server/DataKeys.h"
#include "server/RecordDocuments.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {

inline TCardPPEFlags ScFlags(std::initializer_list<int> on) {
  TCardPPEFlags f{};
  for (int i : on) f[static_cast<size_t>(i)] = true;
  return f;
}

// The sample card rows, the sample register file "Sklad Praha" as the
// active item table, its workplaces, the company and the poison centres.
class SafetyCardFixture : public PeerFixture {
 protected:
  using json = nlohmann::ordered_json;
  void SetUp() override {
    PeerFixture::SetUp();
    state->SetLanguage("CZ");
    state->SetCustomerId(peer::SampleCustomerId);
    SetAllData(all.get());
    SetAppState(state.get());
    LoadSampleRows({{ldFiles, "files"}});
    ASSERT_EQ(all->CreateObject(ldtable0, 3860101), ldtable0);
    ASSERT_EQ(all->CreateObject(ldaou0, 3860101), ldaou0);
    const std::pair<LoadData, const char*> tables[] = {
        {ldCard, "card"},     {ldCardProfile, "cardprofile"}, {ldCustomCard, "customcard"},
        {ldECard, "ecard"},   {ldTIS, "tis"},                 {ldHGHS, "hghs"},
        {ldClass, "class"},   {ldGHSHP, "ghshp"},             {ldTranslator, "translator"},
        {ldInfo, "info"},     {ldCompany, "company"},         {ldtable0, "sklad_praha"},
        {ldaou0, "sklad_praha_aoulist"}};
    LoadSampleRows({std::begin(tables), std::end(tables)});
    ASSERT_TRUE(QuietSelectByID(ldtable0, {"nazev_prod"}, kScCorrosive))
        << "missing fixture sklad_praha_cards.json in the sample data";
    Open(ldLngTemp)->EnsureTable();
    SetCurrentRegisterTable(ldtable0);
  }
  void TearDown() override {
    SetCurrentRegisterTable(ldNone);
    SetAppState(nullptr);
    SetAllData(nullptr);
    PeerFixture::TearDown();
  }
  std::unique_ptr<TJSONData> Build(std::vector<int64_t> ids, TSafetyCardRequest request = {},
                                   const RawUTF8& language = "CZ") {
    auto rows = QuietSelect(ldtable0, {"id"}, "", qfIn, {"nazev_prod"}, {IntegersToSQLList(ids)});
    if (!rows) return nullptr;
    if (request.Date.isNull()) request.Date = QDate(2026, 12, 16);
    if (request.Workplace.empty()) request.Workplace = "Laboratoř kyselin";
    TSafetyCardContext context;
    context.CompanyId = 2000001;
    context.CustomerId = peer::SampleCustomerId;
    context.Language = language;
    context.Text = DesktopTextContext();
    return CreateSafetyCardData(*rows, request, context);
  }
  static json Record(const TJSONData& d, const char* product) {
    for (const TJSONDataRecord& r : d.Records)
      if (r.Document.value("nazev_prod", std::string()) == product) return r.Document;
    ADD_FAILURE() << "no record of " << product;
    return json::object();
  }
  static constexpr int64_t kScCorrosive = 3886010, kScMethanol = 3886011, kScPlant = 3886012, kScWaterGlass = 3886013,
                           kScFifteen = 3886014;
};


}  // namespace ulvek::test
