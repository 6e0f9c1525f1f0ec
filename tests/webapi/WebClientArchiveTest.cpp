// The browser client's archive: unpacked into the data folder only when
// every entry stays inside it; otherwise the old client and its hash stay.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/codec/Digests.h"
#include "tests/webapi/WebTestSupport.h"
#include "webapi/server/WebClientArchive.h"

namespace ulvek::test {
namespace {

// Builds small zip archives in a temporary folder, hands them to UnpackWebClient and looks at what
// is then under data/webapi. Where success is expected, the unpacked files and the stored hash are
// compared; where refusal is expected, an old client is put in place first and must come through
// unchanged, with a reason given and no webapi.new left behind. Each test has its own temporary
// folder, but the cases of one loop share it, so the loop writes the old client and the archive
// anew each time.
class WebClientArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Ends with a slash because the tests append names such as "webapi/index.html" directly.
    data = dir.path() + "/data/";
    archive = dir.path() + "/webapi2.zip";
  }
  // An old client that a refused archive must leave alone.
  void OldClient() {
    ASSERT_TRUE(WriteFile(data + "webapi/index.html", "old page"));
    ASSERT_TRUE(WriteFile(data + "webapi/.hash", "OLDHASH"));
  }
  // Needs OldClient() to have run before, since it compares with the two texts written there.
  void ExpectOldClient(const std::string& why) {
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(ReadFile(data + "webapi/index.html"), "old page");
    EXPECT_EQ(ReadFile(data + "webapi/.hash"), "OLDHASH");
    EXPECT_FALSE(QFileInfo::exists(data + "webapi.new"));
  }
  QTemporaryDir dir;
  QString data, archive;
};

TEST_F(WebClientArchiveTest, WithoutATopFolderTheEntriesGoIntoTheClientFolder) {
  OldClient();
  // "api/css/" has no entry of its own, so unpacking has to create that folder for s.css.
  ASSERT_TRUE(TZipMaker().Add("index.html", "new page").Add("api/", "").Add("api/css/s.css", "css").Write(archive));
  std::string why;
  ASSERT_TRUE(UnpackWebClient(archive, data, why)) << why;
  EXPECT_EQ(ReadFile(data + "webapi/index.html"), "new page");
  EXPECT_EQ(ReadFile(data + "webapi/api/css/s.css"), "css");
  EXPECT_EQ(ReadFile(data + "webapi/.hash"), FileMD5(archive));
  EXPECT_EQ(FileMD5(archive).size(), 32u);
  // A text equal to its own upper case has no small letters, so this fixes the form of the hash:
  // 32 hex digits in capitals.
  EXPECT_EQ(QString::fromStdString(FileMD5(archive)), QString::fromStdString(FileMD5(archive)).toUpper());
}

TEST_F(WebClientArchiveTest, AnArchiveWithTheTopFolderWebapiIsUnpackedIntoTheDataFolder) {
  ASSERT_TRUE(TZipMaker().Add("webapi/", "").Add("webapi/index.html", "page").Add("webapi/version", "v#2").Write(archive));
  std::string why;
  ASSERT_TRUE(UnpackWebClient(archive, data, why)) << why;
  EXPECT_EQ(ReadFile(data + "webapi/index.html"), "page");
  EXPECT_EQ(ReadFile(data + "webapi/version"), "v#2");
  // A second webapi inside the first would mean the archive's top folder was added to the client
  // folder instead of taken as it.
  EXPECT_FALSE(QFileInfo::exists(data + "webapi/webapi"));
}

TEST_F(WebClientArchiveTest, TheBuildFolderIsFlattenedIntoTheClientFolder) {
  OldClient();
  ASSERT_TRUE(TZipMaker()
                  .Add("index.html", "shell")
                  .Add("build/app.js", "js")
                  .Add("build/index.html", "built page")
                  .Add("build/sub/x.txt", "x")
                  .Write(archive));
  std::string why;
  ASSERT_TRUE(UnpackWebClient(archive, data, why)) << why;
  EXPECT_EQ(ReadFile(data + "webapi/app.js"), "js");
  // Both index.html entries end up at this one path, and the one from build has to win over
  // "shell".
  EXPECT_EQ(ReadFile(data + "webapi/index.html"), "built page");
  EXPECT_EQ(ReadFile(data + "webapi/sub/x.txt"), "x");
  EXPECT_FALSE(QFileInfo::exists(data + "webapi/build"));
}

TEST_F(WebClientArchiveTest, ArchivesThatReachOutsideOrAreBrokenLeaveTheOldClient) {
  struct Case {
    const char* What;
    std::string Bytes;
  };
  const std::string good = TZipMaker().Add("index.html", "new").Bytes();
  // the directory's offset of the entry's local header, replaced
  auto localAt = [&good](uint32_t offset) {
    std::string b = good;
    // Finds the entry's record in the central directory by its signature; the local header offset
    // lies 42 bytes into it, four bytes with the lowest first, so 0x7FFFFFF0 is written as F0 FF
    // FF 7F.
    const size_t entry = b.find("PK\x01\x02");
    for (int i = 0; i < 4; ++i) b[entry + 42 + i] = char((offset >> (8 * i)) & 0xFF);
    return b;
  };
  // The first offset tests 32-bit sums: 0xFFFFFFF0 plus the 30 bytes of a local header wraps to
  // 14, which looks like a place inside the file. Several cases put a good index.html before the
  // bad entry, so a refusal must hold even when the first entry is fine.
  const Case cases[] = {
      {"a local header offset that wraps", localAt(0xFFFFFFF0u)},
      {"a local header offset beyond the end", localAt(0x7FFFFFF0u)},
      {"a parent piece", TZipMaker().Add("index.html", "new").Add("../evil.txt", "x").Bytes()},
      {"a deeper parent piece", TZipMaker().Add("a/../../evil.txt", "x").Bytes()},
      {"an absolute name", TZipMaker().Add("index.html", "new").Add("/tmp/evil.txt", "x").Bytes()},
      {"a backslash", TZipMaker().Add("..\\evil.txt", "x").Bytes()},
      {"a link", TZipMaker().Add("index.html", "new").AddLink("api/x", "/etc/passwd").Bytes()},
      {"an entry without the top folder", TZipMaker().Add("webapi/index.html", "new").Add("other/x", "x").Bytes()},
      {"a truncated archive", good.substr(0, good.size() / 2)},
      {"no zip at all", std::string("this is not a zip archive, only text")},
      {"an empty archive", TZipMaker().Bytes()},
  };
  for (const Case& c : cases) {
    OldClient();
    ASSERT_TRUE(WriteFile(archive, c.Bytes));
    std::string why;
    EXPECT_FALSE(UnpackWebClient(archive, data, why)) << c.What;
    ExpectOldClient(why);
    // One step up from data/ leads here, one step up from a folder within data/ leads to the next
    // path, so both are checked.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/evil.txt")) << c.What;
    EXPECT_FALSE(QFileInfo::exists(data + "evil.txt")) << c.What;
  }
}

TEST_F(WebClientArchiveTest, LimitsOfSizeAndEntriesAreKept) {
  OldClient();
  TZipMaker many;
  for (int i = 0; i < 20; ++i) many.Add("f" + std::to_string(i), "x");
  ASSERT_TRUE(many.Write(archive));
  std::string why;
  TArchiveLimits limits;
  limits.MaxEntries = 10;
  EXPECT_FALSE(UnpackWebClient(archive, data, why, limits));
  ExpectOldClient(why);
  ASSERT_TRUE(TZipMaker().Add("big", std::string(5000, 'b')).Write(archive));
  // Back to the defaults, so that only the byte limit can refuse the single entry of 5000 bytes.
  limits = {};
  limits.MaxBytes = 4000;
  EXPECT_FALSE(UnpackWebClient(archive, data, why, limits));
  ExpectOldClient(why);
}

TEST_F(WebClientArchiveTest, ADamagedEntryIsRefused) {
  OldClient();
  std::string bytes = TZipMaker().Add("index.html", "content that the crc covers").Bytes();
  // Works only while the entry's text lies uncompressed in the archive. Swapping one letter keeps
  // every length and offset valid, which leaves the checksum as the sole mismatch.
  const size_t at = bytes.find("content");
  bytes[at] = 'X';
  ASSERT_TRUE(WriteFile(archive, bytes));
  std::string why;
  EXPECT_FALSE(UnpackWebClient(archive, data, why));
  ExpectOldClient(why);
}

}  // namespace
}  // namespace ulvek::test
