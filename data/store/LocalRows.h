#pragma once
// Writing the program's own rows (settings, local settings) into a table.

#include <nlohmann/json.hpp>

namespace ulvek {

class TBasicData;

// Adds rows given as a JSON array of row objects ("id", "data", "lang", ...;
// a row without an id takes the next free one) through the row merge; true
// when every row was stored.
bool WriteLocalRows(TBasicData& dataSet, const nlohmann::ordered_json& rows);

}  // namespace ulvek
