#pragma once
// Hash32: the 32-bit checksum (two running sums, not a CRC) that guards the
// chunks of compressed streams and the "synlz" body encoding.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ulvek {

uint32_t Hash32(const void* data, size_t length);
inline uint32_t Hash32(std::string_view data) { return Hash32(data.data(), data.size()); }

}  // namespace ulvek
