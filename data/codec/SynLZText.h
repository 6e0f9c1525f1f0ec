#pragma once
// The in-memory compressed-text form: u32 CRC32C of the plain data, one
// algorithm byte (0 stored, 1 SynLZ), u32 CRC32C of the body, the body.
// Used for blobs and texts kept compressed in memory or in rows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ulvek {

constexpr size_t SynLZTextHeaderSize = 9;
constexpr uint8_t SynLZTextStored = 0;
constexpr uint8_t SynLZTextSynLZ = 1;

// Empty data gives an empty text; data shorter than sizeTrigger is stored;
// otherwise compressed, unless the compressed body plus storeMargin is not
// shorter than the data (the string form uses a margin of 64, the buffer
// form 0).
std::string SynLZCompressText(std::string_view plain, size_t sizeTrigger = 100, size_t storeMargin = 64);

// Reads the form back, checking both CRCs. An empty text gives empty data.
// False (plain emptied) when damaged, of another algorithm or larger than maxLength.
bool SynLZUncompressText(std::string_view packed, std::string& plain, size_t maxLength = size_t(1) << 31);

}  // namespace ulvek
