/*
 * Maps the first parameter to one action and returns its exit code. The systemctl commands yield a
 * result whose lines are printed, while the running commands share RunInForeground, which fills
 * the daemon options from the hooks and the environment, starts the daemon, writes the pid file,
 * reports readiness, waits and then shuts down. INVOCATION_ID, which systemd sets for its units,
 * decides whether /service really runs or only prints the help. Console, waiting and machine come
 * in as hooks, and a function hook that is empty is skipped.
 */
#include "webapi/service/ServiceRun.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "webapi/service/ServiceNames.h"
#include "webapi/service/UlvekDaemon.h"

namespace ulvek {
namespace {

using C = TExecuteCommandLineCmd;

// Streams the file through the hash; a file that cannot be opened or read gives an empty text, so
// the version line stays but shows no digest.
QString FileHash(const QString& file, QCryptographicHash::Algorithm algorithm) {
  QFile f(file);
  QCryptographicHash hash(algorithm);
  if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

QStringList VersionLines(const TServiceRunHooks& h, int clone) {
  QStringList lines = PrintServiceHeader(clone, h.Version);
  const QFileInfo info(h.Program);
  const qint64 size = info.size();
  lines << QChar(' ') + ServiceNameOf(clone, TServiceNameKind::snService)
        << QStringLiteral(" Size: %1 bytes (%2 KB)").arg(size).arg(size / 1024)
        << QStringLiteral(" Build date: ") + info.lastModified().toString(Qt::ISODate)
        << QStringLiteral(" MD5: ") + FileHash(h.Program, QCryptographicHash::Md5)
        << QStringLiteral(" SHA256: ") + FileHash(h.Program, QCryptographicHash::Sha256);
  if (!h.Version.isEmpty()) lines << QStringLiteral(" Version: ") + h.Version;
  return lines;
}

// The service in the foreground until its end; the exit code.
int RunInForeground(const QStringList& args, const TServiceRunHooks& h, bool untilEnter, C command) {
  const int clone = CloneOf(args);
  const bool verbose = FindServiceSwitch(args, QStringLiteral("v")) >= 0 || command == C::cVerbose;
  TDaemonOptions o;
  o.Args = args;
  // The daemon looks for the "v" switch in its own arguments, so the verbose command has to be
  // passed on as "/v"; a switch already there is not doubled.
  if (command == C::cVerbose && FindServiceSwitch(args, QStringLiteral("v")) < 0) o.Args << QStringLiteral("/v");
  o.Version = h.Version;
  // a system unit's runtime folder is under /run, a user's under /run/user/<uid>
  const QString runtime = ServiceRuntimeFolder(::geteuid() == 0);
  // The folder decides, not the user id, because a system unit may run under an account other than
  // root: "/run/ulvek/" means a system service, "/run/user/1000/ulvek/" a user's.
  o.System = runtime.startsWith(QLatin1String("/run/")) && !runtime.startsWith(QLatin1String("/run/user/"));
  o.RuntimeFolder = runtime;
  // Octal: read and write for owner and group with a system service, for the owner alone
  // otherwise.
  o.ChannelMode = o.System ? 0660 : 0600;
  if (h.Machine) {
    o.Machine = h.Machine;
  } else if (!qEnvironmentVariableIsEmpty("INVOCATION_ID")) {
    // the unit this service was started from
    TServiceMachine m = ThisServiceMachine();
    // ThisServiceMachine goes by whether the user is root, so a system unit under the service
    // account would get the user's folder; both fields follow the runtime folder instead.
    m.System = o.System;
    m.UnitFolder =
        o.System ? QStringLiteral("/etc/systemd/system/") : QDir::homePath() + QStringLiteral("/.config/systemd/user/");
    o.Machine = m;
  }
  if (verbose) o.Event = h.Error;
  if (untilEnter && h.Write) h.Write(QStringLiteral("Launched in %1 mode").arg(CommandName(command)));
  TUlvekDaemon daemon(o);
  try {
    // Start leaves its current step in the status text; the handler reads it before Stop, which
    // can overwrite it.
    daemon.Start();
  } catch (const std::exception& e) {
    // systemd starts the service again (Restart=on-failure)
    if (h.Error)
      h.Error(QStringLiteral("ServiceStart: ") + daemon.StatusText() + QChar(' ') + QString::fromUtf8(e.what()));
    daemon.Stop();
    return 1;
  }
  QDir().mkpath(runtime);
  const QString pidFile = ServicePidFileName(runtime, clone);
  {
    QFile f(pidFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QByteArray::number(::getpid()) + '\n');
    else if (h.Error) h.Error(QStringLiteral("the pid file cannot be written: ") + pidFile);
  }
  // Comes after the start, so readiness is not announced for a daemon whose Start threw.
  NotifyServiceManager("READY=1");
  if (h.Started) h.Started(daemon);
  if (untilEnter && h.Write) h.Write(QStringLiteral("Press [Enter] to quit"));
  // Blocks until the end; without this hook the service shuts down at once.
  if (h.RunUntilEnd) h.RunUntilEnd(untilEnter);
  if (untilEnter && h.Write) h.Write(QStringLiteral("Shutting down server"));
  NotifyServiceManager("STOPPING=1");
  daemon.Stop();
  QFile::remove(pidFile);
  return 0;
}

}  // namespace

// Must name the same commands as the cases of RunServiceCommandLine that call RunInForeground.
bool CommandRunsService(TExecuteCommandLineCmd command) {
  return command == C::cService || command == C::cNone || command == C::cConsole || command == C::cVerbose;
}

bool NotifyServiceManager(const QByteArray& state) {
  QByteArray path = qgetenv("NOTIFY_SOCKET");
  if (path.isEmpty()) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must be shorter than sun_path so that a zero byte still ends it; a longer one is
  // refused, not cut.
  if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  // The length covers just the bytes of the path: in an abstract name each byte counts, so
  // trailing zeros would name another socket.
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(path.size()));
  if (address.sun_path[0] == '@') address.sun_path[0] = '\0';  // an abstract socket
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool sent = ::sendto(fd, state.constData(), static_cast<size_t>(state.size()), MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&address), length) == state.size();
  ::close(fd);
  return sent;
}

int RunServiceCommandLine(const QStringList& args, const TServiceRunHooks& hooks) {
  const auto write = [&](const QStringList& lines) {
    if (hooks.Write)
      for (const QString& l : lines) hooks.Write(l);
  };
  const QString parameter = args.value(0).trimmed();
  const C command = ParseServiceCommand(parameter);
  const int clone = CloneOf(args);
  const QString programName = QFileInfo(hooks.Program).fileName();
  const TServiceMachine machine = hooks.Machine ? *hooks.Machine : ThisServiceMachine();
  TServiceCommandResult result;
  switch (command) {
    case C::cVersion: write(VersionLines(hooks, clone)); return 0;
    case C::cHelp:
    case C::cSilentKill:
    case C::cRun:
    case C::cFork:
    case C::cKill: write(PrintServiceHelp(programName, clone, hooks.Version)); return 0;
    case C::cNone:
    case C::cService:
      // not started by systemd: the help, as for a service started by hand
      if (qEnvironmentVariableIsEmpty("INVOCATION_ID")) {
        write(PrintServiceHelp(programName, clone, hooks.Version));
        return 0;
      }
      return RunInForeground(args, hooks, false, command);
    case C::cConsole:
    case C::cVerbose:
      write(PrintServiceHeader(clone, hooks.Version));
      return RunInForeground(args, hooks, true, command);
    case C::cInstall:
      result =
          InstallService({hooks.Program, args, hooks.Version, clone, machine.System, hooks.SettingsFolder}, machine);
      break;
    case C::cUninstall: result = UninstallService(clone, machine); break;
    case C::cStart:
    case C::cStop:
    case C::cState: result = ControlService(command, clone, machine); break;
  }
  write(result.Lines);
  if (result.ExitCode != 0 && hooks.Error) hooks.Error(QStringLiteral("CommandLine: ") + result.Lines.value(0));
  if (command == C::cState && result.ExitCode == 0 && hooks.WaitForEnter) hooks.WaitForEnter();
  return result.ExitCode;
}

}  // namespace ulvek
