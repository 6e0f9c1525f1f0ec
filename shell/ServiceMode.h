#pragma once
// The service's side of the program block: the command line of /service,
// /install, /uninstall, /start, /stop, /state, /version and /console, run
// with the console, the journal (standard error) and the termination signals
// of this process.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "webapi/service/ServiceCommandLine.h"

namespace ulvek {

class TUlvekDaemon;

struct TServiceModeOptions {
  std::optional<TServiceMachine> Machine;  // none: this machine
  // Called once the service runs in the foreground.
  std::function<void(TUlvekDaemon& daemon)> Started;
};

class TDataModul;
class TWebApiConfigForm;
struct TWebApiConfigLinks;

// The configuration window's way to the running service and the user.
TWebApiConfigLinks ProgramWebApiConfigLinks(int clone = 0);

struct TConfigModeOptions {
  // Replaces the program's links (tests: a stand-in channel).
  std::function<void(TWebApiConfigLinks& links)> AdjustLinks;
  // Called once the window is shown (the event loop runs on).
  std::function<void(TWebApiConfigForm& form, TDataModul& module)> Shown;
  // The service test; none: the machine's.
  std::function<bool()> ServiceRunning;
};
// The /config mode: the data module (for the pick lists), then the window
// until it closes; needs the QApplication. The exit code.
int RunConfigMode(const QStringList& args, const TConfigModeOptions& options = {});

// True when the first parameter is one of the service's commands that the
// program block hands on without /service: /start, /stop, /state, /version, /console.
bool FirstParameterIsServiceCommand(const QStringList& args);

// Runs the service command line; needs the application object (a
// QGuiApplication for the commands that run the service). The exit code.
int RunServiceMode(const QStringList& args, const TServiceModeOptions& options = {});

}  // namespace ulvek
