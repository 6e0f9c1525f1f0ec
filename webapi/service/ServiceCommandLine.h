#pragma once
// The service's command line: which command the first parameter asks for,
// the systemd unit that /install writes, and the systemctl calls of
// /install, /uninstall, /start, /stop and /state. Every outside program runs
// as an argument vector (never through a shell), found on the PATH.

#include <QString>
#include <QStringList>
#include <functional>

namespace ulvek {

enum class TExecuteCommandLineCmd {
  cNone = 0,
  cVersion = 1,
  cVerbose = 2,
  cStart = 3,
  cStop = 4,
  cState = 5,
  cSilentKill = 6,
  cService = 7,
  cHelp = 8,
  cInstall = 9,
  cRun = 10,
  cFork = 11,
  cUninstall = 12,
  cConsole = 13,
  cKill = 14,
};

// The command of a first parameter.
TExecuteCommandLineCmd ParseServiceCommand(const QString& parameter);
// "Install", "Console", ...
QString CommandName(TExecuteCommandLineCmd command);

// The command line the service is started with: program + " /service",
// " /v" with the switch "v", " /IS:" + the "port" switch when it is a whole
// number of 0 or more, else 8080.
QString ServiceCommandLine(const QString& program, const QStringList& args);
// The port of that command line.
QString InstallPort(const QStringList& args);

// What the unit is written for.
struct TServiceUnitSetup {
  QString Program;   // the program's full file name
  QStringList Args;  // the command line of /install, without the program
  QString Version;
  int Clone = 0;
  bool System = false;  // a system unit, run under the service account
  // The installing user's settings folder: its central-server keys and
  // settings go along to a system service, which has a folder of its own.
  QString SettingsFolder;
};
// The text of the unit file.
QString ServiceUnitText(const TServiceUnitSetup& setup);
// The unit's ExecStart line without "ExecStart=".
QString UnitExecStart(const TServiceUnitSetup& setup);
// The unit's "Description=" value: display name and version.
QString ServiceDescription(int clone, const QString& version);
// The description a unit text holds; empty without one.
QString UnitDescription(const QString& unitText);
// Makes sure the unit waits for the network (Wants= and After= of
// network-online.target); the changed text.
QString SetDelayedStart(const QString& unitText);
// The unit text with another description.
QString SetUnitDescription(const QString& unitText, const QString& description);

// How the commands reach the machine; tests give private folders and fake programs.
struct TServiceMachine {
  bool System = false;                              // root: a system unit; else the user's own
  QString UnitFolder;                               // where the unit file goes
  QString StateRoot = QStringLiteral("/var/lib/");  // the parent of a system service's state folder
  // Runs a program found on the PATH; its exit code, -1 when it could not run.
  std::function<int(const QString& program, const QStringList& args, QString* output)> Run;
  // Whether the service account exists.
  std::function<bool(const QString& account)> AccountExists;
};
// This machine: root → /etc/systemd/system, else ~/.config/systemd/user.
TServiceMachine ThisServiceMachine();

// The result of a service command: its exit code and the console lines.
struct TServiceCommandResult {
  int ExitCode = 0;
  QStringList Lines;
  QString StateText;
  bool Started = false;  // after /install: the service runs
};

TServiceCommandResult InstallService(const TServiceUnitSetup& setup, const TServiceMachine& machine);
TServiceCommandResult UninstallService(int clone, const TServiceMachine& machine);
// cStart, cStop or cState.
TServiceCommandResult ControlService(TExecuteCommandLineCmd command, int clone, const TServiceMachine& machine);
// The lines after a command: "Služba byla nainstalována" (and "Status: Služba
// běží" when it started), "Služba byla odinstalována"; none for the others.
QStringList ReportCommand(TExecuteCommandLineCmd command, bool started);
// Starts a unit; true on success.
bool StartServiceByName(const QString& unit, const TServiceMachine& machine);
// A unit text with another ExecStart line.
QString SetServiceCommandLine(const QString& unitText, const QString& execStart);

// Rewrites the unit's description when it differs and the unit may be
// written here; the log line of the change, empty when nothing changed.
QString UpdateDescription(int clone, const QString& version, const TServiceMachine& machine, bool* changed = nullptr);

// The header and the help of the service command line.
QStringList PrintServiceHeader(int clone, const QString& version);
QStringList PrintServiceHelp(const QString& programName, int clone, const QString& version);

}  // namespace ulvek
