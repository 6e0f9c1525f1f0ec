#pragma once
// Applying the rows of an answer to a local table.
//
// Temporary: stands in until the data set's own merge (TBasicData::
// ApplyUpdates and ReconcileRows) lands; the row format, the update records
// and the rules for deleted rows are the same.

#include <cstdint>
#include <nlohmann/json.hpp>

#include "data/UpdateRecord.h"

namespace ulvek {

class TBasicData;

// Writes the rows (an array of row objects) in one transaction; merge looks
// the ids up in the table. Raises the highest stamp into maxDate. stop is
// asked before each row: when it answers true everything is rolled back and
// updates emptied. Throws on a malformed row.
void ApplyRows(TBasicData& ds, const nlohmann::ordered_json& rows, int64_t& maxDate, TUpdateRecordArray& updates,
               bool merge, const std::function<bool()>& stop = {});

}  // namespace ulvek
