/*
 * Rounds a double to a 64-bit integer, clamping values outside the range and giving 0 for NaN and
 * infinities.
 */
#include "platform/Rounding.h"

#include <cmath>

namespace ulvek {

int64_t RoundHalfEven(double value) {
  if (!std::isfinite(value)) return 0;
  double f = std::floor(value);
  // For -2.5 the floor is -3 and diff 0.5; fmod(-3, 2) is -1, so the result is f + 1 = -2.
  double diff = value - f;
  double r;
  if (diff > 0.5) r = f + 1;
  else if (diff < 0.5) r = f;
  else r = std::fmod(f, 2.0) == 0 ? f : f + 1;
  // The limit is 2^63, one past INT64_MAX, where the cast would be undefined.
  if (r >= 9.2233720368547758e18) return INT64_MAX;
  if (r <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(r);
}

}  // namespace ulvek
