/*
 * Wraps zlib with negative window bits, which leave out the zlib header and trailer. Compression
 * runs in one call into a buffer sized up front. Decompression collects blocks from a fixed
 * buffer, since the final size is unknown until the stream ends.
 */
#include "data/codec/RawDeflate.h"

#include <zlib.h>

namespace ulvek {

std::string DeflateRaw(std::string_view data) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound allows for the worst case, so a single Z_FINISH call has room to finish.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(rc == Z_STREAM_END ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

bool InflateRaw(std::string_view data, std::string& out, size_t maxSize) {
  out.clear();
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  char buffer[64 * 1024];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof(buffer);
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const size_t n = sizeof(buffer) - z.avail_out;
    // Checked before appending, so out never grows past maxSize; a result of exactly maxSize bytes
    // passes.
    if (out.size() + n > maxSize) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.append(buffer, n);
    if (rc == Z_OK && n == 0 && z.avail_in == 0) rc = Z_BUF_ERROR;  // the stream ends too early
  }
  inflateEnd(&z);
  // Blocks gathered before a failure are dropped.
  if (rc != Z_STREAM_END) out.clear();
  return rc == Z_STREAM_END;
}

}  // namespace ulvek
