#pragma once
// The body encodings of the central-server transport.
//
// "synlz": u32 Hash32(plain), u32 Hash32(block), then the SynLZ block of the
// whole body (always compressed, even when longer).
// "synshaaes": the "synlz" body, PKCS#7-padded and encrypted with AES-256 in
// CFB mode (128-bit feedback) under a key derived from a key text; a fresh
// random IV of 16 bytes precedes the cipher text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ulvek {

constexpr const char* BodyEncodingSynLZ = "synlz";
constexpr const char* BodyEncodingSynShaAes = "synshaaes";
// Default ceiling on a decoded body.
constexpr size_t BodyDecodeLimit = size_t(1) << 30;

std::string SynLZBodyEncode(std::string_view plain);
// False (plain emptied) for a body of 8 bytes or less, a hash mismatch, a
// damaged block or one announcing more than maxLength bytes.
bool SynLZBodyDecode(std::string_view body, std::string& plain, size_t maxLength = BodyDecodeLimit);

using ShaAesKey = std::array<uint8_t, 32>;
// The AES key of a key text: zeros for an empty text; SHA-256 of the text
// padded to 256 bytes with bytes equal to its length when shorter than 256;
// SHA-256 of the text itself otherwise.
ShaAesKey ShaAesKeyOf(std::string_view keyText);

// Empty data stays empty. iv: 16 bytes to use instead of fresh random ones (tests).
std::string SynShaAesBodyEncode(std::string_view plain, const ShaAesKey& key, const uint8_t* iv = nullptr);
// False (plain emptied) for a length that is not a positive multiple of 16
// (empty stays empty), bad padding or a failed "synlz" decode.
bool SynShaAesBodyDecode(std::string_view body, const ShaAesKey& key, std::string& plain,
                         size_t maxLength = BodyDecodeLimit);

// The AES-256-CFB layer alone (IV followed by the cipher text of the padded data).
std::string AesCfbEncrypt(std::string_view plain, const ShaAesKey& key, const uint8_t* iv = nullptr);
bool AesCfbDecrypt(std::string_view body, const ShaAesKey& key, std::string& plain);

}  // namespace ulvek
