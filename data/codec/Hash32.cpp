/*
 * Adds the input as 32-bit words into s1 and the successive values of s1 into s2, so the order of
 * words counts too. Both sums wrap modulo 2^32.
 */
#include "data/codec/Hash32.h"

#include <cstring>

namespace ulvek {

uint32_t Hash32(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t s1 = 0, s2 = 0;
  // Four words per step keeps the dependency chain of s2 short.
  while (length >= 16) {
    uint32_t w[4];
    std::memcpy(w, p, 16);
    s1 += w[0];
    s2 += s1;
    s1 += w[1];
    s2 += s1;
    s1 += w[2];
    s2 += s1;
    s1 += w[3];
    s2 += s1;
    p += 16;
    length -= 16;
  }
  while (length >= 4) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    s1 += w;
    s2 += s1;
    p += 4;
    length -= 4;
  }
  if (length > 0) {
    uint32_t rest = 0;
    for (size_t i = 0; i < length; ++i) rest |= uint32_t(p[i]) << (8 * i);
    s1 += rest;
  }
  // The bytes 01 00 00 00 02 give s1 = 3 and s2 = 1 + 3, hence 0x00040003.
  s2 += s1;
  return s1 ^ (s2 << 16);
}

}  // namespace ulvek
