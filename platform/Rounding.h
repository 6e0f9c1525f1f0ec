#pragma once
#include <cstdint>

namespace ulvek {

// "Rounded": to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
int64_t RoundHalfEven(double value);
// The same as an int, for pixel sizes and positions.
inline int RoundToInt(double value) { return static_cast<int>(RoundHalfEven(value)); }

}  // namespace ulvek
