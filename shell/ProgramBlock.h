#pragma once
// The program's entry: the one executable is the desktop program, the
// console help, the log-folder shortcut, the service's configuration window
// and the service, chosen by its switches.
//
// Mode switches are written "/name", "-name" or "--name" in any case; the
// first of this list that is present decides: "?" or "help", "showlog",
// "config", "service"/"install"/"uninstall"; without any the desktop starts.
//
// The desktop, in order: the toolkit's hooks; the service test (the program
// does not run beside its service); one copy per user and data folder (a
// second copy hands over to the first and ends); the splash window; the data
// module (the whole data start-up, with its step texts and the first
// synchronisation's progress on the splash); the main window; the splash
// goes; AfterCreate; the event loop; then the main window and the data
// module are freed, which saves the local cache. SIGTERM, SIGHUP, SIGINT and
// the end of the desktop session close the program in that same order, with
// the cache saved unless saving was switched off.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "shell/ServiceCheck.h"

namespace ulvek {

class TMainForm;
class TSplashForm;
class TDataModul;

enum class TStartMode { smHelp, smShowLog, smConfig, smService, smDesktop };

// The mode a command line (without the program name) selects.
TStartMode SelectStartMode(const QStringList& args);

// The switch list of the console help.
QString ConsoleHelpText();
// Whether the help opens in a window as well: the standard output (fd) is
// neither a terminal, a pipe nor a file (the program was started without a
// console) and a display is there.
bool HelpNeedsWindow(int fd, bool display);
// The log folder the "showlog" switch opens: "log" in the data folder
// "UlvekJson" of the per-user cache folder (the "temppath" switch is not
// consulted).
QString DefaultLogFolder();
// The data folder of a command line: the "temppath" switch, else
// "UlvekJson" in the per-user cache folder.
QString DataFolderOf(const QStringList& args);
// The notice of a mode that this version does not have.
QString ModeNotAvailableMessage(TStartMode mode);

// What the modes other than the desktop need of the outside.
struct TModeHooks {
  std::function<void(const QString& text)> Write;         // the console
  std::function<bool(const QString& folder)> OpenFolder;  // the desktop's file manager
  std::function<void(const QString& text)> Message;       // a notice to the user
};
// The console help, the log folder and the modes not built: their work and
// exit code (always 0).
int RunConsoleMode(TStartMode mode, const TModeHooks& hooks);

// Registers the report fonts with the application (once, before any thread
// draws a page); a missing font file is named on stderr, and in the log once
// the data start-up has set it up (LogMissingReportFonts).
void StartReportFonts();
void LogMissingReportFonts();
// Registers the splash window (the global SplashForm, when one is shown) as
// the data module's splash seam.
void ConnectSplashSeam();
// Registers the shell's side of the seams: the main window's close handler
// and the reactions to changed rows for the data module, the data module's
// request errors, table definitions and INFO resynchronisation, and the
// hazard-statement check's question through the message dialog.
void ConnectShellSeams();
// The composition root: registers every implementation the program has
// (the toolkit's, the shell's, the splash window). Seams whose other side a
// later part of the program builds keep their null objects.
void ConnectProgramSeams();

struct TDesktopOptions {
  // The service test; none: the machine's (systemctl and lock files).
  bool ServiceCheck = true;
  std::optional<TServiceProbe> ServiceProbe;
  // One copy per user and data folder; the folder of lock and socket
  // (empty: InstanceFolder()), and how long a second copy waits for the
  // first one's answer.
  bool SingleInstance = true;
  QString InstanceFolder;
  int InstanceAnswerMs = 5000;
  // SIGTERM, SIGHUP and SIGINT end the program in order.
  bool HandleSignals = true;
  // Notices to the user; none: a message box.
  std::function<void(const QString& text)> ShowMessage;
  // Called once the splash is shown, and once the main window is ready
  // (after AfterCreate, before the event loop).
  std::function<void(TSplashForm& splash)> SplashShown;
  std::function<void(TMainForm& form, TDataModul& module)> MainFormReady;
};

// The desktop mode; needs the QApplication. args: without the program name.
int RunDesktop(const QStringList& args, const TDesktopOptions& options = {});

// The whole program block: selects the mode and runs it.
int RunProgram(int argc, char** argv, const QString& version);

}  // namespace ulvek
