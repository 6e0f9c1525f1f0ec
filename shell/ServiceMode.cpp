/*
 * Runs the two service-side modes of the program: the configuration window and the service's
 * command line. RunConfigMode brings up the data module, hands the window a set of callbacks for
 * reaching the service and the user, and pumps events until the window closes. RunServiceMode
 * fills a hook record with this process's console, signals and folders and leaves the commands
 * themselves to RunServiceCommandLine.
 */
#include "shell/ServiceMode.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>
#include <string>

#include "controls/UlvekDialog.h"
#include "data/files/FileUtils.h"
#include "data/settings/CmdLine.h"
#include "data/text/Utf8Qt.h"
#include "reports/engine/ReportEngineConnection.h"
#include "server/DataModule.h"
#include "shell/MetroClass.h"
#include "shell/ProgramBlock.h"
#include "shell/ServiceCheck.h"
#include "shell/SessionEnd.h"
#include "views/ValueTexts.h"
#include "webapi/config/WebApiConfigForm.h"
#include "webapi/service/ControlChannel.h"
#include "webapi/service/ServiceNames.h"
#include "webapi/service/ServiceRun.h"

namespace ulvek {

TWebApiConfigLinks ProgramWebApiConfigLinks(int clone) {
  TWebApiConfigLinks l;
  l.ServiceRunning = [clone] { return IsServiceRunning(SystemServiceProbe(1500, clone)); };
  l.Send = [clone](const std::string& command, const std::string& data) {
    return SendServiceCommand(command, data, clone);
  };
  l.Ask = [](const QString& text, const QString& caption) {
    return ShowQueryDialog(QToUtf8(text), QToUtf8(caption), {mrDialogYes, mrDialogNo}) == mrDialogYes;
  };
  l.Show = [](const QString& text, const QString& caption) { ShowMessageText(text, caption); };
  l.Open = [](const QString& target) { return ExecuteFile(target); };
  // The sender is copied into the callback, because l is a local that goes back to the caller and
  // a reference to it would dangle.
  l.ShowOther = [send = l.Send](QWidget* owner) {
    TWebApiOtherForm other(send, owner);
    other.ShowModal();
  };
  // item 12 of the settings' header texts
  l.EnClassCaption = TranslatorValue("setup_header1", "v").section(QChar('|'), 12, 12);
  return l;
}

int RunConfigMode(const QStringList& args, const TConfigModeOptions& options) {
  ConnectProgramSeams();
  TDataModul module(args);
  try {
    module.DataModuleCreate();
    TWebApiConfigLinks links = ProgramWebApiConfigLinks(CloneOf(args));
    if (options.ServiceRunning) links.ServiceRunning = options.ServiceRunning;
    if (options.AdjustLinks) options.AdjustLinks(links);
    auto form = std::make_unique<TWebApiConfigForm>(links);
    if (form->Opened()) {
      form->show();
      // WaitForMoreEvents sleeps until something happens, so the loop costs no processor time; it
      // ends once the window is hidden or closed.
      if (options.Shown) options.Shown(*form, module);
      while (form->isVisible()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ulvek: %s\n", e.what());
  }
  // Reached after an exception too. The window was a local of the try block, so it is gone before
  // the data module it may still use is taken down.
  module.DataModuleDestroy();
  return 0;
}

bool FirstParameterIsServiceCommand(const QStringList& args) {
  // The first parameter needs a switch mark: "/start", "-start" and "--START" match, a bare
  // "start" does not, and neither does an empty command line.
  QString p = args.value(0).trimmed();
  if (!p.startsWith(QChar('/')) && !p.startsWith(QChar('-'))) return false;
  p.remove(0, p.startsWith(QLatin1String("--")) ? 2 : 1);
  for (const char* name : {"start", "stop", "state", "version", "console"})
    if (p.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  return false;
}

int RunServiceMode(const QStringList& args, const TServiceModeOptions& options) {
  // the web routes' reports and cell texts, as in the desktop program
  ConnectReportEngine();
  ConnectItemTexts();
  TServiceRunHooks hooks;
  hooks.Write = [](const QString& line) {
    std::fputs((line + QChar('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
  };
  hooks.Error = [](const QString& line) {
    std::fputs((line + QChar('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
  };
  hooks.Program = QCoreApplication::applicationFilePath();
  hooks.Version = QCoreApplication::applicationVersion();
  hooks.Machine = options.Machine;
  {
    // the settings folder the desktop program of this user reads
    TCmdLineRecord record;
    ParseCmdLine(record, args);
    hooks.SettingsFolder = !record.IniPathSwitch.isEmpty() ? record.IniPathSwitch
                                                           : GetKnownFolder(kfProgramData) + QStringLiteral("ulvek/");
  }
  hooks.Started = options.Started;
  hooks.WaitForEnter = [] {
    // Without a terminal nobody can press Enter, so the wait is skipped instead of swallowing a
    // line of redirected input.
    if (!::isatty(STDIN_FILENO)) return;
    std::string line;
    std::getline(std::cin, line);
  };
  hooks.RunUntilEnd = [](bool untilEnter) {
    // The object must live as long as exec below: its destructor gives the signals back to their
    // earlier handlers.
    TTerminationSignals terminations([](int) { QCoreApplication::exit(0); });
    std::unique_ptr<QSocketNotifier> enter;
    if (untilEnter) {
      enter = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
      QObject::connect(enter.get(), &QSocketNotifier::activated, [&enter] {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        // Enter, or the end of the input
        if (n <= 0 || c == '\n') {
          // At the end of the input the descriptor stays readable, so an enabled notifier would
          // keep firing until the loop has ended.
          enter->setEnabled(false);
          QCoreApplication::exit(0);
        }
      });
    }
    QCoreApplication::exec();
  };
  return RunServiceCommandLine(args, hooks);
}

}  // namespace ulvek
