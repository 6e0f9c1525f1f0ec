#pragma once
// The stored form of filter conditions, as the central server keeps it for
// every user: a compact JSON array with one object per condition, its
// seventeen fields by name in the order of the record, enumerations as their
// numbers and the range as {"Low","High"}. Filters saved by other clients
// read here, and ours read there.

#include <string_view>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "data/store/FilterRecords.h"

namespace ulvek {

// The conditions as a JSON array (the value of a saved filter's "filter").
nlohmann::ordered_json FilterRecordsToDocument(const TFilterRecords& records);
// The same array as compact text.
RawUTF8 FilterRecordsToJSON(const TFilterRecords& records);

// Reads the stored form (also an array kept as a JSON text). False, and no
// records, when the text holds no array; a condition that cannot be read (a
// field of the wrong kind, a number outside its enumeration) is left out and
// counted in dropped, the others are read; a missing field keeps its default.
bool FilterRecordsFromJson(std::string_view json, TFilterRecords& records, int* dropped = nullptr);
bool FilterRecordsFromDocument(const nlohmann::ordered_json& doc, TFilterRecords& records, int* dropped = nullptr);

}  // namespace ulvek
