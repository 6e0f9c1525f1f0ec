#pragma once
// Questions about whole tables that the table views and editors ask: is a
// row's key still free, which option bits a table view gets, and how saved
// filter definitions are rebuilt for a data set's current columns.

#include <QString>
#include <cstdint>

#include "data/base/UlvekTypes.h"
#include "data/store/FilterRecords.h"

namespace ulvek {

class TBasicData;

// True when no other row of the table has the same key values. The key
// fields depend on the table (the catalogue compares EC, index, CAS and "r"
// numbers at once; other tables one or two fields, else keyField). With a
// row id of 0 or more the key is free when no row or only that row has it;
// with -1 (a new row) when no row has it. Accident and template rows are
// never tested. Query errors reach the caller.
bool IsRowKeyUnique(const TTexts& keyValues, LoadData table, const RawUTF8& keyField, int64_t rowId);

// Sets or clears the table's bits in the option set a table view opens with.
void AddTableOptionFlags(LoadData table, uint32_t& options);

// For the producer table: the names of the producers whose ids the JSON
// array holds, lower-cased ASCII, joined with "#". Empty for any other table.
QString ProducerNames(LoadData table, const RawUTF8& producerIds);

// Rebuilds saved filter definitions for a data set: a definition whose
// column is 1000 or more is kept as it is; every other one finds its column
// again by field name among the view columns (register tables) or the
// columns, takes its table from its table name and, for the producer table,
// the producers' names as value. A definition whose column is gone is
// dropped and sets dropped. One filter per column; the first definition wins.
void BuildFilterRecords(const TFilterRecords& definitions, TBasicData* dataSet, bool& dropped, TFilterRecords& filters);

}  // namespace ulvek
