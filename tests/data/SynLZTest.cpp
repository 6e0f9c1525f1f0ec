/*
 * Tests a SynLZ compressor and decompressor, and two 32-bit checksums, against stored vectors,
 * worked examples and generated data. The vector tests compare the compressed bytes as well as
 * decoding them, so a change that still round-trips but picks other matches fails. The generated
 * tests use fixed seeds, which lets a failing round be repeated. Damaged blocks have to be refused
 * through the return value.
 */
#include "data/codec/SynLZ.h"

#include <gtest/gtest.h>

#include <random>

#include "data/codec/Crc32c.h"
#include "data/codec/Hash32.h"
#include "tests/data/VectorFiles.h"

namespace ulvek {
namespace {

using test::FromHex;
using test::ReadVector;
using test::ToHex;

TEST(SynLZ, SmallVectorsCompressAndDecompressByteForByte) {
  const auto lines = test::VectorLines("synlz/small.txt");
  // A minimum count keeps an empty or cut-off vector file from passing with hardly any
  // comparisons. Each line holds the plain length, the plain bytes in hex and the expected block
  // in hex.
  ASSERT_GT(lines.size(), 60u);
  for (const auto& line : lines) {
    const auto parts = test::SplitBar(line);
    ASSERT_EQ(parts.size(), 3u) << line;
    const std::string plain = FromHex(parts[1]);
    ASSERT_EQ(plain.size(), std::stoul(parts[0]));
    EXPECT_EQ(ToHex(SynLZCompress1(plain)), parts[2]) << "length " << parts[0];
    std::string back;
    EXPECT_TRUE(SynLZDecompress1(FromHex(parts[2]), back)) << line;
    EXPECT_EQ(back, plain);
  }
}

class SynLZFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(SynLZFiles, MatchReferenceOutput) {
  const std::string name = GetParam();
  const std::string plain = ReadVector("synlz/" + name + ".in");
  const std::string block = ReadVector("synlz/" + name + ".synlz");
  std::string back;
  ASSERT_TRUE(SynLZDecompress1(block, back));
  EXPECT_TRUE(back == plain);
  const std::string ours = SynLZCompress1(plain);
  EXPECT_EQ(ours.size(), block.size());
  EXPECT_TRUE(ours == block);
}

INSTANTIATE_TEST_SUITE_P(Vectors, SynLZFiles,
                         ::testing::Values("empty", "one", "short", "len32767", "len32768", "runs", "json100k"));

TEST(SynLZ, WorkedExamples) {
  // The header 0x001e is 30. Control word 0x00000040 has only bit 6 set, so the six literals of
  // "Hello " come before one match. That match covers 18 bytes and "World!" follows as literals: 6
  // + 18 + 6 = 30.
  EXPECT_EQ(ToHex(SynLZCompress1("Hello Hello Hello Hello World!")), "1e004000000048656c6c6f20e03800576f726c6421");
  std::string digits;
  for (int i = 0; i < 3; ++i) digits += "abcdefghij0123456789";
  digits += "--";
  // 62 bytes give the header 0x003e. Control word 0x00100000 has bit 20 set, so twenty literals
  // come first and the second copy of them starts the first match.
  EXPECT_EQ(ToHex(SynLZCompress1(digits)).substr(0, 12), "3e0000001000");
  std::string run(200, 'x');
  run.append("yz");
  // The run yields no match at all: 202 literals, seven control words for up to 32 items apiece
  // and the two-byte header make 202 + 28 + 2 = 232, more than the input.
  EXPECT_EQ(SynLZCompress1(run).size(), 232u);
}

// Lengths below 32768 take one little-endian word. From 32768 on, bit 15 of that word is set and a
// second word holds the length shifted right by 15: 100000 = 3 * 32768 + 0x06a0, stored as 0x86a0
// and then 3.
TEST(SynLZ, LengthHeaders) {
  struct Case {
    size_t n;
    const char* header;
  } cases[] = {{30, "1e00"}, {32767, "ff7f"}, {32768, "00800100"}, {100000, "a0860300"}};
  for (const auto& c : cases) {
    const std::string block = SynLZCompress1(std::string(c.n, 'q'));
    EXPECT_EQ(ToHex(block.substr(0, std::string(c.header).size() / 2)), c.header);
    EXPECT_EQ(SynLZDecompressedLength(block.data(), block.size()), int64_t(c.n));
  }
}

TEST(SynLZ, RandomAndStructuredInputsRoundTrip) {
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    const size_t n = rng() % 70000;
    std::string plain(n, '\0');
    const int alphabet = 1 + int(rng() % 40);
    for (auto& c : plain) c = char('a' + rng() % alphabet);
    // The margin of 300 keeps the 273 replaced bytes inside the string, so its length stays n.
    // Because substr returns a copy, source and target may overlap.
    if (round % 3 == 0)  // long repeats far apart
      for (size_t i = 1000; i + 300 < n; i += 997) plain.replace(i, 273, plain.substr(i / 2, 273));
    const std::string block = SynLZCompress1(plain);
    ASSERT_LE(block.size(), SynLZCompressBound(n));
    std::string back;
    ASSERT_TRUE(SynLZDecompress1(block, back)) << "round " << round;
    ASSERT_TRUE(back == plain) << "round " << round;
  }
}

TEST(SynLZ, RunsOfRepeatedBytesRoundTrip) {
  // runs of one byte (0x00 and 0xFF among them) and of short patterns, up to the
  // last bytes, on inputs below and above the size from which a second table is kept
  std::mt19937 rng(7);
  for (size_t n : {size_t(11), size_t(40), size_t(4000), size_t(16383), size_t(16384), size_t(70000)}) {
    for (int round = 0; round < 20; ++round) {
      std::string plain;
      while (plain.size() < n) {
        const char bytes[] = {'\0', '\xFF', 'a', 'b', '\x7F'};
        const std::string unit = rng() % 3 ? std::string(1, bytes[rng() % 5])
                                           : std::string(1, bytes[rng() % 5]) + bytes[rng() % 5] + bytes[rng() % 5];
        const size_t times = 1 + rng() % (round % 2 ? 300 : 12);
        for (size_t k = 0; k < times; ++k) plain += unit;
      }
      // The loop overshoots, so this cut can end the input in the middle of a pattern.
      plain.resize(n);
      const std::string block = SynLZCompress1(plain);
      ASSERT_LE(block.size(), SynLZCompressBound(n));
      std::string back;
      ASSERT_TRUE(SynLZDecompress1(block, back)) << n << " round " << round;
      ASSERT_TRUE(back == plain) << n << " round " << round;
    }
  }
}

TEST(SynLZ, DamagedBlocksFailCleanly) {
  const std::string plain = ReadVector("synlz/short.in");
  const std::string block = SynLZCompress1(plain);
  // The corruption loop takes a remainder by size minus 2, which would divide by zero for a
  // two-byte block.
  ASSERT_GT(block.size(), 2u);
  std::string out;
  // Every truncation fails (the length no longer adds up).
  for (size_t cut = 0; cut < block.size(); ++cut) EXPECT_FALSE(SynLZDecompress1(block.substr(0, cut), out)) << cut;
  // A header claiming far more than the block can hold.
  std::string huge = block;
  // With the two inserted bytes the header reads 0x7fff + (0xffff << 15) = 2147483647.
  huge[0] = char(0xFF);
  huge[1] = char(0xFF);
  huge.insert(2, "\xFF\xFF");
  EXPECT_FALSE(SynLZDecompress1(huge, out));
  EXPECT_TRUE(out.empty());
  // A caller's ceiling.
  EXPECT_FALSE(SynLZDecompress1(block, out, plain.size() - 1));
  // A match naming an empty slot: control word says "match" for the first item.
  EXPECT_FALSE(SynLZDecompress1(FromHex("0500"
                                        "01000000"
                                        "1100"
                                        "41414141"),
                                out));
  // Trailing bytes after the announced length.
  EXPECT_FALSE(SynLZDecompress1(block + "x", out));
  // Random corruption never crashes.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    std::string bad = block;
    // Offsets start at 2 to spare the first length word. The result goes unchecked because a
    // changed literal still leaves a block that decodes, only to other bytes.
    bad[2 + rng() % (bad.size() - 2)] = char(rng());
    SynLZDecompress1(bad, out);
  }
}

TEST(Checksums, ReferenceValues) {
  const auto lines = test::VectorLines("hash/hashes.txt");
  std::map<std::string, std::string> inputs = {
      {"(empty)", ""},
      {"a", "a"},
      {"abc", "abc"},
      {"123456789", "123456789"},
      {"1234567890abcdef (16 bytes)", "1234567890abcdef"},
      {"1234567890abcdefg (17 bytes)", "1234567890abcdefg"},
      {"The quick brown fox jumps over the lazy dog", "The quick brown fox jumps over the lazy dog"},
      {"32 zero bytes", std::string(32, '\0')},
      {"33 bytes 0xff", std::string(33, '\xff')},
      {"synlz/short.in", ReadVector("synlz/short.in")},
      {"synlz/json100k.in", ReadVector("synlz/json100k.in")},
  };
  int checked = 0;
  for (const auto& line : lines) {
    const auto parts = test::SplitBar(line);
    auto it = inputs.find(parts[0]);
    // Lines with other labels are skipped, so the final count is what catches a label renamed in
    // or dropped from the vector file.
    if (it == inputs.end()) continue;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", Crc32c(0, it->second));
    EXPECT_EQ(buf, parts[2]) << parts[0];
    std::snprintf(buf, sizeof buf, "%08x", Crc32cPortable(0, it->second.data(), it->second.size()));
    EXPECT_EQ(buf, parts[2]) << parts[0];
    std::snprintf(buf, sizeof buf, "%08x", Hash32(it->second));
    EXPECT_EQ(buf, parts[3]) << parts[0];
    ++checked;
  }
  EXPECT_EQ(checked, int(inputs.size()));
  // A nonzero start value proves that the seed counts. The next check passes one CRC on as the
  // seed of the following call and must reach the standard CRC-32C check value for "123456789".
  EXPECT_EQ(Crc32c(0x12345678, "123456789"), 0x27d87b6au);
  EXPECT_EQ(Crc32c(Crc32c(0, "1234"), "56789"), 0xE3069283u);
  EXPECT_EQ(Hash32("hello world"), 0x01cff249u);
  EXPECT_EQ(Hash32("mORMot"), 0x5e1bc3dcu);
}

}  // namespace
}  // namespace ulvek
