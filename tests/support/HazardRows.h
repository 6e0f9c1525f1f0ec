#pragma once
// A small set of hazard reference rows for tests: hazard statements
// ("hghs"), hazard classes ("class", Czech), statement texts ("ghshp"),
// signal words ("reportdefs") and the INFO rows of the pictogram order, the
// class rules and the safety-card list.
//
// Classes: 1 Flam. Liq. 2, 2 Flam. Liq. 3, 3 Met. Corr. 1, 4 Acute Tox. 3,
// 5 Acute Tox. 2, 6 Skin Irrit. 2, 7 Skin Corr. 1B, 8 Aquatic Acute 1,
// 9 Aquatic Chronic 1, 10 Aquatic Chronic 2, 13 EUH.
// Rules: class 7 makes class 6 redundant ("classshort"); class 5 sets
// class 4 apart ("classshortremove").

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "hazard/ClassShorter.h"
#include "server/DataKeys.h"

namespace ulvek::test {

struct THazardRowOptions {
  bool ClassShort = true;
  bool ClassShortRemove = true;
  bool SymbolSort = true;
};

// A fresh state (language CZ) and data-set registry, set as the running
// registry, with the class rules and class order forgotten; Close undoes it.
struct THazardRegistry {
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;

  void Open() {
    state = std::make_unique<tState>();
    state->SetLanguage("CZ");
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
    SetAllData(all.get());
    TStaticClassShorter::ClearTables();
    TStaticClassIndex::ClearClassOrder();
  }
  void Close() {
    TStaticClassShorter::ClearTables();
    TStaticClassIndex::ClearClassOrder();
    SetAllData(nullptr);
    all.reset();
    state.reset();
  }
};

inline TBasicData* OpenTable(TAllData& all, LoadData table) {
  if (!all.GetObject(table)) all.CreateObject(table);
  TBasicData* ds = all.GetObject(table);
  ds->EnsureTable();
  return ds;
}

inline void PutRow(tState& state, TAllData& all, LoadData table, int64_t id, const nlohmann::ordered_json& data,
                   const std::string& lang = "A", const std::string& indexChar = "") {
  TBasicData* ds = OpenTable(all, table);
  state.Database()->Execute(
      "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,?,0)",
      {id, lang, data.dump(), indexChar});
}

// The class table shows its columns "t" and "cl", as the central server's
// column lists say: class texts are these two.
// A hazard statement row of the class cls, with no precautionary
// statements, whose class is left out of the lists below climit percent.
inline nlohmann::ordered_json HazardStatementRow(const char* h, int cls, double climit = 0) {
  return {{"h", h},
          {"class", cls},
          {"dng", 1},
          {"ghstyp", "GHS07"},
          {"ghs", "GHS07"},
          {"pdur", nlohmann::ordered_json::array()},
          {"pdop", nlohmann::ordered_json::array()},
          {"post", nlohmann::ordered_json::array()},
          {"climit", climit}};
}

inline void ShowClassColumns(TAllData& all) {
  auto columns = std::make_shared<TColumnsInfo>(2);
  (*columns)[0].Key = "t";
  (*columns)[1].Key = "cl";
  OpenTable(all, ldClass)->Columns = columns;
}

inline void PutHazardRows(tState& state, TAllData& all, const THazardRowOptions& options = {}) {
  using json = nlohmann::ordered_json;
  struct HRow {
    const char* h;
    int cls;
    int dng;
    const char* ghstyp;
    json pdur;
    json post;
    double climit;
  };
  const HRow hghs[] = {
      {"H225", 1, 2, "GHS02", {"P210", "P233"}, json::array(), 0},
      {"H226", 2, 1, "GHS02", {"P210"}, json::array(), 0},
      {"H290", 3, 1, "GHS05", {"P234"}, json::array(), 0},
      {"H301", 4, 2, "GHS06", {"P301/310"}, {"P405"}, 0},
      {"H311", 4, 2, "GHS06", {"P280"}, json::array(), 0},
      {"H300/H310", 5, 2, "GHS06", {"P262"}, json::array(), 0},
      {"H315", 6, 1, "GHS07", {"P302/352"}, json::array(), 10},
      {"H314", 7, 2, "GHS05", {"P280"}, json::array(), 5},
      {"H400", 8, 1, "GHS09", {"P273"}, json::array(), 0},
      {"H410", 9, 1, "GHS09", {"P273", "P391"}, json::array(), 0},
      {"H411", 10, 0, "GHS09", {"P273"}, json::array(), 0},
      {"EUH066", 13, 0, "", json::array(), json::array(), 0},
  };
  int64_t id = 1;
  for (const HRow& r : hghs)
    PutRow(state, all, ldHGHS, id++,
           {{"h", r.h},
            {"class", r.cls},
            {"dng", r.dng},
            {"ghstyp", r.ghstyp},
            {"ghs", r.ghstyp},
            {"pdur", r.pdur},
            {"pdop", json::array()},
            {"post", r.post},
            {"climit", r.climit}},
           "A", r.h);

  const std::pair<int, std::pair<const char*, const char*>> classes[] = {
      {1, {"Flam. Liq. 2", "Hořlavá kapalina, kategorie 2"}},
      {2, {"Flam. Liq. 3", "Hořlavá kapalina, kategorie 3"}},
      {3, {"Met. Corr. 1", "Látka korozivní pro kovy, kategorie 1"}},
      {4, {"Acute Tox. 3", "Akutní toxicita, kategorie 3"}},
      {5, {"Acute Tox. 2", "Akutní toxicita, kategorie 2"}},
      {6, {"Skin Irrit. 2", "Dráždivost pro kůži, kategorie 2"}},
      {7, {"Skin Corr. 1B", "Žíravost pro kůži, kategorie 1B"}},
      {8, {"Aquatic Acute 1", "Akutní toxicita pro vodní prostředí, kategorie 1"}},
      {9, {"Aquatic Chronic 1", "Chronická toxicita pro vodní prostředí, kategorie 1"}},
      {10, {"Aquatic Chronic 2", "Chronická toxicita pro vodní prostředí, kategorie 2"}},
      {13, {"EUH", "Doplňkové informace"}},
  };
  for (const auto& [cid, texts] : classes)
    PutRow(state, all, ldClass, cid, {{"cl", texts.first}, {"t", texts.second}}, "CZ", texts.first);

  const std::pair<const char*, const char*> sentences[] = {
      {"H225", "Vysoce hořlavá kapalina a páry."},
      {"H226", "Hořlavá kapalina a páry."},
      {"H301", "Toxický při požití."},
      {"H311", "Toxický při styku s kůží."},
      {"H301/311", "Toxický při požití a při styku s kůží."},
      {"H314", "Způsobuje těžké poleptání kůže a poškození očí."},
      {"H410", "Vysoce toxický pro vodní organismy, s dlouhodobými účinky."},
      {"EUH066", "Opakovaná expozice může způsobit vysušení nebo popraskání kůže."},
      {"P210", "Chraňte před teplem."},
      {"P233", "Uchovávejte obal těsně uzavřený."},
      {"P280", "Používejte ochranné rukavice."},
      {"P301/310", "PŘI POŽITÍ: Okamžitě volejte lékaře."},
      {"P405", "Skladujte uzamčené."},
  };
  id = 1;
  for (const auto& [veta, t] : sentences) PutRow(state, all, ldGHSHP, id++, {{"veta", veta}, {"t", t}}, "CZ", veta);

  PutRow(state, all, ldReportDefs, 1, {{"n", "warning"}, {"t", "Varování"}}, "CZ", "warning");
  PutRow(state, all, ldReportDefs, 2, {{"n", "danger"}, {"t", "Nebezpečí"}}, "CZ", "danger");
  PutRow(state, all, ldReportDefs, 3, {{"n", "danger"}, {"t", "Danger"}}, "EN", "danger");

  id = 1;
  if (options.SymbolSort)
    PutRow(
        state, all, ldInfo, id++,
        {{"n", "symbolsort"}, {"v", {"GHS01", "GHS02", "GHS03", "GHS04", "GHS05", "GHS06", "GHS08", "GHS07", "GHS09"}}},
        "A", "symbolsort");
  if (options.ClassShort)
    PutRow(state, all, ldInfo, id++, {{"n", "classshort"}, {"data", {{"7", {6}}}}}, "A", "classshort");
  if (options.ClassShortRemove)
    PutRow(state, all, ldInfo, id++, {{"n", "classshortremove"}, {"data", {{"5", {4}}}}}, "A", "classshortremove");
  PutRow(state, all, ldInfo, id++, {{"n", "bkneed"}, {"v", {"H300/H310", "H314"}}}, "A", "bkneed");
}

// The hazard rows with the class columns shown, class texts by their
// abbreviations, in a registry of the test's own; the data-key settings of
// before come back after the test.
class HazardRowsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    reg.Open();
    SetDataKeySettings(true, false);
    PutHazardRows(*reg.state, *reg.all);
    ShowClassColumns(*reg.all);
  }
  void TearDown() override {
    SetDataKeySettings(saved.EnClass, saved.AouPerson);
    reg.Close();
  }
  THazardRegistry reg;
  const TDataKeyContext saved = GetDataKeyContext();
};

}  // namespace ulvek::test
