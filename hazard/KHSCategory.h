#pragma once
// The category of an item's hazard-category (KHS) card: 1 is the general
// safety card, 2 to 7 the hazard categories. It follows from the item's H
// codes by three filter lists kept in the card table; the classification
// protocol and the safety cards both print it.

#include <array>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// The card rows whose "v" lists the H codes of each filter.
inline constexpr const char* KHSFilterKeys[3] = {"filterkhs0", "filterkhs1", "filterkhs2"};

// A preset category other than 0 is answered as it is. Otherwise the H codes
// (a JSON array text) decide: none gives 1; with A, B, C for a code in the
// first, second and third filter, A and B give 6, A and C 7, A alone 2, B 3,
// C 4, none of them 1. Category 5 comes only as a preset.
int GetKHSCategory(int preset, const RawUTF8& hcodes);

// The codes of the three filters, read once for many items.
using TKHSFilters = std::array<TTexts, 3>;
TKHSFilters LoadKHSFilters();
// The same rule over filters read before.
int GetKHSCategory(int preset, const RawUTF8& hcodes, const TKHSFilters& filters);

}  // namespace ulvek
