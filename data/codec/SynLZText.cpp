/*
 * Packs a text behind a small checked header and reads it back, choosing between a SynLZ block and
 * the plain bytes. Compression takes the CRC of the plain data before anything else and Pack adds
 * that of the body, so the reader can test the body before decoding it and the result afterwards.
 */
#include "data/codec/SynLZText.h"

#include <cstring>

#include "data/codec/ByteOrder.h"
#include "data/codec/Crc32c.h"
#include "data/codec/SynLZ.h"

namespace ulvek {
namespace {

std::string Pack(uint32_t plainCrc, uint8_t algorithm, std::string_view body) {
  std::string out;
  out.reserve(SynLZTextHeaderSize + body.size());
  PutLE32(out, plainCrc);
  out.push_back(static_cast<char>(algorithm));
  PutLE32(out, Crc32c(0, body));
  out.append(body);
  return out;
}

}  // namespace

std::string SynLZCompressText(std::string_view plain, size_t sizeTrigger, size_t storeMargin) {
  if (plain.empty() || plain.size() > SynLZMaxLength) return {};
  const uint32_t crc = Crc32c(0, plain);
  if (plain.size() >= sizeTrigger) {
    const std::string block = SynLZCompress1(plain);
    // With the default margin of 64, a 200-byte text stays compressed only up to a 135-byte block;
    // at 136 the sum reaches 200 and the text is stored.
    if (block.size() + storeMargin < plain.size()) return Pack(crc, SynLZTextSynLZ, block);
  }
  return Pack(crc, SynLZTextStored, plain);
}

bool SynLZUncompressText(std::string_view packed, std::string& plain, size_t maxLength) {
  plain.clear();
  if (packed.empty()) return true;
  if (packed.size() <= SynLZTextHeaderSize) return false;
  const uint32_t plainCrc = GetLE32(packed.data());
  const uint8_t algorithm = static_cast<uint8_t>(packed[4]);
  const uint32_t bodyCrc = GetLE32(packed.data() + 5);
  const std::string_view body = packed.substr(SynLZTextHeaderSize);
  if (Crc32c(0, body) != bodyCrc) return false;
  if (algorithm == SynLZTextStored) {
    // A stored body is the plain data itself, so equal CRCs replace a second hash.
    if (plainCrc != bodyCrc || body.size() > maxLength) return false;
    plain.assign(body);
    return true;
  }
  if (algorithm != SynLZTextSynLZ) return false;
  if (!SynLZDecompress1(body, plain, maxLength)) return false;
  if (Crc32c(0, plain) != plainCrc) {
    plain.clear();
    return false;
  }
  return true;
}

}  // namespace ulvek
