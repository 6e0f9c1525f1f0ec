/*
 * Fills a fresh store with sample rows so that tests can ask for cell and value texts under Czech
 * settings. SetUp saves the shared key and format settings, points the shared state and data at
 * this test's objects, loads the reference lists, then creates one register and copies the
 * register file's rows into it. Tests add rows with Put or Translation, attach a caching grid with
 * ShowInGrid and read texts through Cell. TearDown puts the shared settings back for the next test
 * in the process.
 */
#pragma once
// The sample data's reference rows and register file in a fresh store, with
// a grid binding per list that keeps a text cache, for the item column and
// value text tests.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "data/numbers/FormatSettings.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/GridBinding.h"
#include "data/store/GridTextCache.h"
#include "data/store/GridTree.h"
#include "server/DataKeys.h"
#include "tests/server/PeerFixture.h"
#include "views/CellTexts.h"
#include "views/ValueTexts.h"

namespace ulvek::test {

// A grid that shows a list and keeps the list's text cache.
class TCacheGrid final : public IGridBinding {
 public:
  // Points at the grid's own member, so it is never null and stays valid as long as the grid
  // lives.
  TGridTextCache* Cache() override { return &cache; }
  TGridTextCache cache;
};

class ItemTextsFixture : public PeerFixture {
 protected:
  static constexpr int64_t kFileID = 2000001;

  void SetUp() override {
    PeerFixture::SetUp();
    state->SetLanguage("CZ");
    state->TimeZoneOffset = 3600000;
    SetAppState(state.get());
    SetAllData(all.get());
    // Keys and formats are saved before they are changed and before the first ASSERT below, so
    // TearDown has real values to restore even when loading the sample data fails.
    savedKeys = GetDataKeyContext();
    SetDataKeySettings(false, false);
    savedFormat = LocalFormatSettings();
    SetLocalFormatSettings(CzechFormatSettings());
    const std::pair<LoadData, const char*> tables[] = {{ldGHSHP, "ghshp"},
                                                       {ldClass, "class"},
                                                       {ldHGHS, "hghs"},
                                                       {ldTranslator, "translator"},
                                                       {ldAdr, "adr"},
                                                       {ldIATA, "iata"},
                                                       {ldIMDG, "imdg"},
                                                       {ldMSDS, "msds"},
                                                       {ldProducer, "producer"},
                                                       {ldCompany, "company"},
                                                       {ldFiles, "files"},
                                                       {ldStorageClass, "storage_class"},
                                                       {ldColorsMSDS, "colors_msds"},
                                                       {ldReportDefs, "reportdefs"}};
    register_ = LoadSampleRows({std::begin(tables), std::end(tables)});
    ASSERT_TRUE(register_.is_object()) << "missing fixture sklad_brno.json in the sample data";
    Columns(ldClass, {"t", "cl"});
    Columns(ldProducer, {"vyrobce"});
    Columns(ldStorageClass, {"class", "t"});
    Columns(ldMSDS, {"nazev_prod"});
    Columns(ldCompany, {"n"});
    // The register has to land in slot ldtable0, because items is read from that slot and Cell
    // uses it as its default list.
    ASSERT_EQ(all->CreateObject(ldtable0, kFileID), ldtable0);
    items = all->GetObject(ldtable0);
    for (const nlohmann::json& r : register_["rows"]) Put(items, r["id"].get<int64_t>(), r["data"]);
  }
  void TearDown() override {
    TStaticVTAction::Install({}, {}, {});
    SetLocalFormatSettings(savedFormat);
    SetDataKeySettings(savedKeys.EnClass, savedKeys.AouPerson);
    SetCurrentRegisterTable(savedKeys.RegisterTable);
    // The shared pointers are cleared before the base class tears down, so they never outlast the
    // objects they point at.
    SetAllData(nullptr);
    SetAppState(nullptr);
    PeerFixture::TearDown();
  }

  // The column keys of a list, as its definition would give them.
  TBasicData* Columns(LoadData t, std::vector<RawUTF8> keys) {
    TBasicData* ds = Open(t);
    auto info = std::make_shared<TColumnsInfo>();
    for (auto& k : keys) {
      TColumnInfo c;
      c.Key = k;
      c.Visible = true;
      info->push_back(c);
    }
    // The new columns replace earlier ones, so a second call for the same list leaves only the
    // keys of that call.
    ds->Columns = info;
    ds->EnsureTable();
    return ds;
  }
  // Always inserts, never updates. The table name is joined into the statement because SQL cannot
  // bind an identifier; the values are bound.
  void Put(TBasicData* ds, int64_t id, const nlohmann::ordered_json& data, const std::string& lang = "A",
           const std::string& indexChar = "", int64_t indexInt = 0) {
    ds->EnsureTable();
    state->Database()->Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,?,?)",
        {id, lang, data.dump(), indexChar, indexInt});
  }
  // A translation row, found by its name.
  void Translation(int64_t id, const nlohmann::ordered_json& data) {
    // IndexChar takes the name from "n"; a row without "n" is stored with an empty index text.
    Put(Open(ldTranslator), id, data, "CZ", data.value("n", std::string()));
  }
  // A grid with a text cache that now shows the list.
  TGridTextCache& ShowInGrid(LoadData t) {
    auto* visual = dynamic_cast<TVisualData*>(Open(t));
    EXPECT_TRUE(visual) << "no visual data set for the list";
    auto grid = std::make_unique<TCacheGrid>();
    // Moving the unique_ptr hands over ownership but does not move the grid itself, so this
    // reference stays good while the grid lives.
    TGridTextCache& cache = grid->cache;
    visual->AddGrid(std::move(grid));
    return cache;
  }

  // The data set passed on is items whatever list is given; withData = false passes null instead.
  QString Cell(const RawUTF8& value, const RawUTF8& key, LoadData list = ldtable0, int64_t id = 1,
               const RawUTF8& lang = {}, bool withData = true) {
    return TItemTexts::GetCellText(nullptr, value, lang, withData ? items : nullptr, list, key, 1, id);
  }

  nlohmann::json register_;
  TBasicData* items = nullptr;
  TFormatSettings savedFormat;
  TDataKeyContext savedKeys;
};

}  // namespace ulvek::test
