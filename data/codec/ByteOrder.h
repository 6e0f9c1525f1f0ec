#pragma once
// 32-bit values in the byte layouts of the compressed streams and bodies
// (little-endian, as the files and the central server write them).

#include <cstdint>
#include <cstring>
#include <string>

namespace ulvek {

inline void PutLE32(std::string& out, uint32_t v) {
  char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  out.append(b, 4);
}

inline uint32_t GetLE32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (uint32_t{u[1]} << 8) | (uint32_t{u[2]} << 16) | (uint32_t{u[3]} << 24);
}

}  // namespace ulvek
