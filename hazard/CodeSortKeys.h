#pragma once
// Numeric sort keys of hazard and precautionary statement codes (H300,
// H300/310, EUH066, P301/310), which do not sort correctly as text.

#include <cstdint>
#include <string_view>

namespace ulvek {

// H317 gives 317, P301 301, H300/310 300 (like H300); EUH codes sort after
// every H and P code, in their numeric order. Digits after a "[" are ignored.
int64_t CodeSortKey(std::string_view text);
// -1, 0 or 1 by CodeSortKey.
int CompareCodeKeys(std::string_view a, std::string_view b);
int CompareCodeTexts(std::string_view a, std::string_view b);

}  // namespace ulvek
