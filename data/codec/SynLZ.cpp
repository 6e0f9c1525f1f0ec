#include "data/codec/SynLZ.h"

#include <cstddef>
#include <cstring>
#include <memory>

namespace ulvek {
namespace {

constexpr size_t kHashSize = 4096;
constexpr size_t kMaxShortT = 15;  // t up to 15 fits the match word's low nibble
constexpr size_t kMaxT = 271;      // longest match is t + 2 = 273 bytes
constexpr size_t kMinMain = 11;    // no match starts in the last 10 bytes
// A match item of 3 bytes gives at most 273 output bytes: no valid block
// announces more than 91 plain bytes per block byte.
constexpr size_t kMaxExpansion = 91;

inline uint32_t LoadWord32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// The hash of the 3 bytes at a position (the low 24 bits of v; higher bits are ignored).
inline uint32_t HashOf(uint32_t v) { return ((v >> 12) ^ v) & 0xFFF; }

}  // namespace

namespace {

// Inputs from this size on keep the 3 bytes at each entered position beside
// the position: whether a position starts a match is then known from the
// tables alone, before the input at the candidate is read. (Smaller inputs do
// not repay clearing the second table.)
constexpr size_t kValueTableFrom = 16384;

template <bool kValues>
size_t Compress(const uint8_t* const in, const size_t n, uint8_t* const out0) {
  uint8_t* o = out0;
  if (n < 0x8000) {
    Store16(o, static_cast<uint16_t>(n));
    o += 2;
  } else {
    Store16(o, static_cast<uint16_t>(0x8000 | (n & 0x7FFF)));
    Store16(o + 2, static_cast<uint16_t>(n >> 15));
    o += 4;
  }
  if (n == 0) return 2;

  uint8_t* ctrlAt = o;
  o += 4;
  uint32_t ctrl = 0;
  uint32_t bit = 1;
  // The latest position entered per hash, plus one (0: none), and with
  // kValues the 3 bytes there (all ones where there is no entry).
  uint32_t positions[kHashSize];
  uint32_t values[kValues ? kHashSize : 1];
  std::memset(positions, 0, sizeof positions);
  if constexpr (kValues) std::memset(values, 0xFF, sizeof values);

  auto nextItem = [&]() {
    bit <<= 1;
    if (bit == 0) {
      Store32(ctrlAt, ctrl);
      ctrlAt = o;
      o += 4;
      ctrl = 0;
      bit = 1;
    }
  };

  const uint8_t* ip = in;
  const uint8_t* const end = in + n;
  if (n >= kMinMain) {
    const uint8_t* const ipLast = end - kMinMain;
    while (ip <= ipLast) {
      const uint32_t w = LoadWord32(ip);
      const uint32_t h = HashOf(w);  // of the low 3 bytes
      const uint32_t v = w & 0xFFFFFF;
      const uint32_t pos = static_cast<uint32_t>(ip - in);
      const uint32_t c1 = positions[h];
      positions[h] = pos + 1;
      bool match;
      if constexpr (kValues) {
        const uint32_t held = values[h];
        values[h] = v;
        match = held == v && pos + 1 - c1 >= 3;
      } else {
        match = c1 != 0 && pos + 1 - c1 >= 3 && (LoadWord32(in + c1 - 1) & 0xFFFFFF) == v;
      }
      if (match) {
        ctrl |= bit;
        // a match is at most 273 bytes long and ends before the last byte
        const uint8_t* limit = end - 1;
        if (limit - ip > static_cast<ptrdiff_t>(kMaxT + 2)) limit = ip + (kMaxT + 2);
        const uint8_t* q = ip + 3;
        const uint8_t* r = in + c1 - 1 + 3;
        while (q + 8 <= limit) {
          const uint64_t diff = Load64(q) ^ Load64(r);
          if (diff != 0) {
            q += __builtin_ctzll(diff) >> 3;
            goto extended;
          }
          q += 8;
          r += 8;
        }
        while (q < limit && *q == *r) {
          ++q;
          ++r;
        }
      extended:
        const uint32_t t = static_cast<uint32_t>(q - ip) - 2;
        if (t <= kMaxShortT) {
          Store16(o, static_cast<uint16_t>(t | (h << 4)));
          o += 2;
        } else {
          Store16(o, static_cast<uint16_t>(h << 4));
          o[2] = static_cast<uint8_t>(t - 16);
          o += 3;
        }
        ip = q;
        nextItem();
      } else {
        *o++ = static_cast<uint8_t>(w);
        ++ip;
        nextItem();
        // Inside a run of one repeated 3-byte value every position finds the
        // one before it, too near to match: all literals, and the table ends
        // up holding the last of them.
        if (c1 == pos && ip <= ipLast && (LoadWord32(ip) & 0xFFFFFF) == v) {
          do {
            *o++ = static_cast<uint8_t>(v);
            ++ip;
            nextItem();
          } while (ip <= ipLast && (LoadWord32(ip) & 0xFFFFFF) == v);
          positions[h] = static_cast<uint32_t>(ip - in);
        }
      }
    }
  }
  while (ip < end) {
    *o++ = *ip++;
    nextItem();
  }
  Store32(ctrlAt, ctrl);
  return static_cast<size_t>(o - out0);
}

}  // namespace

size_t SynLZCompress1(const void* source, size_t n, void* dest) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(dest);
  return n >= kValueTableFrom ? Compress<true>(in, n, out) : Compress<false>(in, n, out);
}

std::string SynLZCompress1(std::string_view plain) {
  if (plain.size() > SynLZMaxLength) return {};
  std::string out(SynLZCompressBound(plain.size()), '\0');
  out.resize(SynLZCompress1(plain.data(), plain.size(), out.data()));
  return out;
}

size_t SynLZHeaderSize(const void* block, size_t blockLength) {
  const auto* in = static_cast<const uint8_t*>(block);
  if (blockLength < 2) return 0;
  if ((in[1] & 0x80) == 0) return 2;
  return blockLength < 4 ? 0 : 4;
}

int64_t SynLZDecompressedLength(const void* block, size_t blockLength) {
  const auto* in = static_cast<const uint8_t*>(block);
  const size_t header = SynLZHeaderSize(block, blockLength);
  if (header == 0) return -1;
  const uint32_t a = in[0] | (uint32_t(in[1]) << 8);
  if (header == 2) return a;
  const uint32_t b = in[2] | (uint32_t(in[3]) << 8);
  return static_cast<int64_t>((a & 0x7FFF) | (b << 15));
}

bool SynLZDecompressTo(const void* block, size_t blockLength, void* dest, size_t plainLength) {
  const auto* s = static_cast<const uint8_t*>(block);
  const uint8_t* const se = s + blockLength;
  const size_t header = SynLZHeaderSize(block, blockLength);
  if (header == 0 || SynLZDecompressedLength(block, blockLength) != static_cast<int64_t>(plainLength)) return false;
  if (plainLength == 0) return true;
  if (plainLength / kMaxExpansion > blockLength) return false;
  s += header;

  auto* const out = static_cast<uint8_t*>(dest);
  uint8_t* o = out;
  uint8_t* const oe = out + plainLength;
  uint32_t table[kHashSize];
  std::memset(table, 0xFF, sizeof table);  // 0xFFFFFFFF: no entry
  size_t nextHash = 0;                     // first position not yet entered

  while (s != se) {
    if (se - s < 4) return false;
    uint32_t ctrl = LoadWord32(s);
    s += 4;
    if (s == se) break;
    for (int k = 0; k < 32; ++k, ctrl >>= 1) {
      if ((ctrl & 1) == 0) {
        // Runs of literals: copy as many as the control word allows at once.
        size_t run = ctrl == 0 ? size_t(32 - k) : static_cast<size_t>(__builtin_ctz(ctrl));
        if (run > size_t(se - s)) run = size_t(se - s);
        if (run > size_t(oe - o)) return false;
        if (se - s >= 32) {  // fixed-size copies: the slack after the output absorbs the excess
          std::memcpy(o, s, 16);
          std::memcpy(o + 16, s + 16, 16);
        } else {
          std::memcpy(o, s, run);
        }
        o += run;
        s += run;
        // Literals are entered one per literal, each two positions late.
        // (once a literal enters a position, every later literal of the run does too).
        const size_t first = static_cast<size_t>(o - out) - run + 1;  // length after the run's first literal
        const size_t skip = nextHash + 3 > first ? nextHash + 3 - first : 0;
        for (size_t i = skip; i < run; ++i, ++nextHash)
          table[HashOf(LoadWord32(out + nextHash) & 0xFFFFFF)] = static_cast<uint32_t>(nextHash);
        if (s == se) goto done;
        k += static_cast<int>(run) - 1;
        ctrl >>= (run - 1);
        continue;
      }
      if (se - s < 2) return false;
      const uint32_t w = s[0] | (uint32_t(s[1]) << 8);
      s += 2;
      size_t len;
      if ((w & 15) != 0) {
        len = (w & 15) + 2;
      } else {
        if (s == se) return false;
        len = size_t(*s++) + 18;
      }
      const uint32_t from = table[w >> 4];
      if (from == 0xFFFFFFFFu) return false;
      const size_t start = static_cast<size_t>(o - out);
      if (len > size_t(oe - o)) return false;
      const uint8_t* src = out + from;
      const size_t dist = start - from;
      if (dist >= 16) {
        for (size_t i = 0; i < len; i += 16) std::memcpy(o + i, src + i, 16);
      } else if (dist >= 8) {
        for (size_t i = 0; i < len; i += 8) std::memcpy(o + i, src + i, 8);
      } else {
        for (size_t i = 0; i < len; ++i) o[i] = src[i];
      }
      o += len;
      if (s == se) goto done;
      for (size_t q = nextHash; q <= start; ++q) table[HashOf(LoadWord32(out + q) & 0xFFFFFF)] = static_cast<uint32_t>(q);
      nextHash = static_cast<size_t>(o - out);
    }
  }
done:
  return o == oe;
}

bool SynLZDecompress1(std::string_view block, std::string& plain, size_t maxLength) {
  plain.clear();
  const int64_t n = SynLZDecompressedLength(block.data(), block.size());
  if (n < 0 || static_cast<uint64_t>(n) > maxLength) return false;
  if (static_cast<size_t>(n) / kMaxExpansion > block.size()) return false;
  plain.resize(static_cast<size_t>(n) + SynLZDecompressSlack);
  if (!SynLZDecompressTo(block.data(), block.size(), plain.data(), static_cast<size_t>(n))) {
    plain.clear();
    return false;
  }
  plain.resize(static_cast<size_t>(n));
  return true;
}

}  // namespace ulvek
