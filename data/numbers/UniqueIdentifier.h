#pragma once
// Unique 64-bit identifiers and their obfuscated 24-character text, the "jti"
// of signed tokens. An identifier holds UTC Unix seconds (bits 31-63), the
// generator's 16-bit identifier (bits 15-30) and a counter (bits 0-14) that
// restarts at 1 in each new second. Its text is the CRC32C-checked value
// XORed with a mask derived from a shared key text, as 24 upper-case hex digits.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace ulvek {

class TUniqueIdentifierGenerator {
 public:
  TUniqueIdentifierGenerator(uint16_t identifier, std::string_view sharedKey);

  // A new identifier from the clock; thread-safe.
  uint64_t ComputeNew();
  // The text of an identifier (24 hex digits); empty for 0.
  std::string ToObfuscated(uint64_t id) const;
  // Reads a text back (any ".suffix" ignored); false when its check value fails
  // or its time lies before the generator's epoch (2016-12-08).
  bool FromObfuscated(std::string_view text, uint64_t& id) const;

  uint16_t Identifier() const { return identifier_; }
  uint32_t CheckKey() const { return checkKey_; }

  // For tests: the clock in Unix seconds.
  std::function<int64_t()> UnixNow;

 private:
  uint16_t identifier_;
  uint32_t checkKey_ = 0;
  uint64_t mask_ = 0;
  std::mutex mutex_;
  uint64_t lastSeconds_ = 0;
  uint32_t counter_ = 0;
};

}  // namespace ulvek
