#include "hazard/CodeSortKeys.h"

#include <charconv>
#include <limits>
#include <string>

#include "platform/Rounding.h"

namespace ulvek {

int64_t CodeSortKey(std::string_view text) {
  std::string digits = "0";
  bool eu = false, combined = false;
  for (char c : text) {
    if (c == '[') break;
    if (c == 'E') {
      eu = true;
    } else if (c == '/' && !combined) {
      combined = true;
      digits += '.';
    } else if (c >= '0' && c <= '9') {
      digits += c;
    }
  }
  double number = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (eu) {
    // Kept within range: an EU number of 100000 or more counts as 100000.
    const int64_t n = number < 100000 ? RoundHalfEven(number) : 100000;
    return n - 100000 + std::numeric_limits<int64_t>::max();
  }
  if (combined) return RoundHalfEven(number * 1000) / 1000;
  int64_t value = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc())
    value = RoundHalfEven(number);
  return value;
}

int CompareCodeKeys(std::string_view a, std::string_view b) {
  const int64_t ka = CodeSortKey(a), kb = CodeSortKey(b);
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

int CompareCodeTexts(std::string_view a, std::string_view b) { return CompareCodeKeys(a, b); }

}  // namespace ulvek
