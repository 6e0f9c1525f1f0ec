/*
 * Checks the XOR scrambling of stored data and the loading of its keys from keys.json. The first
 * tests compare a built key table with the generator's recurrence, and XorWithKeyTable and the two
 * stream functions with a slow byte-by-byte reference. The later tests share a fixture that writes
 * keys.json into a temporary folder, calls LoadSecrets on it and looks at CurrentSecrets and
 * SecretsRefusal. What those two return outlives a single call, so the fixture resets it after
 * each test.
 */
#include "data/codec/Scrambler.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "data/codec/Secrets.h"
#include "data/files/FileUtils.h"

namespace ulvek {
namespace {

QByteArray Noise(int n, unsigned seed) {
  std::mt19937 rng(seed);
  QByteArray b(n, '\0');
  for (auto& c : b) c = char(rng());
  return b;
}

// The plain reference: byte k XOR table[k mod 16384], one byte at a time.
QByteArray XorBytewise(QByteArray data, uint64_t position, const TXorKeyTable& table) {
  // The sum is taken in 64 bits. From position 0xFFFFFFF0 the index runs from 16368 to 16383 and
  // then on from 0, the same as with a 32-bit position that wraps, because 16384 divides 2^32.
  for (int i = 0; i < data.size(); ++i) data[i] = char(uint8_t(data[i]) ^ table[(position + i) % XorKeyTableSize]);
  return data;
}

QByteArray Rekeyed(const QByteArray& data, std::string_view oldKey, std::string_view newKey) {
  QByteArray copy = data;
  QBuffer buf(&copy);
  EXPECT_TRUE(buf.open(QIODevice::ReadWrite));
  EXPECT_TRUE(RekeyStream(buf, oldKey, newKey));
  return copy;
}

TEST(Scrambler, KeyTableFollowsTheGenerator) {
  TXorKeyTable t;
  BuildXorKeyTable("ab", t, 7, 3);
  // r0 = 'a' * (2 - 1) + 7 = 104; table[i] = r ^ key[i mod 2]; r = r * 3 + i.
  uint32_t r = 104;
  // With r = 104, entry 0 is 104 ^ 97 = 9; r then becomes 312, and entry 1 is the low byte of 312
  // ^ 98, which is 90. The unsigned r wraps at 32 bits, and the expected values rely on that.
  for (uint32_t i = 0; i < XorKeyTableSize; ++i) {
    ASSERT_EQ(t[i], uint8_t(r ^ (i % 2 ? 'b' : 'a'))) << i;
    r = r * 3 + i;
  }
  TXorKeyTable again;
  BuildXorKeyTable("ab", again, 7, 3);
  EXPECT_EQ(t, again);
  BuildXorKeyTable("ab", again, 8, 3);
  EXPECT_NE(t, again);
}

TEST(Scrambler, OneByteKeyUsesThatByteEverywhere) {
  TXorKeyTable t;
  BuildXorKeyTable("K", t, 0, 1);
  // r starts at 'K' * 0 + 0 = 0 and runs 0, 0, 1, 3, 6, ... (the triangular numbers).
  uint32_t r = 0;
  // 'K' is 75, so the first four entries are 75, 75, 74 and 72.
  for (uint32_t i = 0; i < 100; ++i) {
    EXPECT_EQ(t[i], uint8_t(r ^ 'K'));
    r += i;
  }
}

TEST(Scrambler, PositionsWrapAtTheTableEnd) {
  TXorKeyTable t;
  BuildXorKeyTable(DefaultSecrets().SettingsKey, t);
  struct Case {
    uint32_t position;
    int count;
  } cases[] = {{0, 65536}, {16380, 10}, {16383, 1}, {16384, 2}, {16381, 16384 + 40}, {5, 3}, {0, 0}, {0xFFFFFFF0u, 40}};
  // The run of 16424 bytes from 16381 takes 3 entries at the table's end, the whole table once and
  // then 37 from its start, so one call has to wrap twice.
  for (const auto& c : cases) {
    const QByteArray plain = Noise(c.count, c.position);
    QByteArray buf = plain;
    XorWithKeyTable(buf.data(), c.position, size_t(buf.size()), t);
    EXPECT_EQ(buf, XorBytewise(plain, c.position, t)) << c.position << "+" << c.count;
  }
  // Byte 16,384 uses table[0], byte 16,385 table[1].
  QByteArray zeros(16386, '\0');
  XorWithKeyTable(zeros.data(), 0, size_t(zeros.size()), t);
  EXPECT_EQ(uint8_t(zeros[16384]), t[0]);
  EXPECT_EQ(uint8_t(zeros[16385]), t[1]);
  // A run from 16,380 of 10 bytes: 4 bytes of the table's end, then 6 of its start.
  QByteArray ten(10, '\0');
  XorWithKeyTable(ten.data(), 16380, 10, t);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(uint8_t(ten[i]), t[16380 + i]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(uint8_t(ten[4 + i]), t[i]);
}

TEST(Scrambler, RekeyingStreams) {
  const std::string a = "Ulvek-Klíč-Šifra#24", b = "{15876022-7C8B-461A-ACAF-9B4BF30BCFCA}";
  TXorKeyTable ta;
  BuildXorKeyTable(a, ta);
  // The sizes lie on, just below and just above one table and four tables (65536); 200000 ends
  // 3392 bytes into a thirteenth.
  for (int size : {0, 1, 16383, 16384, 16385, 65535, 65536, 65537, 200000}) {
    const QByteArray plain = Noise(size, unsigned(size));
    const QByteArray scrambled = Rekeyed(plain, "", a);
    EXPECT_EQ(scrambled, XorBytewise(plain, 0, ta)) << size;
    EXPECT_EQ(Rekeyed(scrambled, a, ""), plain) << size;                 // the same operation undoes it
    EXPECT_EQ(Rekeyed(scrambled, a, b), Rekeyed(plain, "", b)) << size;  // A to B in one pass
    EXPECT_EQ(Rekeyed(Rekeyed(plain, "", a), "", a), plain) << size;     // scrambling twice
    // The copy variant appends at the destination's position and leaves the source alone.
    QByteArray src = scrambled, dst = "head";
    QBuffer in(&src), out(&dst);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(out.open(QIODevice::ReadWrite));
    // Writing starts at offset 4, but the key position counts from the start of the source: its
    // first byte is undone with ta[0], not ta[4].
    out.seek(4);
    ASSERT_TRUE(RekeyStreamCopy(in, out, a, ""));
    EXPECT_EQ(src, scrambled);
    EXPECT_EQ(dst, "head" + plain) << size;
  }
}

TEST(Scrambler, EqualKeysAndEmptySourcesDoNothing) {
  const QByteArray plain = Noise(1000, 1);
  EXPECT_EQ(Rekeyed(plain, "k", "k"), plain);
  EXPECT_EQ(Rekeyed(plain, "", ""), plain);
  QByteArray src = plain, dst;
  QBuffer in(&src), out(&dst);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  // Equal keys return true without copying a byte, so a caller that wants a copy in that case has
  // to make it.
  EXPECT_TRUE(RekeyStreamCopy(in, out, "same", "same"));
  EXPECT_TRUE(dst.isEmpty());
  QByteArray empty;
  QBuffer e(&empty);
  ASSERT_TRUE(e.open(QIODevice::ReadOnly));
  EXPECT_TRUE(RekeyStreamCopy(e, out, "a", "b"));
  EXPECT_TRUE(dst.isEmpty());
}

TEST(Scrambler, FileInPlaceAndUnwritableStream) {
  QTemporaryDir dir;
  QFile f(dir.filePath("ULVEK.INI"));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const QByteArray plain = "{\"accstring\":\"x\"}";
  f.write(plain);
  // The write left the position at the end of the file, so rekeying has to go back to offset 0 by
  // itself.
  ASSERT_TRUE(RekeyStream(f, "", "key"));
  f.seek(0);
  EXPECT_NE(f.readAll(), plain);
  ASSERT_TRUE(RekeyStream(f, "key", ""));
  f.seek(0);
  EXPECT_EQ(f.readAll(), plain);
  f.close();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(RekeyStream(f, "", "key"));  // cannot write back
}

class SecretsFile : public ::testing::Test {
 protected:
  // Loaded keys stay in force for the whole process; without the reset an override such as
  // GuestUser would reach the next test.
  void TearDown() override { ResetSecrets(); }
  void Write(const QByteArray& text, QFileDevice::Permissions perms) {
    QFile f(dir.filePath("keys.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    ASSERT_TRUE(f.setPermissions(perms));
  }
  QTemporaryDir dir;
};

TEST_F(SecretsFile, DefaultsAreStableAndComplete) {
  const auto& d = DefaultSecrets();
  EXPECT_EQ(QString::fromStdString(d.SettingsKey).size(), 19);
  // The 19 characters take 22 bytes in UTF-8. The key table steps through the key by bytes, so 22
  // is the length that counts there.
  EXPECT_EQ(d.SettingsKey.size(), 22u);
  for (const auto* guid : {&d.PackageKey, &d.LoginSigningSecret, &d.TransportSigningSecret, &d.PasswordHashSalt}) {
    EXPECT_EQ(guid->size(), 38u);
    EXPECT_EQ(guid->front(), '{');
  }
  EXPECT_EQ(d.CentralServerUrl.back(), '/');
  // Pin the scrambler: a changed constant would make every existing cache unreadable.
  TXorKeyTable t;
  BuildXorKeyTable(d.SettingsKey, t, d.ScramblerAddend, d.ScramblerMultiplier);
  uint32_t sum = 0;
  // Each step multiplies the earlier sum by 31, so the order of the entries counts too: 1, 2 gives
  // 33 and 2, 1 gives 63.
  for (auto v : t) sum = sum * 31 + v;
  EXPECT_EQ(sum, 1136042881u) << "update this pin only together with a migration of stored files";
}

TEST_F(SecretsFile, OwnerOnlyFileOverrides) {
  QString why;
  EXPECT_TRUE(LoadSecrets(dir.path(), &why));  // no file: defaults
  EXPECT_TRUE(why.isEmpty());
  Write(R"({"GuestUser":"visitor","ScramblerAddend":17})", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  ASSERT_TRUE(LoadSecrets(dir.path(), &why)) << why.toStdString();
  EXPECT_EQ(CurrentSecrets()->GuestUser, "visitor");
  EXPECT_EQ(CurrentSecrets()->ScramblerAddend, 17u);
  EXPECT_EQ(CurrentSecrets()->PackageKey, DefaultSecrets().PackageKey);
}

TEST_F(SecretsFile, UnsafeOrMalformedFilesAreIgnored) {
  struct Case {
    QByteArray text;
    QFileDevice::Permissions perms;
    const char* reason;
  } cases[] = {
      {R"({"GuestUser":"x"})", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup,
       "other users"},
      {R"({"GuestUser":"x"})", QFileDevice::ReadOwner | QFileDevice::ReadOther, "other users"},
      {R"({"GuestUser":1})", QFileDevice::ReadOwner, "must be a text"},
      {R"({"ScramblerAddend":-1})", QFileDevice::ReadOwner, "32-bit"},
      {R"({"Guest":"x"})", QFileDevice::ReadOwner, "unknown member"},
      {R"([1,2])", QFileDevice::ReadOwner, "not a JSON object"},
      {R"({"GuestUser":"x",})", QFileDevice::ReadOwner, "not a JSON object"},
      {R"({"SettingsKey":""})", QFileDevice::ReadOwner, "must not be empty"},
  };
  for (const auto& c : cases) {
    // WriteOwner is added so that the next case can open the same file for writing; it is no
    // ground for a refusal, as the owner-only test shows.
    Write(c.text, c.perms | QFileDevice::WriteOwner);
    QString why;
    EXPECT_FALSE(LoadSecrets(dir.path(), &why)) << c.text.toStdString();
    EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
    // kept for the start to report once its log is set up
    EXPECT_EQ(SecretsRefusal(), why);
    // A refusal takes nothing from the file, not even the well-formed GuestUser of the first two
    // cases.
    EXPECT_EQ(CurrentSecrets()->GuestUser, DefaultSecrets().GuestUser);
    EXPECT_FALSE(why.contains("visitor"));
  }
}

// The reason names the place of a syntax error, never the text around it;
// a mended file is taken again and clears the reason.
TEST_F(SecretsFile, AnInvalidFileSaysWhereAndAMendedOneIsTaken) {
  Write(R"({"GuestPassword":"s3cr3t",})", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QString why;
  EXPECT_FALSE(LoadSecrets(dir.path(), &why));
  // Counting from 1, the opening brace and the name take bytes 1 to 16, the colon 17, the value 18
  // to 25 and the comma 26, so byte 27 is the closing brace, where another member was expected.
  EXPECT_TRUE(why.contains("invalid JSON at byte 27")) << why.toStdString();
  EXPECT_FALSE(why.contains("s3cr3t"));
  Write(R"({"GuestPassword":"s3cr3t"})", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_TRUE(LoadSecrets(dir.path(), &why));
  EXPECT_TRUE(why.isEmpty());
  EXPECT_TRUE(SecretsRefusal().isEmpty());
  EXPECT_EQ(CurrentSecrets()->GuestPassword, "s3cr3t");
}

TEST_F(SecretsFile, AFileOfMoreThanAFewMegabytesIsRefusedUnread) {
  // The text is valid JSON with 14 bytes before the run of x and 2 after it, 16 over the limit, so
  // its size alone can cause the refusal.
  Write(QByteArray("{\"GuestUser\":\"") + QByteArray(kSettingsFileLimit, 'x') + "\"}",
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QString why;
  EXPECT_FALSE(LoadSecrets(dir.path(), &why));
  EXPECT_TRUE(why.contains("keys.json is too large")) << why.toStdString();
  EXPECT_EQ(CurrentSecrets()->GuestUser, DefaultSecrets().GuestUser);
}

}  // namespace
}  // namespace ulvek
