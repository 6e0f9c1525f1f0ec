#pragma once
// A store of a bench's own: the program's state for one customer and its
// tables, created on first use of a table and kept for the whole run.

#include <memory>
#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"

namespace ulvek::bench {

struct TBenchStore {
  explicit TBenchStore(const char* customer, const nlohmann::ordered_json& settings = nullptr)
      : state(std::make_unique<tState>()) {
    state->SetCustomerId(customer);
    if (!settings.is_null()) state->SetSettings(settings);
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
  }
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
};

}  // namespace ulvek::bench
