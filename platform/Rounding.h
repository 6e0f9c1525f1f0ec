#pragma once
#include <cstdint>

namespace ulvek {

// "Rounded": to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
int64_t RoundHalfEven(double value);

}  // namespace ulvek
