/*
 * SetUp builds the state first and hands its address to the registry, so the registry has to be
 * destroyed before the state. Tests get a data set through Open and fill its table through Insert,
 * which writes straight to the database.
 */
#pragma once
// A fresh global state, data-set registry and in-memory database per test.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"

namespace ulvek::test {

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    state = std::make_unique<tState>();
    state->SetCustomerId("CUST1");
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
  }
  void TearDown() override {
    all.reset();
    state.reset();
  }

  TBasicData* Open(LoadData t) {
    // Looked up before creating, so a repeated call for t reuses the object that is there.
    if (!all->GetObject(t)) all->CreateObject(t);
    return all->GetObject(t);
  }

  // Inserts a row; data is a JSON document.
  void Insert(TBasicData* ds, int64_t id, const nlohmann::ordered_json& data, const std::string& lang = "A",
              int64_t stamp = 0, const std::string& indexChar = "", int64_t indexInt = 0) {
    // The table must exist before the insert. Its name is joined into the SQL because names cannot
    // be bound, unlike the values.
    ds->EnsureTable();
    state->Database()->Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)",
        {id, lang, data.dump(), stamp, indexChar, indexInt});
  }

  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
};

}  // namespace ulvek::test
