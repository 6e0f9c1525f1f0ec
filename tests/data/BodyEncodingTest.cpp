/*
 * Checks the two HTTP body encodings, SynLZ alone and SynLZ inside AES, against stored reference
 * files and by round trips. The AES form wraps a SynLZ body: the key comes from ShaAesKeyOf, and
 * the output starts with the 16-byte IV. Decoders report damage through their return value and
 * leave the output empty, so a caller cannot pick up half-decoded data.
 */
#include "data/text/BodyEncoding.h"

#include <gtest/gtest.h>

#include "tests/data/VectorFiles.h"

namespace ulvek {
namespace {

using test::ReadVector;
using test::ToHex;

TEST(BodyEncoding, SynLZBodiesMatchReference) {
  for (const char* name : {"one", "short", "json100k"}) {
    const std::string plain = ReadVector(std::string("synlz/") + name + ".in");
    const std::string body = ReadVector(std::string("http/") + name + ".synlz-body");
    EXPECT_TRUE(SynLZBodyEncode(plain) == body) << name;
    std::string back;
    ASSERT_TRUE(SynLZBodyDecode(body, back)) << name;
    EXPECT_TRUE(back == plain) << name;
  }
  EXPECT_EQ(ToHex(SynLZBodyEncode("hello world")), "49f2cf0152dc84d60b000000000068656c6c6f20776f726c64");
}

TEST(BodyEncoding, SynLZBodyRejectsDamage) {
  const std::string body = ReadVector("http/short.synlz-body");
  std::string out;
  EXPECT_FALSE(SynLZBodyDecode(body.substr(0, 8), out));
  // Each pass flips one bit in a new copy, so every offset is tested alone. All of them lie within
  // the first 31 bytes.
  for (size_t i : {size_t(0), size_t(5), size_t(9), size_t(30)}) {
    std::string bad = body;
    bad[i] ^= 0x01;
    EXPECT_FALSE(SynLZBodyDecode(bad, out)) << i;
    EXPECT_TRUE(out.empty());
  }
  EXPECT_FALSE(SynLZBodyDecode(body, out, 10));  // over the caller's ceiling
}

TEST(BodyEncoding, KeyDerivation) {
  EXPECT_EQ(ToHex(std::string(reinterpret_cast<const char*>(ShaAesKeyOf("secret").data()), 32)),
            "e69db0e1729f8e57d3984d2f58543b29d86140430776c124bfcb096237220c35");
  EXPECT_EQ(ShaAesKeyOf(""), ShaAesKey{});
  // 256 bytes and more: plain SHA-256 of the text, so a longer text changes the key.
  EXPECT_NE(ShaAesKeyOf(std::string(256, 'k')), ShaAesKeyOf(std::string(257, 'k')));
}

TEST(BodyEncoding, SynShaAesFixedIvVector) {
  const std::string body = ReadVector("http/short.synshaaes-body-fixediv");
  const std::string inner = ReadVector("http/short.synlz-body-for-shaaes");
  const ShaAesKey key = ShaAesKeyOf("test-key");
  std::string plain;
  ASSERT_TRUE(SynShaAesBodyDecode(body, key, plain));
  EXPECT_EQ(plain, ReadVector("synlz/short.in"));
  std::string decrypted;
  ASSERT_TRUE(AesCfbDecrypt(body, key, decrypted));
  EXPECT_EQ(decrypted, inner);
  // Re-encrypting with the IV of the vector gives its bytes.
  EXPECT_EQ(SynShaAesBodyEncode(plain, key, reinterpret_cast<const uint8_t*>(body.data())), body);
  // Padding always adds 1 to 16 bytes, so an inner body of exactly 32 bytes takes three blocks: 16
  // + 16 * 3 = 64 with the IV.
  EXPECT_EQ(body.size(), 16 + 16 * (inner.size() / 16 + 1));
}

TEST(BodyEncoding, SynShaAesRoundTripAndFailures) {
  const ShaAesKey key = ShaAesKeyOf("test-key");
  const std::string plain = ReadVector("synlz/json100k.in");
  const std::string a = SynShaAesBodyEncode(plain, key), b = SynShaAesBodyEncode(plain, key);
  EXPECT_NE(a.substr(0, 16), b.substr(0, 16));  // a fresh IV every time
  std::string back;
  ASSERT_TRUE(SynShaAesBodyDecode(a, key, back));
  EXPECT_TRUE(back == plain);
  EXPECT_FALSE(SynShaAesBodyDecode(a, ShaAesKeyOf("other-key"), back));
  // The output held the plain text from the earlier success, so this proves that a failed decode
  // clears it.
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(SynShaAesBodyDecode(a.substr(0, a.size() - 1), key, back));  // not a multiple of 16
  EXPECT_FALSE(SynShaAesBodyDecode(a.substr(0, 16), key, back));            // IV only
  std::string tampered = a;
  tampered[a.size() / 2] ^= 0x40;
  EXPECT_FALSE(SynShaAesBodyDecode(tampered, key, back));
  // Empty text has an empty body with no IV, and decoding it succeeds; the return value tells it
  // apart from a failure, which also leaves the output empty.
  EXPECT_TRUE(SynShaAesBodyEncode("", key).empty());
  EXPECT_TRUE(SynShaAesBodyDecode("", key, back));
  EXPECT_TRUE(back.empty());
}

}  // namespace
}  // namespace ulvek
