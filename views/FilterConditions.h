#pragma once
// What a filter condition row offers and how a condition reads: the kind of
// condition a column gives, the operations and sort kinds offered for it (as
// data, by position in the translated name lists), the readable description
// of a condition and the texts a quick filter is made of.

#include <QString>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/FilterRecords.h"

namespace ulvek {

// The special conditions of the filter: marked rows, rows needing a safety
// card, and the composition checks; they stand among the columns with these numbers.
constexpr int kMarkedColumn = 1000;
constexpr int kBozpColumn = 1001;
constexpr int kSpecialColumnCount = 5;

// One entry of the operation list: the position of its name in the
// translated list ("flttype") and the operation it stands for.
struct TOperationEntry {
  int NamePosition;
  tFilterSearch Search;
  bool operator==(const TOperationEntry&) const = default;
};
std::vector<TOperationEntry> FilterOperationsOf(tFilterType type);
// The entry selected when a column is chosen: the first, but the third
// (a whole-word match) for a text condition on a column of type code 10.
int PreselectedOperation(tFilterType type, uint8_t typeCode);

// One entry of the sort-kind list: the position of its name in "sorttype"
// and the sort kind it stands for.
struct TSortKindEntry {
  int NamePosition;
  TSortType Kind;
  bool operator==(const TSortKindEntry&) const = default;
};
std::vector<TSortKindEntry> SortKindsOf(const TColumnInfo& column);

// Item amounts at the workplaces (summable, numeric).
bool IsAmountColumn(std::string_view key);
// Columns of the safety-data-sheet files (aligned only one way).
bool IsFileColumn(std::string_view key);

// The kind of condition a column of a list gives (columnNumber 1000 and up:
// the special conditions).
tFilterType FilterTypeOf(const TColumnInfo& column, int columnNumber, int table);
// How the condition's column is reached when the grid of a list filters it.
tvtFunction VTFunctionOf(const TColumnInfo& column, int table);

// The two numbers of a range text "5-10" (also "-5-10", "(5-10)").
TRange ParseRange(const QString& text);
// The text a condition compares: US-ASCII without accents, lower case.
QString FilterComparisonText(const QString& shown);

// Blank, a quoted text; empty for an empty (trimmed) text.
QString QuoteValue(const QString& text);
// The readable text of a condition, empty for an inactive one.
QString DescribeFilter(const TFilterRecord& record, const QString& operationText);
// A quick filter's value as the picked ids of a list editor: a JSON array
// as it stands, else the parts between ", " as numbers when all are numbers.
RawUTF8 PresetValueToJSON(const RawUTF8& text);

}  // namespace ulvek
