#pragma once
// A store of a bench's own: the program's state for one customer and its
// tables, created on first use of a table and kept for the whole run.

#include <memory>
#include <string>
#include <utility>
#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"

namespace ulvek::bench {

struct TBenchStore {
  explicit TBenchStore(const char* customer, const nlohmann::ordered_json& settings = nullptr)
      : state(std::make_unique<tState>()) {
    state->SetCustomerId(customer);
    if (!settings.is_null()) state->SetSettings(settings);
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
  }
  TBenchStore(TBenchStore&& other) noexcept
      : state(std::move(other.state)), all(std::move(other.all)), current_(std::exchange(other.current_, false)) {}
  ~TBenchStore() {
    if (current_) {
      SetAllData(nullptr);
      SetAppState(nullptr);
    }
  }
  // Makes this store the program's data and state (taken back at its end).
  void MakeCurrent() {
    SetAllData(all.get());
    SetAppState(state.get());
    current_ = true;
  }
  // The data set of a table, made on first use.
  TBasicData* Open(LoadData t) {
    if (!all->GetObject(t)) all->CreateObject(t);
    return all->GetObject(t);
  }
  // A row written straight into a table (its "n" as the index text unless one is given).
  void Put(LoadData t, int64_t id, const nlohmann::ordered_json& data, const std::string& lang,
           const std::string* indexText = nullptr) {
    TBasicData* ds = Open(t);
    ds->EnsureTable();
    state->Database()->Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,?,0)",
        {id, lang, data.dump(), indexText ? *indexText : data.value("n", std::string())});
  }
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;

 private:
  bool current_ = false;
};

}  // namespace ulvek::bench
