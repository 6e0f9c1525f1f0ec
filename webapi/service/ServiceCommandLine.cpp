/*
 * Turns service switches of the command line into commands and carries them out through systemd:
 * it writes the unit file, runs systemctl and returns report lines with an exit code.
 * ParseServiceCommand finds the command; InstallService, UninstallService and ControlService
 * perform it. Programs are run and accounts looked up through a TServiceMachine, which
 * ThisServiceMachine fills for the real system, so a caller can pass another. Unit texts are
 * edited line by line, and UpdateDescription uses this to bring an installed unit to the given
 * version. systemd takes up a changed unit file after daemon-reload, which therefore follows the
 * writing and the deleting.
 */
#include "webapi/service/ServiceCommandLine.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "webapi/service/ServiceNames.h"

namespace ulvek {
namespace {

constexpr int kServiceProgramMs = 60000;

struct TCommandWord {
  const char* Start;
  TExecuteCommandLineCmd Command;
};
// Upper-case beginnings, tested in this order: "/state" and "/status" both give cState, while "/v"
// matches none.
constexpr TCommandWord kCommandWords[] = {
    {"VERS", TExecuteCommandLineCmd::cVersion},   {"VERB", TExecuteCommandLineCmd::cVerbose},
    {"START", TExecuteCommandLineCmd::cStart},    {"STOP", TExecuteCommandLineCmd::cStop},
    {"STAT", TExecuteCommandLineCmd::cState},     {"SILENTK", TExecuteCommandLineCmd::cSilentKill},
    {"SERVIC", TExecuteCommandLineCmd::cService},
};

// systemd splits ExecStart at blanks unless a word is quoted
QString UnitWord(const QString& word) {
  if (!word.contains(QRegularExpression(QStringLiteral("[\\s\"'\\\\]")))) return word;
  QString w = word;
  // Backslashes are doubled first; the other way round, the backslash put before a quote would be
  // doubled too. The word a"b becomes "a\"b".
  w.replace(QChar('\\'), QStringLiteral("\\\\")).replace(QChar('"'), QStringLiteral("\\\""));
  return QChar('"') + w + QChar('"');
}

// Clone 0 gives ulvek, clone 2 ulvek-2. StateDirectory and CacheDirectory in the unit and the
// paths in ExecStart both use this name, so they mean the same folders.
QString DirectoryName(int clone) { return clone > 0 ? QStringLiteral("ulvek-%1").arg(clone) : QStringLiteral("ulvek"); }

// Linux by default keeps ports under 1024 for root or holders of CAP_NET_BIND_SERVICE, and the
// system's service runs as an ordinary account. 443 gives true; 8080 or a text that is no number
// gives false.
bool BelowPrivilegedPorts(const QString& port) {
  bool ok = false;
  const int n = port.toInt(&ok);
  return ok && n < 1024;
}

QStringList SystemctlArgs(const TServiceMachine& machine, QStringList args) {
  if (!machine.System) args.prepend(QStringLiteral("--user"));
  return args;
}

// The line of a finished command, as the console and the log show it.
QString ReportResult(bool success, const QString& failure, TExecuteCommandLineCmd command, const QString& parameter,
                     int clone) {
  const QString head =
      success ? QStringLiteral("Successfully executed") : QStringLiteral("Error 1 \"%1\" occured with").arg(failure);
  return QStringLiteral("%1 \"%2\" (%3) on Service \"%4\"")
      .arg(head, parameter, CommandName(command), ServiceNameOf(clone, TServiceNameKind::snService));
}

TServiceCommandResult Failed(TServiceCommandResult r, const QString& failure, TExecuteCommandLineCmd command,
                             const QString& parameter, int clone) {
  r.ExitCode = 1;
  r.Lines << ReportResult(false, failure, command, parameter, clone);
  return r;
}

// Runs systemctl; the failure text, empty on success.
QString RunSystemctl(const TServiceMachine& machine, const QStringList& args, QString* output = nullptr) {
  // A machine without Run counts like a program that cannot be started, -1. ThisServiceMachine's
  // Run fills output for a non-zero exit code as well, which ControlService needs for is-active.
  const int code = machine.Run ? machine.Run(QStringLiteral("systemctl"), SystemctlArgs(machine, args), output) : -1;
  if (code == 0) return {};
  if (code < 0) return QStringLiteral("systemctl nelze spustit");
  return QStringLiteral("systemctl %1 skoncil kodem %2").arg(args.join(QChar(' '))).arg(code);
}

}  // namespace

// After "/", "-" or "--" the first letter alone decides if it is one of HIRFUCK: "/i", "/install"
// and "--install" all give cInstall. Other words, such as "/stop", go to kCommandWords. Without a
// leading sign only that table counts, so "stop" is known and "install" gives cNone.
TExecuteCommandLineCmd ParseServiceCommand(const QString& parameter) {
  QString p = parameter.trimmed();
  if (p.startsWith(QChar('-')) || p.startsWith(QChar('/'))) {
    p.remove(0, 1);
    if (p.startsWith(QChar('-'))) p.remove(0, 1);
    // A letter's place in this text is its entry's place in byLetter, so the two must be changed
    // together.
    static const QString letters = QStringLiteral("HIRFUCK");
    static const TExecuteCommandLineCmd byLetter[] = {
        TExecuteCommandLineCmd::cHelp, TExecuteCommandLineCmd::cInstall,   TExecuteCommandLineCmd::cRun,
        TExecuteCommandLineCmd::cFork, TExecuteCommandLineCmd::cUninstall, TExecuteCommandLineCmd::cConsole,
        TExecuteCommandLineCmd::cKill};
    if (!p.isEmpty()) {
      const int i = letters.indexOf(p[0].toUpper());
      if (i >= 0) return byLetter[i];
    }
  }
  const QString upper = p.toUpper();
  for (const TCommandWord& w : kCommandWords)
    if (upper.startsWith(QLatin1String(w.Start))) return w.Command;
  return TExecuteCommandLineCmd::cNone;
}

// The enum's number is the place in names, so the table must keep the order of
// TExecuteCommandLineCmd and the 15 must follow its length. A number outside gives an empty text.
QString CommandName(TExecuteCommandLineCmd command) {
  static const char* names[] = {"None", "Version", "Verbose", "Start", "Stop",      "State",   "SilentKill", "Service",
                                "Help", "Install", "Run",     "Fork",  "Uninstall", "Console", "Kill"};
  const int i = static_cast<int>(command);
  return i >= 0 && i < 15 ? QString::fromLatin1(names[i]) : QString();
}

// Reads the word after the port switch as a number: "0443" comes back as "443". A missing,
// negative or unreadable value gives 8080, so the result is digits only.
QString InstallPort(const QStringList& args) {
  const int i = FindServiceSwitch(args, QStringLiteral("port"));
  if (i >= 0 && i + 1 < args.size()) {
    bool ok = false;
    const qlonglong n = args[i + 1].trimmed().toLongLong(&ok);
    if (ok && n >= 0) return QString::number(n);
  }
  return QStringLiteral("8080");
}

QString ServiceCommandLine(const QString& program, const QStringList& args) {
  QString line = program + QStringLiteral(" /service");
  if (FindServiceSwitch(args, QStringLiteral("v")) >= 0) line += QStringLiteral(" /v");
  return line + QStringLiteral(" /IS:") + InstallPort(args);
}

QString ServiceDescription(int clone, const QString& version) {
  return (ServiceNameOf(clone, TServiceNameKind::snDisplay) + QChar(' ') + version).trimmed();
}

// System clone 2 of /opt/p on port 443 gives: /opt/p /service /IS:443 /clone 2 /temppath
// /var/lib/ulvek-2/ /cachepath /var/cache/ulvek-2/ /inipath /var/lib/ulvek-2/ini/. For a user's
// service the line ends after the clone number.
QString UnitExecStart(const TServiceUnitSetup& s) {
  QStringList words{UnitWord(s.Program), QStringLiteral("/service")};
  if (FindServiceSwitch(s.Args, QStringLiteral("v")) >= 0) words << QStringLiteral("/v");
  words << QStringLiteral("/IS:") + InstallPort(s.Args);
  if (s.Clone > 0) words << QStringLiteral("/clone") << QString::number(s.Clone);
  // ProtectSystem=strict in the unit makes most of the file system read-only, so the service is
  // pointed to the folders that StateDirectory and CacheDirectory keep writable.
  if (s.System) {
    const QString dir = DirectoryName(s.Clone);
    words << QStringLiteral("/temppath") << QStringLiteral("/var/lib/%1/").arg(dir) << QStringLiteral("/cachepath")
          << QStringLiteral("/var/cache/%1/").arg(dir) << QStringLiteral("/inipath")
          << QStringLiteral("/var/lib/%1/ini/").arg(dir);
  }
  return words.join(QChar(' '));
}

// ExecStart= starts out empty and is filled by SetServiceCommandLine at the end. Type=notify makes
// systemd wait for the service's ready message before the start counts as done.
// RuntimeDirectoryPreserve=yes keeps the shared folder when one instance stops, as the others
// still have their files in it.
QString ServiceUnitText(const TServiceUnitSetup& s) {
  const QString dir = DirectoryName(s.Clone);
  QStringList lines{
      QStringLiteral("[Unit]"),
      QStringLiteral("Description=") + ServiceDescription(s.Clone, s.Version),
      QStringLiteral("Wants=network-online.target"),
      QStringLiteral("After=network-online.target"),
      QString(),
      QStringLiteral("[Service]"),
      QStringLiteral("Type=notify"),
      QStringLiteral("ExecStart="),
      QStringLiteral("Restart=on-failure"),
      // the pid file and the control channel; clones share the folder
      QStringLiteral("RuntimeDirectory=ulvek"),
      QStringLiteral("RuntimeDirectoryPreserve=yes"),
  };
  if (s.System) {
    // a program installed in a home folder must stay readable to the service
    const bool inHome = s.Program.startsWith(QLatin1String("/home/")) || s.Program.startsWith(QLatin1String("/root/")) ||
                        s.Program.startsWith(QLatin1String("/run/user/"));
    // logs, settings and PDF files are the service account's and its group's only
    lines << QStringLiteral("RuntimeDirectoryMode=0750") << QStringLiteral("User=%1").arg(kServiceAccount)
          << QStringLiteral("Group=%1").arg(kServiceAccount) << QStringLiteral("StateDirectory=") + dir
          << QStringLiteral("StateDirectoryMode=0750") << QStringLiteral("CacheDirectory=") + dir
          << QStringLiteral("CacheDirectoryMode=0750") << QStringLiteral("UMask=0027")
          << QStringLiteral("MemoryMax=4G") << QStringLiteral("NoNewPrivileges=yes")
          << QStringLiteral("ProtectSystem=strict")
          << (inHome ? QStringLiteral("ProtectHome=read-only") : QStringLiteral("ProtectHome=yes"))
          << QStringLiteral("PrivateTmp=yes");
    if (BelowPrivilegedPorts(InstallPort(s.Args))) lines << QStringLiteral("AmbientCapabilities=CAP_NET_BIND_SERVICE");
  }
  lines << QString() << QStringLiteral("[Install]")
        << (s.System ? QStringLiteral("WantedBy=multi-user.target") : QStringLiteral("WantedBy=default.target"));
  return SetServiceCommandLine(lines.join(QChar('\n')) + QChar('\n'), UnitExecStart(s));
}

QString UnitDescription(const QString& unitText) {
  for (const QString& line : unitText.split(QChar('\n')))
    if (line.startsWith(QLatin1String("Description="))) return line.mid(12).trimmed();
  return {};
}

// Wants= pulls the network target in and After= puts the start behind it, so both are needed. Only
// what is absent is added, and a second run changes nothing. Each goes right under [Unit], so a
// new Wants= stands above a new After=. A text without a plain [Unit] line is returned as it is.
QString SetDelayedStart(const QString& unitText) {
  QStringList lines = unitText.split(QChar('\n'));
  const int unit = lines.indexOf(QStringLiteral("[Unit]"));
  if (unit < 0) return unitText;
  for (const char* key : {"After=", "Wants="}) {
    bool present = false;
    for (const QString& l : lines)
      if (l.startsWith(QLatin1String(key)) && l.contains(QLatin1String("network-online.target"))) present = true;
    if (!present) lines.insert(unit + 1, QString::fromLatin1(key) + QStringLiteral("network-online.target"));
  }
  return lines.join(QChar('\n'));
}

// Replaces the first Description= line; without one, a new line goes under [Unit], or to the top
// when that is absent too.
QString SetUnitDescription(const QString& unitText, const QString& description) {
  QStringList lines = unitText.split(QChar('\n'));
  for (QString& l : lines)
    if (l.startsWith(QLatin1String("Description="))) {
      l = QStringLiteral("Description=") + description;
      return lines.join(QChar('\n'));
    }
  const int unit = lines.indexOf(QStringLiteral("[Unit]"));
  lines.insert(unit < 0 ? 0 : unit + 1, QStringLiteral("Description=") + description);
  return lines.join(QChar('\n'));
}

TServiceMachine ThisServiceMachine() {
  TServiceMachine m;
  m.System = ::geteuid() == 0;
  m.UnitFolder =
      m.System ? QStringLiteral("/etc/systemd/system/") : QDir::homePath() + QStringLiteral("/.config/systemd/user/");
  m.Run = [](const QString& program, const QStringList& args, QString* output) -> int {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return -1;
    std::vector<std::string> arguments;
    for (const QString& a : args) arguments.push_back(a.toStdString());
    TChildProcess p;
    if (!p.Start(QFile::encodeName(path).toStdString(), arguments)) return -1;
    // The 60 seconds are spent here; WaitFinished(0) then only asks whether the program has ended.
    // One that has not gives -1, like one that could not be started.
    const std::string out = p.ReadRest(kServiceProgramMs);
    if (!p.WaitFinished(0)) return -1;
    if (output) *output = QString::fromUtf8(out).trimmed();
    return p.ExitCode();
  };
  m.AccountExists = [](const QString& account) { return ::getpwnam(account.toLocal8Bit().constData()) != nullptr; };
  return m;
}

// The order matters: the account must exist before a unit with its name in User= is started, the
// file before daemon-reload and enable, and the settings before the first start. A failing step
// returns at once, and what was done before it stays.
TServiceCommandResult InstallService(const TServiceUnitSetup& setup, const TServiceMachine& machine) {
  TServiceCommandResult r;
  const auto command = TExecuteCommandLineCmd::cInstall;
  const QString parameter = setup.Args.value(0);
  TServiceUnitSetup s = setup;
  s.System = machine.System;
  if (s.System && machine.AccountExists && !machine.AccountExists(QString::fromLatin1(kServiceAccount))) {
    const QStringList args{QStringLiteral("--system"),          QStringLiteral("--user-group"),
                           QStringLiteral("--no-create-home"),  QStringLiteral("--home-dir"),
                           QStringLiteral("/var/lib/ulvek"),    QStringLiteral("--shell"),
                           QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(kServiceAccount)};
    if (!machine.Run || machine.Run(QStringLiteral("useradd"), args, nullptr) != 0)
      return Failed(r, QStringLiteral("ucet sluzby nelze zalozit"), command, parameter, s.Clone);
  }
  const QString unitFile = machine.UnitFolder + ServiceUnitFileName(s.Clone);
  QDir().mkpath(machine.UnitFolder);
  QFile f(unitFile);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(ServiceUnitText(s).toUtf8()) < 0 || !f.flush())
    return Failed(r, QStringLiteral("soubor sluzby nelze zapsat: ") + unitFile, command, parameter, s.Clone);
  f.close();
  if (s.System && !s.SettingsFolder.isEmpty()) {
    // systemd hands the state folder to the service account at the first start
    const QString ini = machine.StateRoot + DirectoryName(s.Clone) + QStringLiteral("/ini/");
    QDir().mkpath(ini);
    for (const char* name : {"keys.json", "ulvek.ini"}) {
      const QString from = QDir(s.SettingsFolder).filePath(QString::fromLatin1(name));
      const QString to = ini + QString::fromLatin1(name);
      // A file already there wins, so installing again keeps the service's own settings.
      if (!QFileInfo::exists(from) || QFileInfo::exists(to)) continue;
      if (!QFile::copy(from, to) || !QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Failed(r, QStringLiteral("nastaveni nelze zkopirovat: ") + to, command, parameter, s.Clone);
    }
  }
  const QString unit = ServiceUnitFileName(s.Clone);
  for (const QStringList& args :
       {QStringList{QStringLiteral("daemon-reload")}, QStringList{QStringLiteral("enable"), unit}})
    if (const QString failure = RunSystemctl(machine, args); !failure.isEmpty())
      return Failed(r, failure, command, parameter, s.Clone);
  r.Lines << ReportResult(true, {}, command, parameter, s.Clone);
  // A start that fails does not turn the installation into a failure; it shows in Started and in
  // the absent status line.
  r.Started = StartServiceByName(unit, machine);
  r.Lines << ReportCommand(command, r.Started);
  return r;
}

// Stops and disables the unit while its file is still there, then deletes the file and lets
// systemd forget it. A file that has already gone is passed over. The account and the state and
// cache folders stay.
TServiceCommandResult UninstallService(int clone, const TServiceMachine& machine) {
  TServiceCommandResult r;
  const auto command = TExecuteCommandLineCmd::cUninstall;
  const QString unit = ServiceUnitFileName(clone);
  if (const QString failure = RunSystemctl(machine, {QStringLiteral("disable"), QStringLiteral("--now"), unit});
      !failure.isEmpty())
    return Failed(r, failure, command, QStringLiteral("/uninstall"), clone);
  const QString unitFile = machine.UnitFolder + unit;
  if (QFileInfo::exists(unitFile) && !QFile::remove(unitFile))
    return Failed(r, QStringLiteral("soubor sluzby nelze smazat: ") + unitFile, command, QStringLiteral("/uninstall"),
                  clone);
  if (const QString failure = RunSystemctl(machine, {QStringLiteral("daemon-reload")}); !failure.isEmpty())
    return Failed(r, failure, command, QStringLiteral("/uninstall"), clone);
  r.Lines << ReportResult(true, {}, command, QStringLiteral("/uninstall"), clone) << ReportCommand(command, false);
  return r;
}

// cState and cStart are told apart here; any other command is carried out as a stop, so callers
// must choose the command beforehand.
TServiceCommandResult ControlService(TExecuteCommandLineCmd command, int clone, const TServiceMachine& machine) {
  TServiceCommandResult r;
  const QString unit = ServiceUnitFileName(clone);
  const QString parameter = QChar('/') + CommandName(command).toLower();
  QString state;
  if (command == TExecuteCommandLineCmd::cState) {
    // is-active answers non-zero for a unit that does not run: its word is the state
    RunSystemctl(machine, {QStringLiteral("is-active"), unit}, &state);
    // Empty means that systemctl did not run or printed nothing; a stopped unit still prints a
    // word such as "inactive".
    if (state.isEmpty()) return Failed(r, QStringLiteral("stav sluzby nelze zjistit"), command, parameter, clone);
    r.StateText = state;
    r.Lines << ServiceNameOf(clone, TServiceNameKind::snService) << QStringLiteral("State = ") + state;
    return r;
  }
  const QString verb = command == TExecuteCommandLineCmd::cStart ? QStringLiteral("start") : QStringLiteral("stop");
  if (const QString failure = RunSystemctl(machine, {verb, unit}); !failure.isEmpty())
    return Failed(r, failure, command, parameter, clone);
  RunSystemctl(machine, {QStringLiteral("is-active"), unit}, &state);
  r.StateText = state;
  r.Lines << ReportResult(true, {}, command, parameter, clone) << QStringLiteral("Status: ") + state;
  return r;
}

QStringList ReportCommand(TExecuteCommandLineCmd command, bool started) {
  if (command == TExecuteCommandLineCmd::cInstall) {
    QStringList lines{QStringLiteral("Služba byla nainstalována")};
    if (started) lines << QStringLiteral("Status: Služba běží");
    return lines;
  }
  if (command == TExecuteCommandLineCmd::cUninstall) return {QStringLiteral("Služba byla odinstalována")};
  return {};
}

bool StartServiceByName(const QString& unit, const TServiceMachine& machine) {
  return RunSystemctl(machine, {QStringLiteral("start"), unit}).isEmpty();
}

// The equals sign belongs to the match, so ExecStartPre= lines are left alone. A text with no
// ExecStart= line comes back unchanged.
QString SetServiceCommandLine(const QString& unitText, const QString& execStart) {
  QStringList lines = unitText.split(QChar('\n'));
  for (QString& l : lines)
    if (l.startsWith(QLatin1String("ExecStart="))) l = QStringLiteral("ExecStart=") + execStart;
  return lines.join(QChar('\n'));
}

// An empty result means there is nothing to report: the unit file cannot be read or the
// description is the same. Otherwise the line for the log comes back, and changed stays false when
// this account may not write the unit.
QString UpdateDescription(int clone, const QString& version, const TServiceMachine& machine, bool* changed) {
  if (changed) *changed = false;
  const QString unitFile = machine.UnitFolder + ServiceUnitFileName(clone);
  QFile f(unitFile);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(f.readAll());
  f.close();
  const QString old = UnitDescription(text).trimmed();
  const QString now = ServiceDescription(clone, version).trimmed();
  if (old == now) return {};
  const QString line = QStringLiteral("Service.Description changed \"%1\" -> \"%2\"").arg(old, now);
  // the service account cannot write its own unit: it only tells
  if (!QFileInfo(unitFile).isWritable()) return line;
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    // Absent network-online lines are added along with the description. The reload lets systemd
    // read the new text without restarting the service.
    f.write(SetUnitDescription(SetDelayedStart(text), now).toUtf8());
    f.close();
    RunSystemctl(machine, {QStringLiteral("daemon-reload")});
    if (changed) *changed = true;
  }
  return line;
}

// Splits at the first " - ": "A - B 1.0" gives " A", three dashes and " B 1.0". Without that
// separator the whole text is the title and the third line is left out.
QStringList PrintServiceHeader(int clone, const QString& version) {
  const QString description = ServiceDescription(clone, version);
  const int dash = description.indexOf(QLatin1String(" - "));
  const QString title = dash < 0 ? description : description.left(dash);
  QStringList lines{QChar(' ') + title, QString(title.size() + 2, QChar('-'))};
  if (dash >= 0) lines << QChar(' ') + description.mid(dash + 3);
  return lines;
}

QStringList PrintServiceHelp(const QString& programName, int clone, const QString& version) {
  QStringList lines = PrintServiceHeader(clone, version);
  // The second line is indented by the name's length + 4, for the three blanks before the name and
  // the one after it, so the switches line up.
  lines << QStringLiteral("Try with one of the switches:")
        << QStringLiteral("   ") + programName + QStringLiteral(" /console -c /verbose /help -h /version")
        << QString(programName.size() + 4, QChar(' ')) + QStringLiteral("/install /uninstall /start /stop /state");
  return lines;
}

}  // namespace ulvek
