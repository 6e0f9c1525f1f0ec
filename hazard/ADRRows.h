#pragma once
// The ADR entries of many ids read together: one query per table (ADR, IATA,
// IMDG) instead of three per id, for work that looks up every line of a
// consignment after each edit.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "data/store/QueryResult.h"
#include "hazard/HazardRecords.h"

namespace ulvek {

// The rows of a table with the given ids, found as QuietSelectByID finds one
// (by "rowid" in tables that keep a row per language), and the id of each.
struct TRowsByID {
  std::unique_ptr<TSQLUlvekTableDB> Rows;  // nullptr when none was found
  std::vector<int64_t> IDs;                // the id of row r at r - 1
};
TRowsByID QuietSelectByIDs(LoadData table, const TTexts& columns, const std::set<int64_t>& ids);

// Each id's record as GetADRInfo(info, id) fills it in the current language
// without a quantity; ids without an ADR row get a cleared record.
std::map<int64_t, TADRInfo> ReadADRInfos(const std::set<int64_t>& ids);

}  // namespace ulvek
