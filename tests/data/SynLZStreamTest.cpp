/*
 * Checks the compressed layouts byte for byte against vector files, and that damaged input is
 * refused. A chunk is a 20-byte head (magic, packed size, packed hash, plain size, plain hash)
 * followed by the payload. The stream layout adds an 8-byte trailer, through which it can be found
 * behind other data; the file layout is a row of chunks without one. StreamUnSynLZ leaves its
 * output empty on failure. A separate format for short texts is tested last.
 */
#include "data/codec/SynLZStream.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "data/codec/Hash32.h"
#include "data/codec/SynLZ.h"
#include "data/codec/SynLZText.h"
#include "tests/data/VectorFiles.h"

namespace ulvek {
namespace {

using test::ReadVector;
using test::ToHex;

class StreamVectors : public ::testing::TestWithParam<const char*> {};

TEST_P(StreamVectors, ReadAndWriteLikeTheReference) {
  const std::string name = GetParam();
  const std::string plain = ReadVector("synlz/" + name + ".in");
  const std::string stream = ReadVector("stream/" + name + ".streamsynlz");
  std::string back;
  ASSERT_TRUE(StreamUnSynLZ(stream, SynLZMagicCache, back));
  EXPECT_TRUE(back == plain);
  EXPECT_TRUE(StreamSynLZ(plain, SynLZMagicCache) == stream);
  // Another magic is refused.
  EXPECT_FALSE(StreamUnSynLZ(stream, SynLZMagicLog, back));
  EXPECT_TRUE(back.empty());
}

// The empty input still yields a stream, whereas FileSynLZLayout gives nothing for it.
INSTANTIATE_TEST_SUITE_P(Vectors, StreamVectors, ::testing::Values("empty", "short", "json100k"));

TEST(SynLZStream, FileLayoutMatchesReference) {
  const std::string plain = ReadVector("synlz/json100k.in");
  const std::string file = ReadVector("stream/json100k.filesynlz");
  EXPECT_TRUE(FileSynLZLayout(plain, SynLZMagicCache) == file);
  std::string back;
  ASSERT_TRUE(FileUnSynLZLayout(file, SynLZMagicCache, back));
  EXPECT_TRUE(back == plain);
  // The stream reader accepts the file layout too (chunks without a trailer).
  ASSERT_TRUE(StreamUnSynLZ(file, SynLZMagicCache, back));
  EXPECT_TRUE(back == plain);
  EXPECT_TRUE(FileSynLZLayout("", SynLZMagicCache).empty());
}

TEST(SynLZStream, SeveralChunksAndStoredChunks) {
  std::string plain;
  for (int i = 0; i < 5000; ++i) plain += "row " + std::to_string(i % 77) + ";";
  // Small chunks: several chunks in a row, read back by both readers.
  const std::string chunks = FileSynLZLayout(plain, SynLZMagicLog, 4096);
  std::string back;
  ASSERT_TRUE(FileUnSynLZLayout(chunks, SynLZMagicLog, back));
  EXPECT_EQ(back, plain);
  // Incompressible data is stored in the stream layout (C == U, equal hashes).
  std::string noise(300, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919u) >> 3 ^ i * 31u);
  const std::string stored = StreamSynLZ(noise, SynLZMagicCache);
  // Offsets 4 and 12 hold the packed and the plain size. They are copied out with memcpy because
  // the string's bytes need not be aligned for uint32_t.
  uint32_t c, u;
  std::memcpy(&c, stored.data() + 4, 4);
  std::memcpy(&u, stored.data() + 12, 4);
  // Storing is only expected where compression makes the noise longer, so the compressor is asked
  // first.
  if (SynLZCompress1(noise).size() > noise.size()) {
    EXPECT_EQ(c, u);
    EXPECT_EQ(stored.substr(20, noise.size()), noise);
  }
  ASSERT_TRUE(StreamUnSynLZ(stored, SynLZMagicCache, back));
  EXPECT_EQ(back, noise);
}

TEST(SynLZStream, ManyChunksAreWrittenAndReadSideBySide) {
  std::string plain;
  for (int i = 0; plain.size() < (3u << 20); ++i)
    plain += "{\"id\":" + std::to_string(i) + ",\"n\":\"row " + std::to_string(i % 977) + "\"}";
  // At least 3 MiB in pieces of 256 KiB gives 12 chunks or more, enough to work on several at
  // once.
  constexpr size_t chunk = 256u << 10;
  const std::string layout = FileSynLZLayout(plain, SynLZMagicCache, chunk);
  // the same bytes as the chunks one after the other
  std::string expected;
  // Each call gets the data of one chunk, so the joined results are the sequential layout. Working
  // side by side must change neither order nor bytes.
  for (size_t pos = 0; pos < plain.size(); pos += chunk)
    expected += FileSynLZLayout(std::string_view(plain).substr(pos, chunk), SynLZMagicCache);
  ASSERT_TRUE(layout == expected);
  std::string back;
  ASSERT_TRUE(FileUnSynLZLayout(layout, SynLZMagicCache, back));
  EXPECT_TRUE(back == plain);
  ASSERT_TRUE(StreamUnSynLZ(layout, SynLZMagicCache, back));
  EXPECT_TRUE(back == plain);
  EXPECT_TRUE(FileSynLZLayoutGives(layout, SynLZMagicCache, plain));

  // a damaged payload or plain hash in any chunk, a shorter layout or other plain data: no result
  const size_t third = expected.size() / 3;
  std::string damaged = layout;
  damaged[third] = static_cast<char>(damaged[third] ^ 0x40);
  std::string otherPlain = plain;
  otherPlain[plain.size() / 2] ^= 1;
  EXPECT_FALSE(StreamUnSynLZ(damaged, SynLZMagicCache, back));
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(FileSynLZLayoutGives(damaged, SynLZMagicCache, plain));
  EXPECT_FALSE(FileSynLZLayoutGives(layout.substr(0, layout.size() - 1), SynLZMagicCache, plain));
  EXPECT_FALSE(FileSynLZLayoutGives(layout, SynLZMagicCache, otherPlain));
  EXPECT_FALSE(FileSynLZLayoutGives(layout, SynLZMagicCache, std::string_view(plain).substr(1)));
  EXPECT_FALSE(FileSynLZLayoutGives(layout, SynLZMagicLog, plain));
  EXPECT_FALSE(StreamUnSynLZ(layout, SynLZMagicCache, back, plain.size() - 1)) << "more than the limit";
}

// The streamed layout hands the chunks on in file order, each once, and they
// make the same file; a sink that refuses stops the rest.
TEST(SynLZStream, StreamedChunksComeInFileOrder) {
  std::string plain;
  for (int i = 0; plain.size() < (2u << 20); ++i) plain += "row " + std::to_string(i * 7919 % 100003) + ";";
  constexpr size_t chunk = 128u << 10;
  std::vector<size_t> order;
  std::string written;
  std::vector<std::string> kept;
  ASSERT_TRUE(FileSynLZLayoutStream(
      plain, SynLZMagicCache, chunk,
      [&](size_t i, std::string& c) {
        order.push_back(i);
        written += c;
        c[0] ^= 1;  // what the sink leaves is what is kept
        return true;
      },
      true, &kept));
  EXPECT_TRUE(written == FileSynLZLayout(plain, SynLZMagicCache, chunk));
  // Rounded up, since the last chunk may be partly filled.
  ASSERT_EQ(order.size(), (plain.size() + chunk - 1) / chunk);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
  ASSERT_EQ(kept.size(), order.size());
  // The flipped byte belongs to the magic, so the kept chunk must differ within its first four
  // bytes.
  EXPECT_NE(kept[0].substr(0, 4), written.substr(0, 4));

  size_t calls = 0;
  EXPECT_FALSE(FileSynLZLayoutStream(
      plain, SynLZMagicCache, chunk,
      [&](size_t i, std::string&) {
        ++calls;
        // Chunks 0, 1 and 2 are taken and chunk 3 is refused, which makes four calls.
        return i < 3;
      },
      true));
  EXPECT_EQ(calls, 4u) << "nothing is handed on after a refusal";
}

TEST(SynLZStream, FoundThroughTrailerAfterOtherData) {
  const std::string stream = ReadVector("stream/short.streamsynlz");
  std::string back;
  // The input does not begin with the magic, so only the trailer at the end can lead back to the
  // start of the chunk.
  ASSERT_TRUE(StreamUnSynLZ("some executable bytes" + stream, SynLZMagicCache, back));
  EXPECT_EQ(back, ReadVector("synlz/short.in"));
}

TEST(SynLZStream, DamagedOrHostileInputFails) {
  const std::string stream = ReadVector("stream/short.streamsynlz");
  std::string back;
  // Every truncation fails, except the one that drops exactly the trailer
  // (a chunk without a trailer is a valid layout).
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    // The trailer takes 8 bytes. With cut 0 the loop also shows that empty input is refused.
    EXPECT_EQ(StreamUnSynLZ(stream.substr(0, cut), SynLZMagicCache, back), cut == stream.size() - 8) << cut;
  }
  // offset points into the head: 4 is the packed size, 8 its hash, 12 the plain size and 16 its
  // hash. 0xFFFFFFFF is -1 when read as signed, and 0xF0000000 claims about 3.75 GiB, far more
  // than this payload can hold.
  struct Patch {
    size_t offset;
    uint32_t value;
    const char* what;
  } patches[] = {
      {4, 0xFFFFFFFF, "negative payload size"},
      {4, 0x7FFFFFFF, "payload past the end"},
      {12, 0xF0000000, "plain size claiming 4 GB"},
      {12, 0x7FFFFFFF, "plain size past any block"},
      {8, 0x12345678, "payload hash"},
      {16, 0x12345678, "plain hash"},
  };
  for (const auto& p : patches) {
    std::string bad = stream;
    std::memcpy(bad.data() + p.offset, &p.value, 4);
    EXPECT_FALSE(StreamUnSynLZ(bad, SynLZMagicCache, back)) << p.what;
    EXPECT_TRUE(back.empty()) << p.what;
  }
  // A ceiling below the plain size.
  EXPECT_FALSE(StreamUnSynLZ(stream, SynLZMagicCache, back, 10));
  // A flipped payload byte is caught by the hash.
  std::string flipped = stream;
  // Behind the 20-byte head, offset 40 is well inside the payload.
  flipped[40] ^= 1;
  EXPECT_FALSE(StreamUnSynLZ(flipped, SynLZMagicCache, back));
}

TEST(SynLZStream, FilesRoundTripWithModificationTime) {
  QTemporaryDir dir;
  const QString src = dir.filePath("db.sqlite"), packed = dir.filePath("db.dbsynlz"), back = dir.filePath("db2");
  const std::string plain = ReadVector("synlz/json100k.in");
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(plain.data(), qint64(plain.size()));
    // Closed before the time is set, because writing out buffered data would renew the
    // modification time. It is reopened with ReadWrite, as WriteOnly alone would empty the file.
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000), QFileDevice::FileModificationTime);
  }
  ASSERT_TRUE(FileSynLZ(src, packed, SynLZMagicCache));
  // The packed file takes over the modification time of its source.
  EXPECT_EQ(QFileInfo(packed).lastModified().toSecsSinceEpoch(), 1600000000);
  EXPECT_TRUE(FileIsSynLZ(packed, SynLZMagicCache));
  EXPECT_FALSE(FileIsSynLZ(packed, SynLZMagicLog));
  {
    QFile f(packed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), ReadVector("stream/json100k.filesynlz"));
  }
  ASSERT_TRUE(FileUnSynLZ(packed, back, SynLZMagicCache));
  QFile f(back);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().toStdString() == plain);
  // Closed first, since Windows does not delete a file that is open this way. back still holds the
  // result of the first unpacking, so the failing call has to remove that too.
  f.close();
  EXPECT_FALSE(FileUnSynLZ(packed, back, SynLZMagicLog));
  EXPECT_FALSE(QFile::exists(back));  // no partial output left behind
}

// The pair holds the path of the plain input and the name of the packed vector under strformat/.
class TextVectors : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(TextVectors, CompressedTextMatchesReference) {
  const auto [input, name] = GetParam();
  const std::string plain = ReadVector(input);
  const std::string packed = ReadVector(std::string("strformat/") + name + ".synlzcompress");
  // Packing has to give the exact vector bytes, not just something that unpacks again.
  EXPECT_TRUE(SynLZCompressText(plain) == packed) << name;
  std::string back;
  ASSERT_TRUE(SynLZUncompressText(packed, back));
  EXPECT_TRUE(back == plain);
}

INSTANTIATE_TEST_SUITE_P(Vectors, TextVectors,
                         ::testing::Values(std::pair{"strformat/len99.in", "len99"},
                                           std::pair{"strformat/len100.in", "len100"},
                                           std::pair{"strformat/len200.in", "len200"},
                                           std::pair{"strformat/len300.in", "len300"}, std::pair{"synlz/one.in", "one"},
                                           std::pair{"synlz/short.in", "short"},
                                           std::pair{"synlz/json100k.in", "json100k"}));

TEST(SynLZText, ExampleAndDamage) {
  // So short a text is kept uncompressed: four bytes, a zero byte, the same four bytes, then the
  // 11 bytes of the text, 20 in all.
  EXPECT_EQ(ToHex(SynLZCompressText("hello world")), "aa6594c900aa6594c968656c6c6f20776f726c64");
  EXPECT_TRUE(SynLZCompressText("").empty());
  // Filled beforehand, so that an empty back proves the call cleared it.
  std::string back = "x";
  EXPECT_TRUE(SynLZUncompressText("", back));
  EXPECT_TRUE(back.empty());
  const std::string packed = ReadVector("strformat/len300.synlzcompress");
  // Offsets 0, 4 and 6 lie in the 9-byte head and 20 in the data behind it; one flipped bit in
  // either part is refused. The last check passes the head alone, without data.
  for (size_t i : {size_t(0), size_t(4), size_t(6), size_t(20)}) {
    std::string bad = packed;
    bad[i] ^= 0x10;
    EXPECT_FALSE(SynLZUncompressText(bad, back)) << i;
  }
  EXPECT_FALSE(SynLZUncompressText(packed.substr(0, 9), back));
}

}  // namespace
}  // namespace ulvek
