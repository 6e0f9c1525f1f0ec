#pragma once
// Message digests over OpenSSL: SHA-256 (body-encoding keys), SHA3-512
// (token signatures), MD5 (file and text fingerprints the central server
// compares). Each answers raw bytes; HexUpper/HexLower write them out.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ulvek {

using Sha256Digest = std::array<uint8_t, 32>;
using Sha3_512Digest = std::array<uint8_t, 64>;
using Md5Digest = std::array<uint8_t, 16>;

// Each digest of the concatenation of the given parts.
Sha256Digest Sha256(std::initializer_list<std::string_view> parts);
Sha3_512Digest Sha3_512(std::initializer_list<std::string_view> parts);
Md5Digest Md5(std::initializer_list<std::string_view> parts);

std::string HexUpper(const uint8_t* data, size_t length);
std::string HexLower(const uint8_t* data, size_t length);
template <size_t N>
std::string HexUpper(const std::array<uint8_t, N>& d) {
  return HexUpper(d.data(), N);
}
template <size_t N>
std::string HexLower(const std::array<uint8_t, N>& d) {
  return HexLower(d.data(), N);
}

// Compares two byte strings in time independent of where they differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace ulvek

#include <QString>

namespace ulvek {

// MD5 of a file's content as 32 upper-case hex digits; empty when the file
// cannot be read.
std::string FileMD5(const QString& path);
// MD5 of a text in the Windows-1250 code page as 32 upper-case hex digits;
// empty for an empty text. Never looks at files.
std::string TextMD5(const QString& text);

}  // namespace ulvek
