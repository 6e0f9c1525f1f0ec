#include "shell/ProgramBlock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "controls/ToolkitConnections.h"
#include "controls/UlvekDialog.h"
#include "controls/WindowUtils.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekLog.h"
#include "data/files/FileUtils.h"
#include "data/settings/CmdLine.h"
#include "data/settings/State.h"
#include "editors/RecordEditorEntry.h"
#include "hazard/ClassShorter.h"
#include "hazard/HazardChecks.h"
#include "hazard/VisualDataPrepare.h"
#include "modules/reportdata/BatchNumbers.h"
#include "modules/reportdata/FilePlaceholders.h"
#include "modules/templates/forms/TemplateEditorConnection.h"
#include "modules/transport/forms/ConsignmentProductsConnection.h"
#include "reports/engine/ReportEngineConnection.h"
#include "shell/RegisterFileTransfer.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/ReportFilterForm.h"
#include "reports/forms/WizardPreviewWindow.h"
#include "reports/print/WorkbookPrinter.h"
#include "reports/render/FontSubstitution.h"
#include "server/DataModule.h"
#include "server/DataModuleSeams.h"
#include "server/HTTPThread.h"
#include "server/ReportEngine.h"
#include "server/UpdateThread.h"
#include "shell/CompanyForm.h"
#include "shell/FileForm.h"
#include "shell/EditUserForm.h"
#include "shell/FileGridHost.h"
#include "shell/MainForm.h"
#include "shell/ProgramWindows.h"
#include "shell/SessionEnd.h"
#include "shell/ServiceMode.h"
#include "shell/SetupForm.h"
#include "shell/SingleInstance.h"
#include "shell/SplashForm.h"
#include "views/ChangeReactions.h"
#include "views/ListTextServices.h"
#include "views/ValueTexts.h"
#include "views/ViewExtraction.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"
#include "views/widgets/AdvFilter.h"
#include "views/widgets/CopyItemForm.h"
#include "views/widgets/TableViewForms.h"
#include "views/widgets/MultiForm.h"
#include "views/widgets/WaterHazardCalculator.h"
#include "webapi/server/HttpServer.h"
#include "webapi/service/ServiceRun.h"

namespace ulvek {

namespace {

// The switch list, as the console help writes it.
constexpr const char* kHelpLines[] = {
    "",
    "",
    "Ulvek 2.0",
    "",
    "/install /port [port] /v - spusti a nainstaluje program v html modu jako sluzbu (spustit jako spravce), "
    "default port 8080",
    "/uninstall - odstrani program ze seznamu sluzeb  (spustit jako spravce)",
    "/config - konfigurace html modu spustene sluzby  (spustit jako spravce)",
    "/verbose - rozsirene logovani",
    "/showlog - otevre adresar s logem",
    "/html - spusti program v html modu",
    "/port    [hodnota] - port html modu (/port 8092)",
    "/cachepath [cesta] - umisteni cache",
    "/temppath [cesta] - umisteni temp",
    "/inipath [cesta] - umisteni konfiguracniho souboru",
    "/inipath currentuser - umisteni konfiguracniho souboru podle profilu uzivatele",
    "/user [username] automaticky login uzivatele, ma vyznam spolecne s heslem",
    "/pass [password] automaticky login uzivatele, ma vyznam spolecne s jmenem",
    // the password need not stand on the command line, where other users can read it
    "/passfile [soubor] - heslo automatickeho loginu ze souboru citelneho jen vlastnikem "
    "(nebo z promenne prostredi ULVEK_PASS)",
};

// The mode switches in the order they are tested.
struct TModeSwitch {
  const char* Name;
  TStartMode Mode;
};
constexpr TModeSwitch kModeSwitches[] = {
    {"?", TStartMode::smHelp},
    {"help", TStartMode::smHelp},
    {"showlog", TStartMode::smShowLog},
    {"config", TStartMode::smConfig},
    {"service", TStartMode::smService},
    {"install", TStartMode::smService},
    {"uninstall", TStartMode::smService},
};

// How long the program waits for the main window to close after a
// termination signal before it leaves the event loop itself.
constexpr int kForcedEndMs = 5000;

bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void WriteStdout(const QString& text) {
  std::fputs(text.toUtf8().constData(), stdout);
  std::fflush(stdout);
}

void WriteStderr(const QString& text) {
  std::fputs((text + QChar('\n')).toUtf8().constData(), stderr);
  std::fflush(stderr);
}

void ShowMessageBox(const QString& text) { QMessageBox::information(nullptr, QStringLiteral("Ulvek"), text); }

// Opens a folder through the program's one safe opener, which opens only
// folders of the program's own; the log folder is one of them.
bool OpenLogFolderOnDesktop(const QString& folder) {
  if (!QFileInfo(folder).isDir()) return false;
  tState state;
  state.LogPath = folder.toStdString();
  tState* previous = AppState();
  SetAppState(&state);
  ConnectDesktopOpener();
  const bool handed = ExecuteFile({}, folder);
  SetAppState(previous);
  // the opener runs queued on the main thread
  QCoreApplication::processEvents();
  return handed;
}

// The data module's view of the splash window: the global SplashForm while it exists.
class TSplashSeam : public ISplashWindow {
 public:
  void SetInitText(const QString& text) override {
    if (SplashForm) SplashForm->SetInitText(text);
  }
  TMessageTargetPtr Target() override { return SplashForm ? SplashForm->Target() : nullptr; }
  void Hide() override {
    if (SplashForm) SplashForm->hide();
  }
};

}  // namespace

TStartMode SelectStartMode(const QStringList& args) {
  for (const TModeSwitch& s : kModeSwitches)
    if (FindCmdLineSwitch(args, QString::fromLatin1(s.Name))) return s.Mode;
  if (FirstParameterIsServiceCommand(args)) return TStartMode::smService;
  return TStartMode::smDesktop;
}

QString ConsoleHelpText() {
  QString text;
  for (const char* line : kHelpLines) text += QString::fromUtf8(line) + QChar('\n');
  return text;
}

bool HelpNeedsWindow(int fd, bool display) {
  if (!display) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return true;  // no standard output at all
  if (::isatty(fd)) return false;
  return !S_ISFIFO(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISSOCK(st.st_mode);
}

QString DefaultLogFolder() { return GetKnownFolder(kfTemp) + QStringLiteral("UlvekJson/log/"); }

QString DataFolderOf(const QStringList& args) {
  TCmdLineRecord record;
  ParseCmdLine(record, args);
  return !record.TempPathSwitch.isEmpty() ? record.TempPathSwitch
                                          : GetKnownFolder(kfTemp) + QStringLiteral("UlvekJson/");
}

QString ModeNotAvailableMessage(TStartMode mode) {
  switch (mode) {
    case TStartMode::smConfig:
      return QStringLiteral("Konfigurace služby (/config) potřebuje grafické prostředí.");
    case TStartMode::smService:
      return QStringLiteral("Příkazy služby (/service, /install, /uninstall) zpracuje příkazová řádka služby.");
    default: return {};
  }
}

int RunConsoleMode(TStartMode mode, const TModeHooks& hooks) {
  switch (mode) {
    case TStartMode::smHelp:
      if (hooks.Write) hooks.Write(ConsoleHelpText());
      break;
    case TStartMode::smShowLog: {
      const QString folder = DefaultLogFolder();
      if (!hooks.OpenFolder || !hooks.OpenFolder(folder))
        if (hooks.Message) hooks.Message(QStringLiteral("Složku s logem nelze otevřít: ") + folder);
      break;
    }
    case TStartMode::smConfig:
    case TStartMode::smService:
      if (hooks.Message) hooks.Message(ModeNotAvailableMessage(mode));
      break;
    case TStartMode::smDesktop: break;
  }
  return 0;
}

namespace {

class TMainWindowClose final : public IMainWindowClose {
 public:
  void RemoveCloseQuery() override {
    if (MainForm) MainForm->RemoveCloseQuery();
  }
};

class TChangeReactionsOnRegistry final : public IDataRegistryListener {
 public:
  void DataRegistryCreated(TAllData& all) override {
    ConnectChangeReactions(all, DataModuleReactionServices(), all.Owner);
  }
};

// the hazard-statement check asks its question through the message dialog
class TDialogHazardQuestion final : public IHazardQuestion {
 public:
  TDialogResult Ask(const QObject* form, int number, const RawUTF8& message) override {
    auto* owner = qobject_cast<QWidget*>(const_cast<QObject*>(form));
    return ShowTranslatedQuestion(number, {TFormatValue(message)}, {mrDialogYes, mrDialogNo}, owner);
  }
};

// The label form's question whether to take the next batch number.
class TDialogBatchQuestion final : public IBatchNumberQuestion {
 public:
  int AskNextBatch(const QObject* form, const QString& current, const QString& next) override {
    auto* owner = qobject_cast<QWidget*>(const_cast<QObject*>(form));
    return ShowTranslatedQuestion(kNextBatchQuestion, {TFormatValue(current), TFormatValue(next)},
                                  {mrDialogYes, mrDialogYesToAll, mrDialogNo}, owner);
  }
};

// The table views ask for the picker list again in another language.
class TPickerListRefill final : public IPickerLists {
 public:
  void FillPickerList(const RawUTF8& language) override { RefillPickerList(language); }
};

// the main window starts and stops the data module's web server
class TDataModuleWebServerControl final : public IWebServerControl {
 public:
  void StopWebServer() override {
    if (ILocalWebServer* web = DataModul ? DataModul->WebServer() : nullptr) web->Stop();
    if (DataModul) DataModul->WebServerStarted = false;
  }
  bool StartWebServer() override {
    ILocalWebServer* web = DataModul ? DataModul->WebServer() : nullptr;
    if (!web) return false;
    const bool running = web->Start();
    DataModul->WebServerStarted = running;
    return running;
  }
};

// the help topic of the main window's current help context
class TDataModuleHelpViewer final : public IHelpViewer {
 public:
  void ShowHelp(TMainForm* form) override {
    bool callHelp = false;
    if (DataModul && form) DataModul->ShowHelp(2, form->HelpContext, callHelp);
  }
};

}  // namespace

void StartReportFonts() {
  for (const QString& file : RegisterReportFonts().Missing)
    std::fprintf(stderr, "report font missing: %s\n", qPrintable(file));
}

void LogMissingReportFonts() {
  // the log is set up by the data start-up, after the fonts were registered
  for (const QString& file : RegisterReportFonts().Missing)
    TUlvekLog::Family().Add(sllWarning, "report font missing: " + file.toStdString());
}

void ConnectSplashSeam() { TSeam<ISplashWindow>::Connect(std::make_shared<TSplashSeam>()); }

namespace {
// The rights of the lists, asked of the logged-in user quietly.
class TListEditRights final : public IListEditRights {
 public:
  bool CanEditList(LoadData list) override { return ulvek::CanEditList(list); }
};
}  // namespace

void ConnectShellSeams() {
  TSeam<IMainWindowClose>::Connect(std::make_shared<TMainWindowClose>());
  TSeam<IDataRegistryListener>::Connect(std::make_shared<TChangeReactionsOnRegistry>());
  TSeam<IRequestErrors>::Connect(std::make_shared<TDataModuleRequestErrors>());
  TSeam<ITableDefinitions>::Connect(std::make_shared<TDataModuleTableDefinitions>());
  TSeam<IInfoTableResync>::Connect(std::make_shared<TDataModuleInfoResync>());
  TSeam<IHazardQuestion>::Connect(std::make_shared<TDialogHazardQuestion>());
  TSeam<IPickerLists>::Connect(std::make_shared<TPickerListRefill>());
  TSeam<IWebServerControl>::Connect(std::make_shared<TDataModuleWebServerControl>());
  TSeam<IHelpViewer>::Connect(std::make_shared<TDataModuleHelpViewer>());
  // the toolkit's own edits (input dialog, question dialogs) are set up as every form's
  TSeam<IEditSetup>::Connect(std::make_shared<TStaticEditSetup>());
  ConnectWebServer();
  // the texts of item columns and stored values, for grids, reports, exports and the web routes
  ConnectItemTexts();
  // a pick opens a list editable when the user holds the right to edit it
  TSeam<IListEditRights>::Connect(std::make_shared<TListEditRights>());
  // previews for the exports of the toolkit and the central-server services
  ConnectReportEngine();
  // the lists of the form lists (picks and the like) open in the table-view window
  ConnectTableViewForms();
  // the editors those lists open: the record editor for every table without its own
  ConnectRecordEditors();
  // the text-template editor of the template lists
  ConnectTemplateEditor();
  // the user editor: the main window's own-record item and the user list's editor
  ConnectUserEditor();
  // the water-hazard calculator of the list of water-hazard classes
  ConnectWaterHazardCalculator();
  // the bulk operations of the lists' multiple-operations menu
  ConnectMultiForm();
  // the company editor of the company list
  ConnectCompanyEditor();
  // the register-file editor, its copy and the merge of the register-file list
  ConnectRegisterFileEditors();
  // the copy of a row under a new name, for every other list
  ConnectCopyItemForm();
  // the sort, view and filter dialog: for the table views, and as the editor of views and saved filters
  ConnectFilterDialogs();
  // a file tile opens the register file's window
  ConnectFileGridOpener();
  // the windows the ribbon and the tiles open
  RegisterProgramWindows();
  // the settings screen of the main window
  ConnectSetupWindow();
  ConnectRegisterFileTransfer();
  // the products of consignment lines, for the record editor's consignment lines
  ConnectConsignmentProducts();
  // the classification wizard's previews of its protocol and data sheets
  ConnectWizardPreviews();
}

void ConnectProgramSeams() {
  ConnectToolkit();
  ConnectSplashSeam();
  ConnectShellSeams();
  // the printer of the reports' direct export
  RegisterWorkbookPrinter();
  // the "#file#" cells of report workbooks, the export buttons of the forms
  // and the label form's batch question
  ConnectFilePlaceholders();
  ConnectExporterFactory();
  ConnectFileGridReports();
  TSeam<IBatchNumberQuestion>::Connect(std::make_shared<TDialogBatchQuestion>());
  // Seams whose other side is not built yet and that nothing else in the
  // program names so far: named here, so that the registry lists them (as not
  // connected) from the start.
  (void)TSeam<IReportSymbolSwitches>::Connected();
}

int RunDesktop(const QStringList& args, const TDesktopOptions& options) {
  const auto message = options.ShowMessage ? options.ShowMessage : ShowMessageBox;
  ConnectProgramSeams();
  // the report fonts, before the web server's threads can draw a page
  StartReportFonts();

  // 1. not beside the service
  if (options.ServiceCheck && IsServiceRunning(options.ServiceProbe ? *options.ServiceProbe : SystemServiceProbe())) {
    message(ServiceRunningMessage());
    return 0;
  }

  // 2. one copy per user and data folder
  std::unique_ptr<TSingleInstance> instance;
  if (options.SingleInstance) {
    const QString folder = options.InstanceFolder.isEmpty() ? InstanceFolder() : options.InstanceFolder;
    instance = std::make_unique<TSingleInstance>(InstanceName(DataFolderOf(args)), folder);
    instance->OnRequest = [] {
      if (!MainForm) return false;
      // the other copy is answered first: from the tray the restore asks the
      // user a question, and that copy would give up waiting for it
      QMetaObject::invokeMethod(
          MainForm, [] { if (MainForm) MainForm->EnsureRestored(); }, Qt::QueuedConnection);
      return true;
    };
    switch (instance->Claim(options.InstanceAnswerMs)) {
      case TSingleInstance::siFirst: break;
      case TSingleInstance::siHandedOver: return 0;
      case TSingleInstance::siNoAnswer: message(InstanceNoAnswerMessage()); return 0;
    }
  }

  // the end of the session: the cache is saved by the orderly shutdown below,
  // when saving is on (a save switched off for cause stays off)
  TDataModul* running = nullptr;
  QPointer<TMainForm> form;
  bool endRequested = false;
  QTimer forcedEnd;
  forcedEnd.setSingleShot(true);
  QObject::connect(&forcedEnd, &QTimer::timeout, [] { QCoreApplication::exit(0); });
  auto endSession = [&](bool again) {
    endRequested = true;
    if (auto updater = running ? running->UpdThread() : nullptr) updater->Closing = true;
    if (again || !form) {
      QCoreApplication::exit(0);
      return;
    }
    // the main window closes without asking, keeping what is open; if it
    // does not, the event loop is left anyway
    if (PostMessageTo(form->Target(), WM_FORCE_CLOSE, {}, 0)) forcedEnd.start(kForcedEndMs);
    else QCoreApplication::exit(0);
  };
  std::unique_ptr<TTerminationSignals> terminations;
  if (options.HandleSignals)
    terminations =
        std::make_unique<TTerminationSignals>([&](int) { endSession(terminations && terminations->Count() > 1); });

  // 3. the splash
  SplashForm = new TSplashForm();
  SplashForm->show();
  SplashForm->repaint();
  QCoreApplication::processEvents();
  SplashForm->Step();
  if (options.SplashShown) options.SplashShown(*SplashForm);

  // (the application's title "Ulvek" is the main window's own: set as the
  // application's display name, Qt would append it to every window title)

  TDataModul module(args);
  try {
    // 6. the data start-up
    running = &module;
    module.DataModuleCreate();
    LogMissingReportFonts();
    if (!endRequested) {
      // 7. the main window
      form = new TMainForm();
      MainForm = form;
      TSeam<IScreenSource>::Connect(form->ScreenSource());
    }
    // 8. the splash goes, once its caption animation has played
    if (SplashForm && !endRequested) SplashForm->FinishAnimation();
    delete SplashForm;
    SplashForm = nullptr;
    if (form && !endRequested) {
      // 9. shown, unless AfterCreate keeps it in the tray
      form->show();
      form->AfterCreate();
      if (instance) instance->AnswerWaiting();
      if (options.MainFormReady) options.MainFormReady(*form, module);
      // 10. the event loop
      if (!endRequested) QApplication::exec();
    }
  } catch (const std::exception& e) {
    WriteStderr(QStringLiteral("ulvek: ") + QString::fromUtf8(e.what()));
  }
  delete SplashForm;
  SplashForm = nullptr;
  // the main window, then the data module (which saves the cache)
  delete form.data();
  MainForm = nullptr;
  module.DataModuleDestroy();
  running = nullptr;
  // 11. the lock goes with the instance guard
  instance.reset();
  return 0;
}

int RunProgram(int argc, char** argv, const QString& version) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  QCoreApplication::setApplicationName(QStringLiteral("ulvek"));
  QCoreApplication::setApplicationVersion(version);
  const TStartMode mode = SelectStartMode(args);
  TModeHooks hooks;
  hooks.Write = WriteStdout;
  hooks.Message = WriteStderr;
  switch (mode) {
    case TStartMode::smHelp: {
      RunConsoleMode(mode, hooks);
      if (!HelpNeedsWindow(STDOUT_FILENO, HasDisplay())) return 0;
      // started without a console: nobody would see the text
      QApplication app(argc, argv);
      QMessageBox box(QMessageBox::Information, QStringLiteral("Ulvek"), ConsoleHelpText().trimmed());
      box.setStyleSheet(QStringLiteral("QLabel { font-family: monospace; }"));
      box.exec();
      return 0;
    }
    case TStartMode::smShowLog:
    case TStartMode::smConfig: {
      if (!HasDisplay()) return RunConsoleMode(mode, hooks);
      QApplication app(argc, argv);
      if (mode == TStartMode::smConfig) return RunConfigMode(args);
      hooks.OpenFolder = OpenLogFolderOnDesktop;
      // a window mode tells the user in a window as well
      if (mode == TStartMode::smConfig)
        hooks.Message = [](const QString& text) {
          WriteStderr(text);
          ShowMessageBox(text);
        };
      return RunConsoleMode(mode, hooks);
    }
    case TStartMode::smService: {
      // the service paints report pages but shows no window
      if (CommandRunsService(ParseServiceCommand(args.value(0)))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        StartReportFonts();
        return RunServiceMode(args);
      }
      QCoreApplication app(argc, argv);
      return RunServiceMode(args);
    }
    case TStartMode::smDesktop: break;
  }
  QApplication app(argc, argv);
  return RunDesktop(args);
}

}  // namespace ulvek
