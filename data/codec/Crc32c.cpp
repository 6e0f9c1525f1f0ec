/*
 * Computes CRC-32C with the processor's CRC32 instruction or with slicing tables built at compile
 * time. Crc32c picks the path on each call, and both give the same value for the same input.
 * Either path inverts the seed on entry and the result on exit, which lets a finished CRC serve as
 * the seed of the next piece.
 */
#include "data/codec/Crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
#define ULVEK_CRC32C_SSE42 1
#endif

namespace ulvek {
namespace {

constexpr uint32_t kPolynomial = 0x82F63B78u;  // reflected Castagnoli polynomial

struct Tables {
  std::array<uint32_t, 8 * 256> t{};
  constexpr Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
      t[i] = c;
    }
    for (uint32_t n = 1; n < 8; ++n)
      for (uint32_t i = 0; i < 256; ++i) {
        // Table n pushes an entry of table n - 1 through one more zero byte, so T7 covers a byte
        // with seven others behind it.
        const uint32_t prev = t[(n - 1) * 256 + i];
        t[n * 256 + i] = (prev >> 8) ^ t[prev & 0xFF];
      }
  }
};

constexpr Tables kTables;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

#ifdef ULVEK_CRC32C_SSE42
__attribute__((target("sse4.2"))) uint32_t Crc32cHardware(uint32_t seed, const uint8_t* p, size_t n) {
  uint64_t c = ~seed;
  while (n >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    c = _mm_crc32_u64(c, v);
    p += 8;
    n -= 8;
  }
  // The 64-bit instruction leaves the CRC in the low half, so nothing is lost here.
  uint32_t c32 = static_cast<uint32_t>(c);
  while (n--) c32 = _mm_crc32_u8(c32, *p++);
  return ~c32;
}

bool HasHardwareCrc() {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}
#endif

}  // namespace

const uint32_t* Crc32cTables() { return kTables.t.data(); }

uint32_t Crc32cPortable(uint32_t seed, const void* data, size_t length) {
  const uint32_t* t = kTables.t.data();
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t c = ~seed;
  // Slicing by 8: two 32-bit words per step.
  while (length >= 8) {
    // The running CRC overlaps only the first four bytes, hence only a takes it in. Byte 0 goes
    // through T7 and byte 7 through T0.
    const uint32_t a = Load32(p) ^ c;
    const uint32_t b = Load32(p + 4);
    c = t[7 * 256 + (a & 0xFF)] ^ t[6 * 256 + ((a >> 8) & 0xFF)] ^ t[5 * 256 + ((a >> 16) & 0xFF)] ^
        t[4 * 256 + (a >> 24)] ^ t[3 * 256 + (b & 0xFF)] ^ t[2 * 256 + ((b >> 8) & 0xFF)] ^
        t[1 * 256 + ((b >> 16) & 0xFF)] ^ t[b >> 24];
    p += 8;
    length -= 8;
  }
  while (length--) c = t[(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

uint32_t Crc32c(uint32_t seed, const void* data, size_t length) {
  if (length == 0) return seed;
#ifdef ULVEK_CRC32C_SSE42
  if (HasHardwareCrc()) return Crc32cHardware(seed, static_cast<const uint8_t*>(data), length);
#endif
  return Crc32cPortable(seed, data, length);
}

}  // namespace ulvek
