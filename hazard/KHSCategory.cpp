/*
 * Sorts items into card categories by testing their H codes against three code lists read from the
 * card table. The overload without filters reads those lists itself on each call that gets past
 * its early returns, then passes them on; for many items, load them once and use the other
 * overload.
 */
#include "hazard/KHSCategory.h"

#include <algorithm>

#include "data/store/AllData.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {
namespace {

// The codes of a filter: every row of that key counts (a language's row
// repeats the same codes).
TTexts FilterCodes(const char* key) {
  TTexts codes;
  auto rows = QuietSelect(ldCard, {"n"}, "", 0, {"v"}, {key});
  // Rows count from 1; a null result leaves the list empty, so this filter matches nothing.
  for (int r = 1; rows && r <= rows->RowCount(); ++r) {
    for (const RawUTF8& code : TextToRawUTF8Array(rows->GetU(r, "v"))) {
      RawUTF8 trimmed = TrimUTF8(code);
      if (!trimmed.empty() && std::find(codes.begin(), codes.end(), trimmed) == codes.end())
        codes.push_back(std::move(trimmed));
    }
  }
  return codes;
}

bool AnyCodeIn(const TTexts& codes, const TTexts& filter) {
  for (const RawUTF8& code : codes)
    if (std::find(filter.begin(), filter.end(), code) != filter.end()) return true;
  return false;
}

}  // namespace

TKHSFilters LoadKHSFilters() {
  return {FilterCodes(KHSFilterKeys[0]), FilterCodes(KHSFilterKeys[1]), FilterCodes(KHSFilterKeys[2])};
}

int GetKHSCategory(int preset, const RawUTF8& hcodes) {
  if (preset != 0) return preset;
  // the filters are read only for an item that has codes
  if (TextToRawUTF8Array(hcodes).empty()) return 1;
  return GetKHSCategory(preset, hcodes, LoadKHSFilters());
}

int GetKHSCategory(int preset, const RawUTF8& hcodes, const TKHSFilters& filters) {
  if (preset != 0) return preset;
  TTexts codes;
  for (const RawUTF8& code : TextToRawUTF8Array(hcodes)) {
    // Trimmed as the filter codes are, because the comparison is exact.
    RawUTF8 trimmed = TrimUTF8(code);
    if (!trimmed.empty()) codes.push_back(std::move(trimmed));
  }
  if (codes.empty()) return 1;
  const bool a = AnyCodeIn(codes, filters[0]);
  const bool b = AnyCodeIn(codes, filters[1]);
  const bool c = AnyCodeIn(codes, filters[2]);
  // Pairs must precede single matches: codes in all three filters give 6, those in the second and
  // third give 3.
  if (a && b) return 6;
  if (a && c) return 7;
  if (a) return 2;
  if (b) return 3;
  if (c) return 4;
  return 1;
}

}  // namespace ulvek
