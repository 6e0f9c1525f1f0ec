#pragma once
// The filter conditions of a grid data set and the helpers of the list.

#include <QString>
#include <cstdint>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/ColViewItems.h"
#include "data/store/ColumnsInfo.h"  // tFilterType

namespace ulvek {

enum tFilterSearch : uint8_t {
  fsContains = 0,
  fsnContains = 1,
  fsEmpty = 2,
  fsNEmpty = 3,
  fsIs = 4,
  fsNot = 5,
  fsEqual = 6,
  fsLesser = 7,
  fsGreater = 8,
  fsRange = 9,
  fsMark = 10,
  fsnMark = 11,
  fsBozp = 12,
  fsnBozp = 13,
  fsEccs = 14,
};

// How a cell of a non-register table becomes text: the stored value, the
// cell text of the item columns, or the value text of a code list.
enum tvtFunction : uint8_t { vtfValue = 0, vtfCellText = 1, vtfValueText = 2 };

struct TFilterRecord {
  int32_t Column = 0;
  RawUTF8 srJSON;    // JSON array (or number) of values
  RawUTF8 srColTyp;  // key or type word of the column
  RawUTF8 srLDName;
  LoadData srLD = ldNone;
  tvtFunction VTFunction = vtfValue;
  QString FilterCaption;
  QString Description;
  QString FieldName;
  tFilterType FilterType = fText;
  tFilterSearch SearchType = fsContains;
  bool Active = false;
  QString FilterValue;
  double FilterValueDouble = 0;
  TRange FilterValueRange;
  QString FilterShowValue;
  QString DBFilterName;
};
using TFilterRecords = std::vector<TFilterRecord>;

void ClearFilterRecords(TFilterRecords& filters);
void SetFilterName(TFilterRecords& filters, const QString& name);
QString FilterDescription(const TFilterRecords& filters);
// The index of the filter for the same column (replaced), or of the appended one.
int AddFilter(TFilterRecords& filters, const TFilterRecord& filter);
bool HasActiveFilters(const TFilterRecords& filters);
int ActiveFilterCount(const TFilterRecords& filters);

}  // namespace ulvek
