// Feeds arbitrary bytes to the chunked stream and file layout readers and the
// compressed-text reader (the cache, packages and stored blobs).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/codec/SynLZStream.h"
#include "data/codec/SynLZText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string plain;
  ulvek::StreamUnSynLZ(input, ulvek::SynLZMagicCache, plain, 64u << 20);
  ulvek::FileUnSynLZLayout(input, ulvek::SynLZMagicCache, plain, 64u << 20);
  ulvek::SynLZUncompressText(input, plain, 64u << 20);
  return 0;
}
