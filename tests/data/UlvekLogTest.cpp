/*
 * Runs the log against real files in a temporary folder and reads them back, plain or unpacked, to
 * judge what was written. A test passes settings to Setup, adds entries, then calls Flush before
 * it looks at the text. The first fixture leaves each test to create its own log object, while the
 * derived one uses the shared log returned by Family, which LogDroppedException writes to without
 * being given a log. Masking is checked both through the file and directly on MaskSecrets;
 * registered values are shared state that outlives a log object, so the tests that register some
 * forget them at the end.
 */
#include "data/base/UlvekLog.h"

#include <gtest/gtest.h>

#include <utime.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <set>
#include <thread>

#include "data/base/LogDropped.h"
#include "data/codec/SecretMask.h"
#include "data/codec/Secrets.h"
#include "data/codec/SynLZStream.h"
#include "data/files/FileUtils.h"

namespace ulvek {
namespace {

// A file that can't be read gives the same empty string as an empty file.
std::string ReadText(const QString& file) { return ReadWholeFile(file).value_or(""); }

// A failed unpack is recorded but doesn't stop the caller, because ASSERT macros need a function
// returning void. Callers go on with whatever is in plain.
std::string Unpack(const QString& file) {
  std::string plain;
  EXPECT_TRUE(FileUnSynLZLayout(ReadText(file), SynLZMagicLog, plain)) << file.toStdString();
  return plain;
}

class LogTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no log is set up on an invalid folder.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  // The default of 5120 KB is far above what the tests using it write, so only tests that pass a
  // small size provoke rotation.
  TUlvekLogSettings Settings(int rotateKB = 5120) {
    TUlvekLogSettings s;
    s.Folder = dir.path() + "/log/";
    s.Levels = DefaultLogLevels(false);
    s.RotateFileSizeKB = rotateKB;
    return s;
  }
  // Destroyed with the fixture, after the test's local log object, so the folder outlasts the log
  // that writes into it.
  QTemporaryDir dir;
};

TEST_F(LogTest, LinesCarryLevelThreadAndAreFilteredByLevel) {
  TUlvekLog log;
  log.Setup(Settings());
  log.Add(sllInfo, "first line");
  log.Add(sllServiceCall, "not enabled without verbose");
  {
    // The block matters: the leave line is written when pair is destroyed, which has to happen
    // before Flush.
    TUlvekLog::Enter pair(log, "TFoo.Bar");
    // CR and LF each turn into one space, hence the two spaces in the text expected below.
    log.Add(sllError, "broken\r\nin two");
  }
  std::thread([&] { log.Add(sllWarning, "from another thread"); }).join();
  log.Flush();
  std::string text = ReadText(log.FileName());
  EXPECT_TRUE(log.FileName().endsWith("/log/ErrorLog.log"));
  EXPECT_NE(text.find(" info  first line\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("not enabled"), std::string::npos);
  EXPECT_NE(text.find(" enter TFoo.Bar\n"), std::string::npos);
  EXPECT_NE(text.find(" leave TFoo.Bar\n"), std::string::npos);
  EXPECT_NE(text.find("broken  in two\n"), std::string::npos);  // one entry stays one line

  // The spaces on both sides keep a number such as T1 from matching inside T12.
  const std::string mine = " T" + std::to_string(TUlvekLog::ThreadNumber()) + " ";
  size_t other = text.find("from another thread");
  ASSERT_NE(other, std::string::npos);
  // Cuts out the part of the line before the message. With the newline at 40 and the message at
  // 70, it takes 29 characters from 41. If there is no earlier newline, npos + 1 wraps to 0 and
  // the length becomes other, so the first line works too.
  std::string otherLine = text.substr(text.rfind('\n', other) + 1, other - text.rfind('\n', other) - 1);
  EXPECT_EQ(otherLine.find(mine), std::string::npos) << otherLine;
  EXPECT_NE(text.find(mine + "info"), std::string::npos);

  QFileInfo fi(log.FileName());
  EXPECT_EQ(fi.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  log.Close();
  log.Add(sllInfo, "after close");
  EXPECT_EQ(ReadText(fi.absoluteFilePath()).find("after close"), std::string::npos);
}

TEST_F(LogTest, RotatesIntoCompressedFilesAndKeepsFive) {
  TUlvekLog log;
  log.Setup(Settings(1));  // 1 KB per file
  const std::string filler(100, 'x');
  // Each entry takes at least 108 bytes with its newline, so at most nine fit into 1024 bytes. A
  // hundred entries need twelve files or more, which forces the oldest to be dropped.
  for (int i = 0; i < 100; ++i) log.Add(sllInfo, "line " + std::to_string(i) + " " + filler);
  log.Flush();
  const QString base = dir.path() + "/log/ErrorLog";
  EXPECT_LE(QFileInfo(base + ".log").size(), 1024);
  // The five files kept are the current one and .1 to .4, with .1 the newest.
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(QFile::exists(base + "." + QString::number(i) + ".synlz")) << i;
  EXPECT_FALSE(QFile::exists(base + ".5.synlz"));
  // the newest rotated file holds the lines just before the current file's
  std::string current = ReadText(base + ".log");
  std::string rotated = Unpack(base + ".1.synlz");
  ASSERT_FALSE(rotated.empty());
  EXPECT_EQ(rotated.back(), '\n');
  size_t firstCurrent = std::stoul(current.substr(current.find("line ") + 5));
  size_t lastRotated = std::stoul(rotated.substr(rotated.rfind("line ") + 5));
  EXPECT_EQ(lastRotated + 1, firstCurrent);
  EXPECT_NE(Unpack(base + ".4.synlz").find("line "), std::string::npos);
}

TEST_F(LogTest, ThreadsWritingDuringRotationKeepWholeLines) {
  TUlvekLog log;
  // The 1200 entries take at least 20 bytes each, about 24000 in all, so a 4 KB limit rotates
  // several times while the threads are writing.
  log.Setup(Settings(4));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 300; ++i)
        log.Add(sllInfo, "thread " + std::to_string(t) + " line " + std::to_string(i) + " end");
    });
  for (auto& th : threads) th.join();
  log.Flush();
  // The newer text comes first, which does no harm because each line is checked by itself.
  std::string all = ReadText(log.FileName()) + Unpack(dir.path() + "/log/ErrorLog.1.synlz");
  size_t lines = 0;
  for (size_t p = 0, e; (e = all.find('\n', p)) != std::string::npos; p = e + 1, ++lines) {
    std::string line = all.substr(p, e - p);
    EXPECT_TRUE(line.size() > 4 && line.compare(line.size() - 4, 4, " end") == 0) << line;
    // The dash belongs to the fixed start of a line, so an entry that lost its front or was split
    // shows up here.
    EXPECT_EQ(line[4], '-') << line;
  }
  // Keeps the test from passing on empty text, where the loop would check nothing.
  EXPECT_GT(lines, 10u);
}

TEST_F(LogTest, ArchivesFilesOlderThanADay) {
  QDir().mkpath(dir.path() + "/log");
  const QString old = dir.path() + "/log/ErrorLog.log";
  const QString fresh = dir.path() + "/log/ErrorLog_other.log";
  const QString unrelated = dir.path() + "/log/notes.log";
  // Each file isolates one condition: old has a matching name and age, fresh only the name, and
  // unrelated gets the age but not the name.
  for (const QString& f : {old, fresh, unrelated}) ASSERT_TRUE(WriteFileAtomic(f, "content of " + f.toStdString()));
  struct utimbuf twoDaysAgo {
    time(nullptr) - 2 * 86400, time(nullptr) - 2 * 86400
  };
  ASSERT_EQ(utime(QFile::encodeName(old).constData(), &twoDaysAgo), 0);
  ASSERT_EQ(utime(QFile::encodeName(unrelated).constData(), &twoDaysAgo), 0);

  TUlvekLog log;
  log.Setup(Settings());
  // Nothing has been added yet, so Setup itself must do the archiving.
  EXPECT_FALSE(QFile::exists(old));
  EXPECT_TRUE(QFile::exists(fresh));
  EXPECT_TRUE(QFile::exists(unrelated));  // not one of ours
  const QString archive = old + ".synlz";
  ASSERT_TRUE(FileIsSynLZ(archive, SynLZMagicLog));
  EXPECT_EQ(Unpack(archive), "content of " + old.toStdString());
  // a new run writes into a fresh file
  log.Add(sllInfo, "new run");
  log.Flush();
  EXPECT_EQ(ReadText(old).find("content of"), std::string::npos);
}

TEST_F(LogTest, SecretsNeverReachTheFile) {
  TUlvekLog log;
  log.Setup(Settings());
  RegisterSecretValue("S3cretAccess-String");
  log.Add(sllInfo, R"(Connection (install.ini): {"url":"https://x/","proxypass":"hunter2","proxyuser":"bob"})");
  log.Add(sllInfo, R"(install.ini RawContent: {"url":"p","user":"u","password":"pw1234","port":"8080"})");
  log.Add(sllInfo, "the access string S3cretAccess-String in a message");
  log.Add(sllHTTP, "Authorization: Bearer eyJhbGciOi.abc.def");
  // This test registers neither value, yet both must be masked.
  log.Add(sllInfo, "key text " + CurrentSecrets()->SettingsKey + " and salt " + CurrentSecrets()->PasswordHashSalt);
  log.Flush();
  std::string text = ReadText(log.FileName());
  EXPECT_EQ(text.find(CurrentSecrets()->SettingsKey), std::string::npos);
  EXPECT_EQ(text.find(CurrentSecrets()->PasswordHashSalt), std::string::npos);
  for (const char* secret : {"hunter2", "bob", "pw1234", "S3cretAccess-String", "eyJhbGciOi"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
  // Only the secret values may go; harmless neighbours in the same JSON must survive.
  EXPECT_NE(text.find(R"("url":"https://x/")"), std::string::npos);
  EXPECT_NE(text.find(R"("port":"8080")"), std::string::npos);
  ForgetSecretValues();
}

struct MaskCase {
  const char* in;
  const char* out;
};

// The program's log set up in a folder of the test and closed after it.
class FamilyLogTest : public LogTest {
 protected:
  // The base runs first because Settings needs its temporary folder.
  void SetUp() override {
    LogTest::SetUp();
    TUlvekLog::Family().Setup(Settings());
  }
  // Runs before the fixture's members are destroyed, so the shared log lets go of its file while
  // the folder still exists.
  void TearDown() override { TUlvekLog::Family().Close(); }
  std::string Text() {
    TUlvekLog::Family().Flush();
    return ReadText(TUlvekLog::Family().FileName());
  }
};

TEST_F(FamilyLogTest, ExceptionsLetGoAreLoggedAtDebugLevel) {
  try {
    throw std::runtime_error("disk full");
  } catch (...) {
    // Gets only a description, so it has to be called inside the handler, where the current
    // exception can still be fetched.
    LogDroppedException("saving the cache file");
  }
  try {
    throw 42;
  } catch (...) {
    LogDroppedException("closing a view");
  }
  const std::string text = Text();
  EXPECT_NE(text.find(" debug saving the cache file failed: disk full\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" debug closing a view failed: (not a standard exception)\n"), std::string::npos) << text;
}

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, Masks) { EXPECT_EQ(MaskSecrets(GetParam().in), GetParam().out); }

// The whole output is compared, so text around a secret must stay as it was. Keys match in any
// case and also within escaped JSON, a bare number becomes a quoted "***", and an unquoted value
// ends at a space or &. Words that merely contain a key, such as bypass, are left alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskTest,
    ::testing::Values(MaskCase{"nothing secret here", "nothing secret here"},
                      MaskCase{R"({"password":"a\"b","n":1})", R"({"password":"***","n":1})"},
                      MaskCase{R"({"Proxypass" : "x y"})", R"({"Proxypass" : "***"})"},
                      MaskCase{R"({"accstring":"9D4C2B71-5E0A"})", R"({"accstring":"***"})"},
                      MaskCase{R"({"pass":1234})", R"({"pass":"***"})"},
                      MaskCase{R"("{\"token\":\"abc\",\"t\":\"ok\"}")", R"("{\"token\":\"***\",\"t\":\"ok\"}")"},
                      MaskCase{"user=admin&pass=hunter2&x=1", "user=admin&pass=***&x=1"},
                      MaskCase{"password: top secret", "password: *** secret"},
                      MaskCase{"bypass=1 passage", "bypass=1 passage"}, MaskCase{"Bearer abc.def-ghi", "Bearer ***"}));

TEST(SecretMask, RegisteredValuesAreMaskedEverywhere) {
  RegisterSecretValue("abc");  // too short to register
  RegisterSecretValue("Geheim99");
  EXPECT_EQ(MaskSecrets("abc Geheim99 and Geheim99"), "abc *** and ***");
  ForgetSecretValues();
  EXPECT_EQ(MaskSecrets("Geheim99"), "Geheim99");
}

}  // namespace
}  // namespace ulvek
