/*
 * Feeds bytes to OpenSSL digests and writes the results as hex. The part-list digests share one
 * template that hashes the parts back to back without a separator, so {"ab", "c"} and {"a", "bc"}
 * give the same digest. FileMD5 streams a file in blocks, while TextMD5 converts the text first
 * and hashes it in memory. An OpenSSL failure shows as zeros from the template and as an empty
 * string from FileMD5.
 */
#include "data/codec/Digests.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace ulvek {
namespace {

// N must equal the digest length of md, because the final step writes that full length into out.
template <size_t N>
std::array<uint8_t, N> Digest(const EVP_MD* md, std::initializer_list<std::string_view> parts) {
  std::array<uint8_t, N> out{};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned int len = 0;
  bool ok = ctx && EVP_DigestInit_ex(ctx, md, nullptr) == 1;
  for (auto part : parts)
    if (ok && !part.empty()) ok = EVP_DigestUpdate(ctx, part.data(), part.size()) == 1;
  if (ok) ok = EVP_DigestFinal_ex(ctx, out.data(), &len) == 1 && len == N;
  EVP_MD_CTX_free(ctx);
  if (!ok) out.fill(0);
  return out;
}

std::string Hex(const uint8_t* data, size_t length, const char* digits) {
  std::string out(length * 2, '0');
  for (size_t i = 0; i < length; ++i) {
    // The high half of a byte comes first: 0xAF becomes "AF".
    out[2 * i] = digits[data[i] >> 4];
    out[2 * i + 1] = digits[data[i] & 15];
  }
  return out;
}

}  // namespace

Sha256Digest Sha256(std::initializer_list<std::string_view> parts) { return Digest<32>(EVP_sha256(), parts); }
Sha3_512Digest Sha3_512(std::initializer_list<std::string_view> parts) { return Digest<64>(EVP_sha3_512(), parts); }
Md5Digest Md5(std::initializer_list<std::string_view> parts) { return Digest<16>(EVP_md5(), parts); }

std::string HexUpper(const uint8_t* data, size_t length) { return Hex(data, length, "0123456789ABCDEF"); }
std::string HexLower(const uint8_t* data, size_t length) { return Hex(data, length, "0123456789abcdef"); }

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp reads the same count from both sides, so the sizes have to match first.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace ulvek

#include <QFile>

#include "data/text/CodePage1250.h"

namespace ulvek {

std::string FileMD5(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
  std::string block(1 << 16, '\0');
  while (ok) {
    const qint64 got = f.read(block.data(), qint64(block.size()));
    // A negative count is a read error and voids the digest. Zero is the end, so an empty file
    // still gets a digest.
    if (got < 0) ok = false;
    if (got <= 0) break;
    ok = EVP_DigestUpdate(ctx, block.data(), size_t(got)) == 1;
  }
  Md5Digest d{};
  unsigned int len = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, d.data(), &len) == 1;
  EVP_MD_CTX_free(ctx);
  return ok ? HexUpper(d) : std::string();
}

std::string TextMD5(const QString& text) {
  if (text.isEmpty()) return {};
  return HexUpper(Md5({ToWindows1250(text)}));
}

}  // namespace ulvek
