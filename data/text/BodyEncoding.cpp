/*
 * Packs message bodies in two layers: compression with two hashes in front, and AES encryption
 * around that. Encoding compresses, pads, encrypts and puts the IV first; decoding undoes these
 * steps in reverse and checks the length, the padding and both hashes on the way.
 */
#include "data/text/BodyEncoding.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

#include "data/codec/ByteOrder.h"
#include "data/codec/Digests.h"
#include "data/codec/Hash32.h"
#include "data/codec/SynLZ.h"

namespace ulvek {
namespace {

constexpr size_t kBodyBlock = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Runs AES-256-CFB128 over data (no padding by OpenSSL: CFB is a stream mode).
bool Cfb(bool encrypt, const ShaAesKey& key, const uint8_t* iv, const uint8_t* in, size_t n, uint8_t* out) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cfb128(), nullptr, key.data(), iv, encrypt ? 1 : 0) != 1)
    return false;
  size_t done = 0;
  while (done < n) {
    // OpenSSL takes the length as an int, so long data goes in pieces of at most 1 GiB; the
    // context carries the cipher state from one piece to the next.
    const int step = static_cast<int>(std::min<size_t>(n - done, size_t(1) << 30));
    int outLen = 0;
    if (EVP_CipherUpdate(ctx.get(), out + done, &outLen, in + done, step) != 1 || outLen != step) return false;
    done += static_cast<size_t>(step);
  }
  int finalLen = 0;
  return EVP_CipherFinal_ex(ctx.get(), out + done, &finalLen) == 1 && finalLen == 0;
}

}  // namespace

std::string SynLZBodyEncode(std::string_view plain) {
  const std::string block = SynLZCompress1(plain);
  std::string out;
  out.reserve(8 + block.size());
  PutLE32(out, Hash32(plain));
  PutLE32(out, Hash32(block));
  out.append(block);
  return out;
}

bool SynLZBodyDecode(std::string_view body, std::string& plain, size_t maxLength) {
  plain.clear();
  if (body.size() <= 8) return false;
  const std::string_view block = body.substr(8);
  // The block hash is compared before decompressing, so a damaged block is refused early. The hash
  // of the plain text can only be compared afterwards.
  if (Hash32(block) != GetLE32(body.data() + 4)) return false;
  if (!SynLZDecompress1(block, plain, maxLength)) return false;
  if (Hash32(plain) != GetLE32(body.data())) {
    plain.clear();
    return false;
  }
  return true;
}

ShaAesKey ShaAesKeyOf(std::string_view keyText) {
  ShaAesKey key{};
  const size_t n = keyText.size();
  if (n == 0) return key;
  Sha256Digest d;
  if (n < 256) {
    std::string block(keyText);
    // The key text "abc" is followed by 253 bytes of value 3. Lengths below 256 fit into the one
    // byte used as filler.
    block.append(256 - n, static_cast<char>(n));
    d = Sha256({block});
  } else {
    d = Sha256({keyText});
  }
  std::memcpy(key.data(), d.data(), key.size());
  return key;
}

std::string AesCfbEncrypt(std::string_view plain, const ShaAesKey& key, const uint8_t* iv) {
  // Padding is added even when the length already fits: 20 bytes get 12 more, and 16 get another
  // 16. A successful result therefore has at least 32 bytes, and an empty one means failure.
  const size_t pad = kBodyBlock - plain.size() % kBodyBlock;
  std::string padded(plain);
  padded.append(pad, static_cast<char>(pad));
  std::string out(kBodyBlock + padded.size(), '\0');
  auto* o = reinterpret_cast<uint8_t*>(out.data());
  if (iv) std::memcpy(o, iv, kBodyBlock);
  else if (RAND_bytes(o, kBodyBlock) != 1) return {};
  if (!Cfb(true, key, o, reinterpret_cast<const uint8_t*>(padded.data()), padded.size(), o + kBodyBlock)) return {};
  return out;
}

bool AesCfbDecrypt(std::string_view body, const ShaAesKey& key, std::string& plain) {
  plain.clear();
  // The shortest body is the IV plus one padded block.
  if (body.size() < 2 * kBodyBlock || body.size() % kBodyBlock != 0) return false;
  const auto* in = reinterpret_cast<const uint8_t*>(body.data());
  plain.resize(body.size() - kBodyBlock);
  if (!Cfb(false, key, in, in + kBodyBlock, plain.size(), reinterpret_cast<uint8_t*>(plain.data()))) {
    plain.clear();
    return false;
  }
  // PKCS#7: 1..16 bytes, all equal to the pad length.
  const size_t size = plain.size();
  const size_t pad = static_cast<uint8_t>(plain[size - 1]);
  // The range is checked before the loop, which keeps its index inside plain. A last byte of 3
  // requires the last three bytes all to be 3.
  bool ok = pad >= 1 && pad <= kBodyBlock && pad <= size;
  for (size_t i = 0; ok && i < pad; ++i) ok = static_cast<uint8_t>(plain[size - 1 - i]) == pad;
  if (!ok) {
    plain.clear();
    return false;
  }
  plain.erase(size - pad);
  return true;
}

std::string SynShaAesBodyEncode(std::string_view plain, const ShaAesKey& key, const uint8_t* iv) {
  if (plain.empty()) return {};
  return AesCfbEncrypt(SynLZBodyEncode(plain), key, iv);
}

bool SynShaAesBodyDecode(std::string_view body, const ShaAesKey& key, std::string& plain, size_t maxLength) {
  plain.clear();
  // Mirrors the encoder, which leaves empty data empty; AesCfbDecrypt would refuse this length.
  if (body.empty()) return true;
  std::string inner;
  if (!AesCfbDecrypt(body, key, inner)) return false;
  return SynLZBodyDecode(inner, plain, maxLength);
}

}  // namespace ulvek
