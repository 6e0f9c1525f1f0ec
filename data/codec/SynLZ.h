#pragma once
// SynLZ "compress1" blocks: a length header, then groups of one 32-bit control
// word and up to 32 items (a literal byte, or a match naming a slot of a
// 4096-entry position table that both sides rebuild from the data). The
// compressor is deterministic: the same input always gives the same bytes,
// the bytes the central server and earlier files expect.
//
// The decoder checks everything it reads (truncated items, empty slots,
// copies past the announced length, lengths that do not add up) and answers
// false instead of trusting the input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ulvek {

// Largest plain length a block can announce (31 bits).
constexpr size_t SynLZMaxLength = 0x7FFFFFFF;
// Extra bytes a caller's output buffer must have beyond the plain length for SynLZDecompressTo.
constexpr size_t SynLZDecompressSlack = 32;

// Room the compressor needs for n plain bytes.
constexpr size_t SynLZCompressBound(size_t n) { return n + n / 8 + 16; }

// Compresses n (< 2^31) bytes into dest (SynLZCompressBound(n) bytes); returns the block length.
size_t SynLZCompress1(const void* source, size_t n, void* dest);
std::string SynLZCompress1(std::string_view plain);

// The plain length announced by a block's header; -1 when the header is incomplete.
int64_t SynLZDecompressedLength(const void* block, size_t blockLength);
// Bytes taken by the block's header (2 or 4); 0 when incomplete.
size_t SynLZHeaderSize(const void* block, size_t blockLength);

// Decodes a whole block into dest, which holds plainLength + SynLZDecompressSlack
// bytes; plainLength must be the header's value. False for any damage.
bool SynLZDecompressTo(const void* block, size_t blockLength, void* dest, size_t plainLength);

// Decodes a whole block. False (and plain emptied) when it is damaged or announces
// more than maxLength bytes.
bool SynLZDecompress1(std::string_view block, std::string& plain, size_t maxLength = SynLZMaxLength);

}  // namespace ulvek
