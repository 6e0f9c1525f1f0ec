/*
 * Issues 64-bit identifiers built from time, a generator number and a counter, and turns them into
 * 24 hex digits and back. The constructor derives a mask and a check value from the shared key;
 * writing and reading a text both use them, so both sides need the same key. The last second and
 * the counter are shared between threads and change under the mutex.
 */
#include "data/numbers/UniqueIdentifier.h"

#include <chrono>
#include <cstring>

#include "data/codec/Crc32c.h"

namespace ulvek {
namespace {

constexpr uint64_t kEpochSeconds = 1481187020;  // the earliest time an identifier may carry

// h is the starting value, so each round of the constructor gets a different hash of the same key.
uint32_t Kr32(uint32_t h, std::string_view k) {
  for (unsigned char c : k) h = h * 31 + c;
  return h;
}
uint32_t Fnv32(uint32_t h, std::string_view k) {
  for (unsigned char c : k) h = (h ^ c) * 16777619u;
  return h;
}

int64_t UnixNowOfSystem() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

TUniqueIdentifierGenerator::TUniqueIdentifierGenerator(uint16_t identifier, std::string_view sharedKey)
    : UnixNow(UnixNowOfSystem), identifier_(identifier) {
  const uint32_t* flat = Crc32cTables();
  const uint32_t* t3 = flat + 3 * 256;
  uint32_t c = flat[sharedKey.size() & 1023];
  uint32_t w[9];
  for (int i = 0; i < 9; ++i) {
    // Each word depends on the one before; any change to the steps makes texts written earlier
    // unreadable.
    c = flat[c & 1023] ^ t3[i] ^ Kr32(c, sharedKey) ^ Crc32c(c, sharedKey) ^ Fnv32(c, sharedKey);
    w[i] = c;
  }
  checkKey_ = w[8];
  mask_ = uint64_t(w[6]) | uint64_t(w[7]) << 32;
}

uint64_t TUniqueIdentifierGenerator::ComputeNew() {
  const uint64_t now = static_cast<uint64_t>(UnixNow());
  std::lock_guard g(mutex_);
  // If the clock stands still or goes back, the last second is kept and the counter runs on, so
  // identifiers keep rising.
  if (now > lastSeconds_) {
    lastSeconds_ = now;
    counter_ = 1;
  } else if (counter_ >= 0x7FFF) {
    ++lastSeconds_;  // more than 32767 in one second: borrow the next second
    counter_ = 0;
  } else {
    ++counter_;
  }
  // Seconds from bit 31, the generator number in bits 15 to 30, the counter in the low 15.
  return lastSeconds_ << 31 | uint64_t(identifier_) << 15 | counter_;
}

std::string TUniqueIdentifierGenerator::ToObfuscated(uint64_t id) const {
  if (id == 0) return {};
  const uint32_t pid = static_cast<uint32_t>(id >> 15) & 0xFFFF;
  uint8_t idBytes[8];
  std::memcpy(idBytes, &id, 8);
  const uint32_t crc = Crc32c(pid, idBytes, 8) ^ Crc32cTables()[pid & 1023] ^ checkKey_;
  const uint64_t masked = id ^ mask_;
  uint8_t bytes[12];
  // Bytes are copied in the machine's own order, check value first.
  std::memcpy(bytes, &crc, 4);
  std::memcpy(bytes + 4, &masked, 8);
  static const char* digits = "0123456789ABCDEF";
  std::string out(24, '0');
  for (int i = 0; i < 12; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

bool TUniqueIdentifierGenerator::FromObfuscated(std::string_view text, uint64_t& id) const {
  // The result stays 0 on every failure.
  id = 0;
  const size_t dot = text.find('.');
  // Anything from the first point on is ignored.
  if (dot != std::string_view::npos) text = text.substr(0, dot);
  if (text.size() != 24) return false;
  uint8_t bytes[12];
  for (int i = 0; i < 12; ++i) {
    const int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  uint32_t crc;
  uint64_t masked;
  std::memcpy(&crc, bytes, 4);
  std::memcpy(&masked, bytes + 4, 8);
  const uint64_t candidate = masked ^ mask_;
  if ((candidate >> 31) < kEpochSeconds) return false;
  // The number comes from the identifier itself, so texts of other generators with the same key
  // are read too.
  const uint32_t pid = static_cast<uint32_t>(candidate >> 15) & 0xFFFF;
  uint8_t idBytes[8];
  std::memcpy(idBytes, &candidate, 8);
  if ((Crc32c(pid, idBytes, 8) ^ Crc32cTables()[pid & 1023] ^ checkKey_) != crc) return false;
  id = candidate;
  return true;
}

}  // namespace ulvek
