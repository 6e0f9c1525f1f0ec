#pragma once
// The columns of a saved table view and the small record routines around
// them: JSON row templates, value ranges, update-record copies and the
// dossier pool kept in memory.

#include <QString>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "data/store/UpdateRecord.h"

namespace ulvek {

class TBasicData;

struct TColViewItem {
  RawUTF8 Caption;
  RawUTF8 Key;
  uint8_t Alignment = 0;  // 0 left, 1 right, 2 centre
  bool Sum = false;       // summed in report tables
  TSortType SortType{};
  int32_t Width = -1;
};
using TColViewItems = std::vector<TColViewItem>;

// Reads a view's "cols" ([key, alignment, sum, sort type, width] per column);
// with a data set the captions (and, when asked, widths) come from its columns.
void LoadViewColumns(TColViewItems& items, const RawUTF8& cols, TBasicData* listDataSet, bool takeWidths);
void ViewColumnsOfView(TColViewItems& items, int64_t viewId, const RawUTF8& language);
void ViewColumnsWithCaptions(TColViewItems& items, const RawUTF8& cols, const RawUTF8& language);
bool SameViewColumns(const TColViewItems& items, const RawUTF8& cols, TBasicData* listDataSet);
int IndexOfViewColumn(const TColViewItems& items, const RawUTF8& key);
TTexts ViewColumnNames(const TColViewItems& items);
TTexts ViewColumnCaptions(const TColViewItems& items);

// A template of one JSON row whose values are "?" placeholders.
struct TJSonSkeleton {
  TTexts Fields;
  RawUTF8 Format;
};
void SetJsonSkeleton(TJSonSkeleton& skeleton, const TTexts& fields, bool withID);
void AddJsonSkeletonField(TJSonSkeleton& skeleton, const RawUTF8& field, bool withID);
// Values are JSON values (texts are escaped and quoted); rowId -1 = no id.
RawUTF8 FillJsonSkeleton(const TJSonSkeleton& skeleton, const std::vector<nlohmann::ordered_json>& values,
                         int64_t rowId);

struct TRange {
  double Low = 0;
  double High = 0;
};
void RangeFromText(TRange& range, const RawUTF8& text);
// A text a-b hits when one of its ends lies in the range; a number when it does.
bool RangeHits(const TRange& range, const RawUTF8& text);

TUpdateRecordArray CopyUpdateRecords(const TUpdateRecordArray& source);

}  // namespace ulvek
