// Placeholder: replaced wholesale by its owner.
#include "data/ColViewItems.h"

namespace ulvek {

// Empties the caller's list whatever the other arguments are, so items from an earlier call do not
// survive.
void LoadViewColumns(TColViewItems& items, const RawUTF8&, TBasicData*, bool) { items.clear(); }
void ViewColumnsOfView(TColViewItems& items, int64_t, const RawUTF8&) { items.clear(); }
void ViewColumnsWithCaptions(TColViewItems& items, const RawUTF8&, const RawUTF8&) { items.clear(); }
// Gives false even for two empty inputs.
bool SameViewColumns(const TColViewItems&, const RawUTF8&, TBasicData*) { return false; }
// The result is -1 for every name, so callers must test it before indexing.
int IndexOfViewColumn(const TColViewItems&, const RawUTF8&) { return -1; }
TTexts ViewColumnNames(const TColViewItems&) { return {}; }
TTexts ViewColumnCaptions(const TColViewItems&) { return {}; }
void SetJsonSkeleton(TJSonSkeleton&, const TTexts&, bool) {}
void AddJsonSkeletonField(TJSonSkeleton&, const RawUTF8&, bool) {}
RawUTF8 FillJsonSkeleton(const TJSonSkeleton&, const std::vector<nlohmann::ordered_json>&, int64_t) { return {}; }
// Resets the range to its default value, dropping earlier bounds.
void RangeFromText(TRange& range, const RawUTF8&) { range = {}; }
bool RangeHits(const TRange&, const RawUTF8&) { return false; }
// Returned by value, so changes to the result leave the source array itself untouched.
TUpdateRecordArray CopyUpdateRecords(const TUpdateRecordArray& source) { return source; }

}  // namespace ulvek
