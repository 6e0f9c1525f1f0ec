#pragma once
// The scrambled file layer of the settings file, the local cache and the
// reference packages: a key-stream XOR. A key text expands into a table of
// 16,384 bytes and byte k of a file is XORed with table[k mod 16,384]. No
// header, no length, no check value: a wrong key gives wrong bytes, found
// out by the format underneath. Scrambling and unscrambling are the same
// operation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class QIODevice;

namespace ulvek {

constexpr size_t XorKeyTableSize = 16384;
using TXorKeyTable = std::array<uint8_t, XorKeyTableSize>;

// Fills the table of a key text with the program's addend and multiplier
// (Secrets); an empty key gives a table of zeros.
void BuildXorKeyTable(std::string_view key, TXorKeyTable& table);
// The same with explicit constants.
void BuildXorKeyTable(std::string_view key, TXorKeyTable& table, uint32_t addend, uint32_t multiplier);

// XORs count bytes in place; position is the file position of the first byte.
void XorWithKeyTable(void* buffer, uint32_t position, size_t count, const TXorKeyTable& table);

// Rewrites the whole stream in place from the old key to the new one (an
// empty key is the plain side). Equal keys or an empty stream: nothing
// happens. False when the stream cannot be read, positioned or written.
bool RekeyStream(QIODevice& stream, std::string_view oldKey, std::string_view newKey);
// Reads the whole source from its start and appends it re-keyed to the
// destination at its current position; the source is not changed. Equal keys:
// nothing is written.
bool RekeyStreamCopy(QIODevice& source, QIODevice& dest, std::string_view oldKey, std::string_view newKey);

}  // namespace ulvek
