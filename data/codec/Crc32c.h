#pragma once
// CRC-32C (Castagnoli): the checksum of stored blobs, file uploads and the
// token identifiers. The seed is the CRC of what came before, so
// Crc32c(Crc32c(0, a), b) == Crc32c(0, a + b).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ulvek {

uint32_t Crc32c(uint32_t seed, const void* data, size_t length);
inline uint32_t Crc32c(uint32_t seed, std::string_view data) { return Crc32c(seed, data.data(), data.size()); }

// The portable table-driven form, also used when the processor has no CRC32 instruction.
uint32_t Crc32cPortable(uint32_t seed, const void* data, size_t length);

// The eight slicing tables T0..T7 as one flat array of 1024 entries
// (entry k is T(k >> 8)[k & 0xFF]); the token identifiers are keyed from it.
const uint32_t* Crc32cTables();

}  // namespace ulvek
