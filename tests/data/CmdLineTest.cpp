/*
 * Runs argument lists through ParseCmdLine and checks the record it fills, then tests
 * FindSwitchValue, which looks up the value of one named switch. Switches may depend on each
 * other: a port counts only together with html, and a user only together with a password. The
 * password may come from a switch, the environment or a file. Because the environment belongs to
 * the whole process, the test that uses it clears the variable before and after.
 */
#include "data/settings/CmdLine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "data/files/FileUtils.h"

namespace ulvek {
namespace {

// Splits at every space and knows no quoting, so arguments that contain a space are passed as a
// QStringList instead.
QStringList Args(const char* line) { return QString::fromUtf8(line).split(' ', Qt::SkipEmptyParts); }

TEST(CmdLine, BooleanSwitchesInEveryForm) {
  struct Case {
    const char* line;
    bool service, config, verbose, html;
  };
  const Case cases[] = {
      {"", false, false, false, false},
      {"/service", true, false, false, false},
      {"-INSTALL", true, false, false, false},
      {"--uninstall", true, false, false, false},
      {"/Config -verbose --html", false, true, true, true},
      {"config verbose html", false, false, false, false},  // bare words are not switches
      {"/unknown /configx", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TCmdLineRecord r;
    ParseCmdLine(r, Args(c.line));
    EXPECT_EQ(r.ServiceSwitch, c.service);
    EXPECT_EQ(r.ConfigSwitch, c.config);
    EXPECT_EQ(r.VerboseSwitch, c.verbose);
    EXPECT_EQ(r.HtmlSwitch, c.html);
  }
}

TEST(CmdLine, PortNeedsHtmlAndANumber) {
  struct Case {
    const char* line;
    const char* port;
  };
  // A port must lie in the range of TCP ports, so 0 and 70000 are dropped, as is a valid number
  // without html. The name is also accepted without a prefix when its value is joined to it, as in
  // "port=9002".
  const Case cases[] = {
      {"/html /port 8080", "8080"}, {"/html /port:9000", "9000"}, {"--html --port=9001", "9001"},
      {"-html port=9002", "9002"},  {"/html /port abc", ""},      {"/port 8080", ""},
      {"/html /port 0", ""},        {"/html /port 70000", ""},    {"/html /port", ""},
      {"/html /PORT 8081", "8081"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TCmdLineRecord r;
    ParseCmdLine(r, Args(c.line));
    EXPECT_EQ(r.PortSwitch, c.port);
  }
}

TEST(CmdLine, UserAndPasswordComeTogether) {
  // A password left in the environment would complete the pair and make the first case fail.
  qunsetenv(PassEnvironmentVariable);
  TCmdLineRecord r;
  ParseCmdLine(r, Args("/user admin"));
  EXPECT_TRUE(r.UserSwitch.empty());
  EXPECT_TRUE(r.PassSwitch.empty());
  ParseCmdLine(r, Args("/user admin /pass secret"));
  EXPECT_EQ(r.UserSwitch, "admin");
  EXPECT_EQ(r.PassSwitch, "secret");
  // The record still holds "admin" from the parse before, so an empty user shows that each parse
  // resets what it does not find.
  ParseCmdLine(r, Args("/pass secret"));
  EXPECT_TRUE(r.UserSwitch.empty());

  // from the environment
  qputenv(PassEnvironmentVariable, "fromenv");
  ParseCmdLine(r, Args("--user=admin"));
  EXPECT_EQ(r.PassSwitch, "fromenv");
  qunsetenv(PassEnvironmentVariable);

  // from a file only its owner may read
  QTemporaryDir dir;
  const QString file = dir.path() + "/pw";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The line end is not part of the password: the value read back is "filepw".
  f.write("filepw\n");
  f.close();
  ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  ParseCmdLine(r, QStringList{"/user", "admin", "/passfile", file});
  EXPECT_EQ(r.PassSwitch, "filepw");
  // Read permission for others makes the file unacceptable, and without a password the user is
  // dropped too.
  ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
  ParseCmdLine(r, QStringList{"/user", "admin", "/passfile", file});
  EXPECT_TRUE(r.PassSwitch.empty());
  EXPECT_TRUE(r.UserSwitch.empty());
}

TEST(CmdLine, PathSwitches) {
  QTemporaryDir dir;
  TCmdLineRecord r;
  const QString ini = dir.path() + "/a b/ini";
  // The quote in front has no partner, as can be left over from a quoted path, and is removed.
  // Each path ends in exactly one slash, whether or not it was given with one, and the missing
  // folder is created with its parent "a b".
  ParseCmdLine(r, QStringList{"/inipath", "\"" + ini, "-cachepath=" + dir.path() + "/cache", "--temppath",
                              dir.path() + "/temp/"});
  EXPECT_EQ(r.IniPathSwitch, ini + "/");
  EXPECT_TRUE(QDir(ini).exists());
  EXPECT_EQ(r.CachePathSwitch, dir.path() + "/cache/");
  EXPECT_EQ(r.TempPathSwitch, dir.path() + "/temp/");

  // This word is not taken as a path but stands for a folder below the user's application data.
  ParseCmdLine(r, QStringList{"/inipath", "currentuser"});
  EXPECT_EQ(r.IniPathSwitch, GetKnownFolder(kfRoamingAppData) + "Ulvek/");

  // a folder that cannot be made is dropped
  ParseCmdLine(r, QStringList{"/cachepath", "/proc/ulvek-cannot-exist"});
  EXPECT_TRUE(r.CachePathSwitch.isEmpty());
}

TEST(FindSwitchValue, Forms) {
  QString v;
  EXPECT_TRUE(FindSwitchValue(Args("/lang CZ"), "lang", v, "/"));
  EXPECT_EQ(v, "CZ");
  // The return value says whether the switch is present, so a switch at the end of the line gives
  // true with an empty value.
  EXPECT_TRUE(FindSwitchValue(Args("/lang"), "lang", v, "/"));
  EXPECT_EQ(v, "");
  EXPECT_FALSE(FindSwitchValue(Args("-lang CZ"), "lang", v, "/"));
  EXPECT_TRUE(FindSwitchValue(Args("+LANG EN"), "lang", v));  // any first character when none is given
  EXPECT_EQ(v, "EN");
  EXPECT_FALSE(FindSwitchValue(Args("/LANG EN"), "lang", v, "/", false));
  EXPECT_TRUE(FindSwitchValue(Args("lang:DE"), "lang", v));
  EXPECT_EQ(v, "DE");
  // The name must match as a whole; "language" does not count as "lang".
  EXPECT_FALSE(FindSwitchValue(Args("language EN"), "lang", v));
  // Only the first colon separates name and value, so the one after the drive letter stays in the
  // path.
  EXPECT_TRUE(FindSwitchValue(Args("/inipath:C:\\x"), "inipath", v));
  EXPECT_EQ(v, "C:\\x");
}

}  // namespace
}  // namespace ulvek
