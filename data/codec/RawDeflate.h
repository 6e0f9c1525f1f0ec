#pragma once
// Raw deflate (no zlib header or trailer), the "deflate" part type of file
// downloads.

#include <cstddef>
#include <string>
#include <string_view>

namespace ulvek {

std::string DeflateRaw(std::string_view data);
// False when the data is no complete raw deflate stream or would inflate to
// more than maxSize bytes (out is then empty).
bool InflateRaw(std::string_view data, std::string& out, size_t maxSize = size_t(1) << 30);

}  // namespace ulvek
