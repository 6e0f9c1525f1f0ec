// The service's command line: the command a first parameter selects, the
// command line and unit that /install writes (compared with the units kept
// in tests/data/service and checked by systemd-analyze where it exists), and
// the systemctl calls of the commands, made to a stand-in systemctl on the
// PATH in the test's own folders.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/support/TestSupport.h"
#include "webapi/service/ServiceCommandLine.h"
#include "webapi/service/ServiceNames.h"

namespace ulvek::test {
namespace {

// A missing fixture is recorded as a non-fatal failure, because gtest's ASSERT macros cannot be
// used in a function that returns a value. The path is handed back all the same, so callers must
// cope with a file that does not open.
QString ServiceFixture(const QString& name) {
  const QString file = QString::fromStdString(FixtureDir()) + "/service/" + name;
  EXPECT_TRUE(QFile::exists(file)) << "missing fixture " << file.toStdString();
  return file;
}

// An unreadable fixture gives a null string and no failure of its own here. A missing one has
// already been reported by ServiceFixture.
QString ReadServiceFixture(const QString& name) {
  QFile f(ServiceFixture(name));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A private PATH with the stand-in systemctl and useradd, the calls they
// record, and a unit folder of the test's own.
class FakeServiceMachine {
 public:
  FakeServiceMachine() {
    bin_ = dir_.path() + "/bin/";
    calls_ = dir_.path() + "/calls.txt";
    QDir().mkpath(bin_);
    for (const char* name : {"systemctl", "useradd"}) {
      QFile::copy(ServiceFixture(QStringLiteral("bin/") + name), bin_ + name);
      // The execute bits are set here, so the copies can be run from the PATH whatever mode the
      // fixture files carry.
      QFile::setPermissions(
          bin_ + name, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser);
    }
    savedPath_ = qgetenv("PATH");
    // The test's folder goes first, so its systemctl and useradd are found before any real ones.
    // The rest of PATH stays for other programs, such as systemd-analyze.
    qputenv("PATH", QFile::encodeName(bin_) + ":" + savedPath_);
    qputenv("ULVEK_FAKE_CALLS", QFile::encodeName(calls_));
    qunsetenv("ULVEK_FAKE_FAIL");
    qunsetenv("ULVEK_FAKE_STATE");
    machine = ThisServiceMachine();
    machine.UnitFolder = dir_.path() + "/units/";
    // The flag is read through this object at the time of the call, so a test may change
    // accountExists after construction. Copies of machine keep pointing here too and must not
    // outlive the object.
    machine.AccountExists = [this](const QString&) { return accountExists; };
  }
  // Only PATH gets its earlier value back, while the ULVEK_FAKE variables are simply removed.
  // Nested objects are destroyed in reverse order, so each puts back the PATH it found. The
  // temporary folder goes after this body, when PATH no longer leads into it.
  ~FakeServiceMachine() {
    qputenv("PATH", savedPath_);
    qunsetenv("ULVEK_FAKE_CALLS");
    qunsetenv("ULVEK_FAKE_FAIL");
    qunsetenv("ULVEK_FAKE_STATE");
  }
  // Gives one entry per recorded line, in call order and counted from construction. Skipping empty
  // parts keeps a final newline from adding an entry. With no call recorded there may be no file,
  // and the list is empty.
  QStringList Calls() const {
    QFile f(calls_);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList();
  }
  QString Program() const { return bin_ + "systemctl"; }  // any executable file will do
  QString Dir() const { return dir_.path(); }

  TServiceMachine machine;
  bool accountExists = true;

 private:
  QTemporaryDir dir_;
  QString bin_, calls_;
  QByteArray savedPath_;
};

// The table fixes how tolerant the match is: the prefix may be a slash, one or two dashes or
// missing, and case and surrounding spaces do not count, so "  /STOP " gives cStop. Unknown and
// empty parameters give cNone.
TEST(ServiceCommandLineTest, TheFirstParameterSelectsTheCommand) {
  using C = TExecuteCommandLineCmd;
  const std::pair<const char*, C> cases[] = {
      {"/install", C::cInstall},
      {"/Install", C::cInstall},
      {"--install", C::cInstall},
      {"/service", C::cService},
      {"/state", C::cState},
      {"/stop", C::cStop},
      {"/start", C::cStart},
      {"/config", C::cConsole},
      {"-c", C::cConsole},
      {"/uninstall", C::cUninstall},
      {"/help", C::cHelp},
      {"-h", C::cHelp},
      {"/version", C::cVersion},
      {"/verbose", C::cVerbose},
      {"service", C::cService},
      {"whatever", C::cNone},
      {"", C::cNone},
      {"  /STOP ", C::cStop},
  };
  for (const auto& [parameter, command] : cases) EXPECT_EQ(ParseServiceCommand(parameter), command) << parameter;
  // The name follows the enumerator without its leading c, not the parameter typed: "/config"
  // selects cConsole, which is called "Console".
  EXPECT_EQ(CommandName(C::cInstall), "Install");
  EXPECT_EQ(CommandName(C::cConsole), "Console");
  EXPECT_EQ(CommandName(C::cSilentKill), "SilentKill");
}

// /install is replaced by /service, and /v comes before the port whatever its place in the input.
// A port that is missing, not a number or negative ("abc", "-5") falls back to 8080 and does not
// fail the command.
TEST(ServiceCommandLineTest, TheInstalledCommandLineCarriesTheVerboseSwitchAndThePort) {
  EXPECT_EQ(ServiceCommandLine("/opt/ulvek/ulvek", {"/install", "/port", "8092", "/v"}),
            "/opt/ulvek/ulvek /service /v /IS:8092");
  EXPECT_EQ(ServiceCommandLine("/opt/ulvek/ulvek", {"/install", "/port", "abc"}), "/opt/ulvek/ulvek /service /IS:8080");
  EXPECT_EQ(ServiceCommandLine("/opt/ulvek/ulvek", {"/install"}), "/opt/ulvek/ulvek /service /IS:8080");
  EXPECT_EQ(ServiceCommandLine("/opt/ulvek/ulvek", {"/install", "/port", "-5"}), "/opt/ulvek/ulvek /service /IS:8080");
}

// Clone 0 is the plain service and adds nothing to a name. Clone 2 is added in a different form
// for each kind: "2" directly, " [2]" for display and "-2" for the channel. A /clone with a
// missing or non-numeric value counts as 0.
TEST(ServiceCommandLineTest, ClonesCarryTheirNumberInEveryName) {
  EXPECT_EQ(ServiceNameOf(0, TServiceNameKind::snService), "UlvekService");
  EXPECT_EQ(ServiceNameOf(2, TServiceNameKind::snService), "UlvekService2");
  EXPECT_EQ(ServiceNameOf(0, TServiceNameKind::snDisplay), "Ulvek Intranet Service");
  EXPECT_EQ(ServiceNameOf(2, TServiceNameKind::snDisplay), "Ulvek Intranet Service [2]");
  EXPECT_EQ(ServiceNameOf(0, TServiceNameKind::snChannel), "LwjmqElvknxqbEhmqbbg-i515-78qi-w46g-70296-ZEW");
  EXPECT_EQ(ServiceNameOf(2, TServiceNameKind::snChannel), "LwjmqElvknxqbEhmqbbg-i515-78qi-w46g-70296-ZEW-2");
  EXPECT_EQ(ServiceUnitFileName(2), "UlvekService2.service");
  EXPECT_EQ(CloneOf({"/service", "/clone", "2"}), 2);
  EXPECT_EQ(CloneOf({"/service", "/clone", "x"}), 0);
  EXPECT_EQ(CloneOf({"/service", "/clone"}), 0);
}

TEST(ServiceCommandLineTest, TheUnitTextsAreTheKeptOnesAndSystemdAcceptsThem) {
  FakeServiceMachine fake;
  struct Case {
    const char* Fixture;
    QStringList Args;
    bool System;
    int Clone;
  } cases[] = {{"system.service", {"/install", "/port", "80", "/v"}, true, 0},
               {"user-clone2.service", {"/install", "/port", "8092", "/clone", "2"}, false, 2}};
  const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
  for (const Case& c : cases) {
    TServiceUnitSetup s{fake.Program(), c.Args, "2.0.7", c.Clone, c.System};
    const QString text = ServiceUnitText(s);
    // The program's path differs on each run because it lies in a temporary folder, so the kept
    // unit holds a placeholder that is filled in before the comparison.
    QString expected = ReadServiceFixture(c.Fixture).replace("@PROGRAM@", fake.Program());
    // the kept unit runs a program outside the home folders; a build inside
    // one (a clone in /root) keeps them readable, as the home test below checks
    const QString program = fake.Program();
    if (program.startsWith("/home/") || program.startsWith("/root/") || program.startsWith("/run/user/"))
      expected.replace("ProtectHome=yes", "ProtectHome=read-only");
    EXPECT_EQ(text.toStdString(), expected.toStdString());
    if (analyze.isEmpty()) continue;
    // The file needs its proper unit name, since systemd-analyze takes the unit type from the
    // suffix. The name also carries the clone number, so the two cases write separate files.
    const QString file = fake.Dir() + "/" + ServiceUnitFileName(c.Clone);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    f.close();
    // Verify also looks at the program the unit starts, which is why fake.Program() has to be a
    // real executable file and not just an invented path.
    const TProgramRun run = RunProgram(analyze, {"verify", file});
    EXPECT_EQ(run.Code, 0) << c.Fixture << ": " << run.Err.toStdString();
  }
  // a port from 1024 on needs no capability
  EXPECT_FALSE(ServiceUnitText({fake.Program(), {"/install", "/port", "8080"}, "2.0.7", 0, true})
                   .contains("CAP_NET_BIND_SERVICE"));
  // a program in a home folder: the service may read it there
  const QString home = ServiceUnitText({"/home/anna/ulvek/ulvek", {"/install"}, "2.0.7", 0, true});
  // The newlines on both sides make this match a whole line of the unit, not a part of a longer
  // one.
  EXPECT_TRUE(home.contains("\nProtectHome=read-only\n")) << home.toStdString();
  EXPECT_FALSE(home.contains("ProtectHome=yes"));
}

TEST(ServiceCommandLineTest, TheCommandsCallSystemctlWithArgumentVectors) {
  FakeServiceMachine fake;
  // a system unit, the account missing: it is made first
  fake.machine.System = true;
  fake.accountExists = false;
  // The setup's last value is false while machine.System is true. The expected calls below carry
  // no --user, so it is the machine's flag that chooses between the system's and the user's
  // systemd.
  TServiceCommandResult r =
      InstallService({fake.Program(), {"/install", "/port", "8092"}, "2.0.7", 0, false}, fake.machine);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.Lines, QStringList({"Successfully executed \"/install\" (Install) on Service \"UlvekService\"",
                                  "Služba byla nainstalována", "Status: Služba běží"}));
  // The order is checked along with the calls: the account comes first, then daemon-reload makes
  // systemd read the new unit file, and only then is the unit enabled and started.
  EXPECT_EQ(fake.Calls(),
            QStringList({"useradd --system --user-group --no-create-home --home-dir /var/lib/ulvek --shell "
                         "/usr/sbin/nologin ulvek",
                         "systemctl daemon-reload", "systemctl enable UlvekService.service",
                         "systemctl start UlvekService.service"}));
  EXPECT_TRUE(QFile::exists(fake.machine.UnitFolder + "UlvekService.service"));
  // the installer's central-server keys go along to the system service's settings folder
  FakeServiceMachine keys;
  keys.machine.System = true;
  // Moves the service's state below the temporary folder, so the keys are expected at
  // lib/ulvek/ini/keys.json there.
  keys.machine.StateRoot = keys.Dir() + "/lib/";
  QDir().mkpath(keys.Dir() + "/ini");
  QFile k(keys.Dir() + "/ini/keys.json");
  ASSERT_TRUE(k.open(QIODevice::WriteOnly));
  k.write("{\"CentralServerUrl\":\"http://127.0.0.1:1\"}");
  k.close();
  EXPECT_EQ(
      InstallService({keys.Program(), {"/install"}, "2.0.7", 0, true, keys.Dir() + "/ini/"}, keys.machine).ExitCode, 0);
  QFile copied(keys.Dir() + "/lib/ulvek/ini/keys.json");
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), "{\"CentralServerUrl\":\"http://127.0.0.1:1\"}");
  // The copied keys must not be readable by the group or by others, whatever mode the source file
  // was created with.
  EXPECT_EQ(copied.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

  // the user's own service: --user, no account
  FakeServiceMachine user;
  user.machine.System = false;
  user.accountExists = false;
  EXPECT_EQ(InstallService({user.Program(), {"/install"}, "2.0.7", 0, false}, user.machine).ExitCode, 0);
  r = ControlService(TExecuteCommandLineCmd::cStop, 0, user.machine);
  EXPECT_EQ(r.Lines.value(1), "Status: active");
  qputenv("ULVEK_FAKE_STATE", "inactive");
  r = ControlService(TExecuteCommandLineCmd::cState, 0, user.machine);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Lines, QStringList({"UlvekService", "State = inactive"}));
  r = ControlService(TExecuteCommandLineCmd::cStart, 0, user.machine);
  r = UninstallService(0, user.machine);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Lines.value(1), "Služba byla odinstalována");
  EXPECT_FALSE(QFile::exists(user.machine.UnitFolder + "UlvekService.service"));
  // The ten calls are three from install, two from stop, one from state, two from start and two
  // from uninstall. No useradd is among them although accountExists is false, so a user's own
  // service makes no account.
  EXPECT_EQ(
      user.Calls(),
      QStringList({"systemctl --user daemon-reload", "systemctl --user enable UlvekService.service",
                   "systemctl --user start UlvekService.service", "systemctl --user stop UlvekService.service",
                   "systemctl --user is-active UlvekService.service", "systemctl --user is-active UlvekService.service",
                   "systemctl --user start UlvekService.service", "systemctl --user is-active UlvekService.service",
                   "systemctl --user disable --now UlvekService.service", "systemctl --user daemon-reload"}));
}

TEST(ServiceCommandLineTest, FailuresEndWithExitCodeOneAndTheErrorLine) {
  FakeServiceMachine fake;
  fake.machine.System = true;
  fake.accountExists = false;
  // The variable names what is to fail: a whole program here, a single systemctl verb such as
  // "enable" or "stop" further down.
  qputenv("ULVEK_FAKE_FAIL", "useradd");
  TServiceCommandResult r = InstallService({fake.Program(), {"/install"}, "2.0.7", 0, true}, fake.machine);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(r.Lines.value(0).startsWith("Error 1 \"")) << r.Lines.join('|').toStdString();
  EXPECT_TRUE(r.Lines.value(0).endsWith("occured with \"/install\" (Install) on Service \"UlvekService\""));
  // The account step comes before the unit is written, so its failure leaves no unit file behind.
  EXPECT_FALSE(QFile::exists(fake.machine.UnitFolder + "UlvekService.service"));

  qputenv("ULVEK_FAKE_FAIL", "enable");
  // With the account present useradd is skipped, and the install gets as far as the failing
  // enable.
  fake.accountExists = true;
  EXPECT_EQ(InstallService({fake.Program(), {"/install"}, "2.0.7", 0, true}, fake.machine).ExitCode, 1);
  qputenv("ULVEK_FAKE_FAIL", "stop");
  EXPECT_EQ(ControlService(TExecuteCommandLineCmd::cStop, 0, fake.machine).ExitCode, 1);

  // a unit folder that cannot be written, and no systemctl at all
  qunsetenv("ULVEK_FAKE_FAIL");
  TServiceMachine blocked = fake.machine;
  QFile file(fake.Dir() + "/plainfile");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // A folder below a plain file cannot be created even by root, whereas a write-protected folder
  // would not stop a test run as root.
  blocked.UnitFolder = fake.Dir() + "/plainfile/units/";
  EXPECT_EQ(InstallService({fake.Program(), {"/install"}, "2.0.7", 0, true}, blocked).ExitCode, 1);
  TServiceMachine none = fake.machine;
  // Runs nothing and returns -1, which the service code reports as systemctl that could not be
  // started, with exit code 1.
  none.Run = [](const QString&, const QStringList&, QString*) { return -1; };
  r = UninstallService(0, none);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(r.Lines.value(0).contains("systemctl nelze spustit"));
}

TEST(ServiceCommandLineTest, TheDescriptionIsRewrittenWhenTheVersionChanged) {
  FakeServiceMachine fake;
  fake.machine.System = false;
  // Fatal on failure, because the update below compares against the description in the unit that
  // this install writes.
  ASSERT_EQ(InstallService({fake.Program(), {"/install"}, "2.0.6", 0, false}, fake.machine).ExitCode, 0);
  bool changed = false;
  EXPECT_EQ(UpdateDescription(0, "2.0.7", fake.machine, &changed),
            "Service.Description changed \"Ulvek Intranet Service 2.0.6\" -> \"Ulvek Intranet Service 2.0.7\"");
  EXPECT_TRUE(changed);
  // With the version already current the text is empty, and changed, still true from the call
  // before, must be set back to false.
  EXPECT_EQ(UpdateDescription(0, "2.0.7", fake.machine, &changed), "");
  EXPECT_FALSE(changed);
  // an old unit without the network wait gets it
  EXPECT_EQ(SetDelayedStart("[Unit]\nDescription=x\n"),
            "[Unit]\nWants=network-online.target\nAfter=network-online.target\nDescription=x\n");
  const QStringList help = PrintServiceHelp("ulvek", 0, "2.0.7");
  EXPECT_EQ(help, QStringList({" Ulvek Intranet Service 2.0.7", QString(30, '-'),
                               "Try with one of the switches:", "   ulvek /console -c /verbose /help -h /version",
                               "         /install /uninstall /start /stop /state"}));
}

}  // namespace
}  // namespace ulvek::test
