// Feeds arbitrary bytes to the SynLZ block decoder and to the "synlz" body
// decoder; a decoded block must compress back to a block that decodes to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/codec/SynLZ.h"
#include "data/text/BodyEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string plain;
  if (ulvek::SynLZDecompress1(input, plain, 64u << 20)) {
    std::string again;
    if (!ulvek::SynLZDecompress1(ulvek::SynLZCompress1(plain), again) || again != plain) std::abort();
  }
  ulvek::SynLZBodyDecode(input, plain, 64u << 20);
  return 0;
}
