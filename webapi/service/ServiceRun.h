#pragma once
// The service command line at work: /install, /uninstall, /start, /stop,
// /state, /version and /help through systemd, and /service (as systemd
// starts it), /console and /verbose running the service in the foreground:
// the pid file in the runtime folder, READY=1 and STOPPING=1 to systemd's
// notify socket, the daemon started, and stopped again at the end.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "webapi/service/ServiceCommandLine.h"

namespace ulvek {

class TUlvekDaemon;

struct TServiceRunHooks {
  std::function<void(const QString& line)> Write;  // the console
  std::function<void(const QString& line)> Error;  // standard error: the journal
  // Waits for the end: a termination signal, or Enter as well with untilEnter.
  std::function<void(bool untilEnter)> RunUntilEnd;
  // Waits for Enter when standard input is a terminal (/state).
  std::function<void()> WaitForEnter;
  std::optional<TServiceMachine> Machine;  // none: this machine
  QString Program;                         // the program's full file name
  QString SettingsFolder;                  // this user's settings (for /install)
  QString Version;
  // Called once the daemon runs (and the pid file is written).
  std::function<void(TUlvekDaemon& daemon)> Started;
};

// Whether the command of a first parameter runs the service (and so needs
// the data module and the application object).
bool CommandRunsService(TExecuteCommandLineCmd command);

// Sends a state to systemd's notify socket ($NOTIFY_SOCKET); false without one.
bool NotifyServiceManager(const QByteArray& state);

// The exit code of the command.
int RunServiceCommandLine(const QStringList& args, const TServiceRunHooks& hooks);

}  // namespace ulvek
