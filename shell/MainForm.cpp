/*
 * Builds the main window, with the ribbon on top, the home, settings and data screens in the
 * middle and a status bar below, and runs it until it closes. The constructor creates the
 * controls; FormCreate then connects the update thread, the application-wide event filter, the
 * screen manager metro_ and the idle timer. Reports of background work come in as window messages
 * through HandleMessage and end as status texts or as notifications to the data sets. metro_ knows
 * the current screen, and keys, tiles and closing branch on it. closing_ is the shared flag that
 * lets a close pass without a question and silences late messages.
 */
#include "shell/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSessionManager>
#include <QTextDocument>
#include <QUrl>
#include <cmath>
#include <nlohmann/json.hpp>

#include "controls/AlignLayout.h"
#include "controls/ButtonedEdit.h"
#include "controls/Colors.h"
#include "controls/HtmlLabel.h"
#include "controls/HtmlViewer.h"
#include "controls/Themes.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ErrorKinds.h"
#include "data/base/SeamLog.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/VTFormList.h"
#include "data/text/JsonDepth.h"
#include "platform/Rounding.h"
#include "platform/Seams.h"
#include "server/DataModule.h"
#include "server/LanguageLists.h"
#include "server/ServerRequests.h"
#include "server/UpdateThread.h"
#include "shell/FileGridHost.h"
#include "shell/HomePages.h"
#include "shell/MetroClass.h"
#include "shell/ShellDialogs.h"
#include "views/RegisterFileState.h"

namespace ulvek {

// Set at the very start of the constructor, before a control exists, so code reached from there
// finds a form that is still being built. The destructor clears it only if it still points to the
// form being destroyed.
TMainForm* MainForm = nullptr;

namespace {

// 1,000,000 ms, about 16 minutes 40 seconds. FormActivate passes it to the update thread and
// syncPoll_ applies the same limit to its own waiting.
constexpr int kFirstSyncTimeoutMs = 1000000;
constexpr int kEscapeRepeatMs = 200;
// Counted in ticks of quitTimer_, which come once a second. The test is "greater than", so the
// 11th tick ends the program, about 11 seconds after the close was accepted.
constexpr int kQuitTicks = 10;

// Takes the length from the view, so the bytes need no terminating zero; they are read as UTF-8.
QString FormQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Returns a copy, with default colours while there is no application state, so callers need no
// null test of their own.
TUlvekColors StateTheme() {
  tState* s = AppState();
  return s ? s->GetActiveColors() : TUlvekColors{};
}

// The tag is stored as the dynamic property "Tag", on which MetroButtonClick chooses the action.
// Creating a tile connects no click; BuildControls does that for the tiles that use
// MetroButtonClick.
TUlvekHTMLPanel* Tile(QWidget* parent, const char* name, const QString& caption, int tag, int height) {
  auto* tile = MakeAligned<TUlvekHTMLPanel>(parent, name, TAlign::alTop, height);
  tile->SetTyp(TLabelPanelTyp::lptHTML);
  tile->SetCaption(caption);
  tile->setProperty("Tag", tag);
  SetAlignMargins(tile, QMargins(6, 6, 6, 0));
  return tile;
}

}  // namespace

namespace {

// Shares ownership of the atomic screen number instead of pointing to the form or to metro_. A
// holder can therefore go on reading it after both are gone, and from another thread.
class TScreenCellSource final : public IScreenSource {
 public:
  explicit TScreenCellSource(std::shared_ptr<std::atomic<int>> cell) : cell_(std::move(cell)) {}
  int CurrentScreen() override { return cell_ ? cell_->load() : -1; }

 private:
  std::shared_ptr<std::atomic<int>> cell_;
};

}  // namespace

// The cell is taken at the moment of the call. A source fetched before FormCreate has made metro_
// holds no cell and keeps answering -1, so it has to be fetched anew later.
std::shared_ptr<IScreenSource> TMainForm::ScreenSource() const {
  return std::make_shared<TScreenCellSource>(metro_ ? metro_->ScreenCell() : nullptr);
}

void IFileGridOpener::TNull::OpenFileGrid(TMainForm*, int64_t) { LogSeamNotConnected(kSeamName, sllWarning); }

void IWebServerControl::TNull::StopWebServer() { LogSeamNotConnected(kSeamName); }

// The false matters to the web tile: MetroButtonClick then shows the Err_admin_http error and does
// not switch to scTray.
bool IWebServerControl::TNull::StartWebServer() {
  LogSeamNotConnected(kSeamName, sllWarning);
  return false;
}

void IHelpViewer::TNull::ShowHelp(TMainForm*) { LogSeamNotConnected(kSeamName, sllWarning); }

// Printable characters typed while AppBusy is set collect here, appended by eventFilter. The
// result is a reference to one static string, so whoever uses the text can also empty it.
QString& TypeAheadText() {
  static QString text;
  return text;
}

TMainForm::TMainForm(QWidget* parent) : TUlvekAppForm(parent, " ") {
  MainForm = this;
  clock_.start();
  setObjectName(QStringLiteral("MainForm"));
  SetDialogMainWindow(this);
  // The target has to exist before FormCreate, which hands it to the update thread. The handler
  // captures this, so the destructor withdraws the target from the thread and from the global
  // setting.
  target_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) { return HandleMessage(m); });
  SetMainWindowTarget(target_);
  // An exception is logged and asks the application to terminate, but does not leave the
  // constructor: Loaded and MainFormTranslate below still run.
  try {
    BuildControls();
    ConnectUserHandlers();
    FormCreate();
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllError, std::string("MainForm.FormCreate: ") + e.what());
    if (DataModul) DataModul->TerminateApplication();
  }
  Loaded();
  // the window's own captions over those the translation of its controls gave
  MainFormTranslate();
  // the help caption button: the about box on the home screen, the help topic elsewhere
  if (TUlvekQuickButton* help = HelpButton()) help->OnClick = [this, help] { MainFormHelpClick(help); };
}

// Stops the timers first, so that no tick reaches a half-destroyed form. The thread's window and
// the global target are cleared only if they are still this form's, which leaves a registration
// made by someone else alone. metro_ is deleted while the child controls still exist, since Qt
// deletes those later, in the base class destructor.
TMainForm::~TMainForm() {
  syncPoll_.stop();
  idleTimer_.stop();
  quitTimer_.stop();
  if (appHooks_ && qApp) qApp->removeEventFilter(this);
  if (DataModul && DataModul->UpdThread() && DataModul->UpdThread()->GetWindow() == target_)
    DataModul->UpdThread()->SetWindow({});
  if (MainWindowTarget() == target_) SetMainWindowTarget({});
  delete metro_;
  metro_ = nullptr;
  SetDialogMainWindow(nullptr);
  if (MainForm == this) MainForm = nullptr;
}

// Creates the controls, menus and timers but starts no timer: FormCreate starts idleTimer_,
// FormActivate syncPoll_ and FormCloseQuery quitTimer_. The other methods use most of these
// pointers without a null test, so this has to run first.
void TMainForm::BuildControls() {
  resize(964, 853);
  setMinimumSize(660, 720);
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);

  PanelTop = MakeAligned<TLabelPanel>(this, "PanelTop", TAlign::alTop, 45);
  btnsetup = MakeAligned<TUlvekSVGButton>(PanelTop, "btnsetup", TAlign::alLeft, 45);
  btnsetup->SetImageName(QStringLiteral("setup"));
  btnsetup->OnClick = [this] { btnsetupClick(); };
  LoginButton = MakeAligned<TUlvekSVGButton>(PanelTop, "LoginButton", TAlign::alRight, 200);
  LoginButton->DropDownButton = true;

  UlvekPanel = MakeAligned<TUlvekPanel>(this, "UlvekPanel", TAlign::alTop, 144);
  Panel1 = MakeAligned<TLabelPanel>(UlvekPanel, "Panel1", TAlign::alLeft, 150);
  btn_filemain = MakeAligned<TUlvekSVGButton>(Panel1, "btn_filemain", TAlign::alClient);
  btn_filemain->SetCaption(QStringLiteral("Vyberte soubor"));
  btn_filemain->SetImageName(QStringLiteral("folder"));
  // its picture above its caption, as on the module buttons
  btn_filemain->Layout = TButtonLayout::blGlyphTop;
  pnl_main = MakeAligned<TLabelPanel>(UlvekPanel, "pnl_main", TAlign::alClient);
  pnl_main->SetCaption(QStringLiteral("Reporty a moduly"));
  // Each row pairs an object name with the address of the member that receives the button. A new
  // module needs a member and a row here; the loop then creates it and adds it to ModuleButtons,
  // from which FormCreate sets the margins.
  const std::pair<const char*, TUlvekSVGButton**> modules[] = {{"btn_reportother", &btn_reportother},
                                                               {"btn_repuser", &btn_repuser},
                                                               {"btn_ches", &btn_ches},
                                                               {"btn_repacc", &btn_repacc},
                                                               {"btn_risk", &btn_risk},
                                                               {"btn_label", &btn_label},
                                                               {"btn_svhc", &btn_svhc},
                                                               {"btn_cmr", &btn_cmr}};
  for (const auto& [name, slot] : modules) {
    *slot = MakeAligned<TUlvekSVGButton>(pnl_main, name, TAlign::alLeft, 90);
    (*slot)->Layout = TButtonLayout::blGlyphTop;
    ModuleButtons.push_back(*slot);
  }

  Status = MakeAligned<TUlvekStatusBar>(this, "StatusBar", TAlign::alBottom, 25);

  // the home screen
  PanelMain = MakeAligned<TLabelPanel>(this, "PanelMain");
  PanelMainTop = MakeAligned<TLabelPanel>(PanelMain, "PanelMainTop", TAlign::alTop, 30);
  lbl_news = MakeAligned<TLabelPanel>(PanelMainTop, "lbl_news", TAlign::alClient);
  lbl_news->SetCaption(QStringLiteral("Novinky"));
  lbl_recent = MakeAligned<TLabelPanel>(PanelMainTop, "lbl_recent", TAlign::alRight, 250);
  lbl_recent->SetCaption(QStringLiteral("Poslední soubory"));
  PanelMainBottom = MakeAligned<TLabelPanel>(PanelMain, "PanelMainBottom", TAlign::alBottom, 10);
  PanelLeft = MakeAligned<TLabelPanel>(PanelMain, "PanelLeft", TAlign::alLeft, 150);
  mtr_help = Tile(PanelLeft, "mtr_help", QStringLiteral("Nápověda"), 1, 90);
  mtr_web = Tile(PanelLeft, "mtr_web", QStringLiteral("Web"), 2, 90);
  mtr_outputdir = Tile(PanelLeft, "mtr_outputdir", QStringLiteral("Výstupy"), 0, 90);
  PanelMainMiddle1 = MakeAligned<TLabelPanel>(PanelMain, "PanelMainMiddle1", TAlign::alLeft, 170);
  mtr_doctemplate = Tile(PanelMainMiddle1, "mtr_doctemplate", QStringLiteral("Šablony"), 3, 90);
  mtr_legislativa = Tile(PanelMainMiddle1, "mtr_legislativa", QStringLiteral("Legislativa"), 4, 90);
  mtr_msdsmain = Tile(PanelMainMiddle1, "mtr_msdsmain", QStringLiteral("Bezpečnostní listy"), 5, 90);
  mtr_eccs = Tile(PanelMainMiddle1, "mtr_eccs", QStringLiteral("Látky"), 6, 90);
  versionlabel = MakeAligned<THtmlLabel>(PanelMainMiddle1, "versionlabel", TAlign::alBottom, 60);
  // Starts hidden. DownloadNotification has metro_ refresh the label once the text of the newest
  // version has arrived.
  versionlabel->setVisible(false);
  connect(versionlabel, &THtmlLabel::LinkClicked, this, [this](const QString&) { versionLinkClick(); });
  PanelRight = MakeAligned<TLabelPanel>(PanelMain, "PanelRight", TAlign::alRight, 250);
  PanelMainFiles = MakeAligned<TLabelPanel>(PanelRight, "PanelMainFiles", TAlign::alClient);
  // The lambda copies the tile pointer, because the loop variable is gone by the time of the
  // click. One handler serves all of these tiles and tells them apart by tag.
  for (TUlvekHTMLPanel* tile : {mtr_help, mtr_web, mtr_outputdir})
    tile->OnClick = [this, tile] { MetroButtonClick(tile); };
  // Six tiles, mtr_file0 to mtr_file5, hidden at first and all with tag 100. What distinguishes
  // them on a click is the property "FileId", which has to be set before a tile is shown.
  for (int i = 0; i < 6; ++i) {
    const QByteArray name = "mtr_file" + QByteArray::number(i);
    mtr_file[static_cast<size_t>(i)] = Tile(PanelMainFiles, name.constData(), QString(), 100, 60);
    TUlvekHTMLPanel* tile = mtr_file[static_cast<size_t>(i)];
    tile->setVisible(false);
    tile->OnClick = [this, tile] { MetroButtonClick(tile); };
  }
  PanelMainMiddle2 = MakeAligned<TLabelPanel>(PanelMain, "PanelMainMiddle2", TAlign::alClient);
  mtr_news = MakeAligned<THtmlViewer>(PanelMainMiddle2, "mtr_news", TAlign::alTop, 300);
  lbl_chat = MakeAligned<TLabelPanel>(PanelMainMiddle2, "lbl_chat", TAlign::alTop, 24);
  lbl_chat->SetCaption(QStringLiteral("Chat"));
  edt_chat = MakeAligned<TUlvekEdit>(PanelMainMiddle2, "edt_chat", TAlign::alBottom, 26);
  mtr_chat = MakeAligned<THtmlViewer>(PanelMainMiddle2, "mtr_chat", TAlign::alClient);

  // the settings screen's host and the data screen
  PanelSetup = MakeAligned<TLabelPanel>(this, "PanelSetup");
  PanelSetup->setVisible(false);
  PanelData = MakeAligned<TLabelPanel>(this, "PanelData");
  PanelData->setVisible(false);
  TabSetData = MakeAligned<TUlvekTabSet>(PanelData, "TabSet", TAlign::alTop, 30);
  TabSetData->ShowCloseButton = true;
  PanelGridTop = MakeAligned<TLabelPanel>(PanelData, "PanelGridTop", TAlign::alTop, 34);
  btn_filtersetting = MakeAligned<TUlvekSVGButton>(PanelGridTop, "btn_filtersetting", TAlign::alLeft, 34);
  btn_filtersetting->SetImageName(QStringLiteral("filterdark"));
  btn_aou = MakeAligned<TUlvekSVGButton>(PanelGridTop, "btn_aou", TAlign::alLeft, 90);
  btn_aou->SetCaption(QStringLiteral("Provoz"));
  btn_view = MakeAligned<TUlvekSVGButton>(PanelGridTop, "btn_view", TAlign::alLeft, 90);
  edt_search = MakeAligned<TUlvekEdit>(PanelGridTop, "edt_search", TAlign::alClient);
  // its right button chooses the searched columns of the active file
  edt_search->SetEditType(TEditControlType::AESearch);

  // menus
  menupopup = new QMenu(this);
  menupopup->setObjectName(QStringLiteral("menupopup"));
  loginpopup = new QMenu(this);
  loginpopup->setObjectName(QStringLiteral("loginpopup"));
  // A null caption makes a separator. It gets an object name too, so it can be found like the
  // other entries.
  const std::pair<const char*, const char*> loginItems[] = {{"popup_userlogin", "Prihlasit Uzivatele"},
                                                            {"popup_userloginldap", "Prihlasit jako"},
                                                            {"popup_userlogout", "Odhlasit Uzivatele"},
                                                            {"popup_login_delimeter", nullptr},
                                                            {"popup_useredit", "Upravit uzivatele"}};
  for (const auto& [name, caption] : loginItems) {
    QAction* a = caption ? loginpopup->addAction(QString::fromUtf8(caption)) : loginpopup->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
  }
  lngPopup = new QMenu(this);
  lngPopup->setObjectName(QStringLiteral("lngPopup"));
  filterpopup = new QMenu(this);
  filterpopup->setObjectName(QStringLiteral("filterpopup"));
  filterpopup->addAction(QStringLiteral("Filtrovat"))->setObjectName(QStringLiteral("btn_filter2"));
  filterpopup->addAction(QStringLiteral("Setridit"))->setObjectName(QStringLiteral("btn_sort"));
  btn_filtersetting->DropDownMenu = filterpopup;
  LoginButton->DropDownMenu = loginpopup;
  quitTimer_.setInterval(1000);
  connect(&quitTimer_, &QTimer::timeout, this, [this] { QuitTimerTimer(); });
  idleTimer_.setInterval(100);
  connect(&idleTimer_, &QTimer::timeout, this, [this] { AppIdle(); });
  syncPoll_.setInterval(100);
  // Waits without blocking the window for the synchronisation that FormActivate started. The wait
  // ends when there is no thread, when the thread has terminated, when the time is up, or when the
  // thread is neither busy nor holding a request. The request state is tested as well because a
  // request not yet picked up would otherwise look like a finished one.
  connect(&syncPoll_, &QTimer::timeout, this, [this] {
    auto thread = DataModul ? DataModul->UpdThread() : nullptr;
    const bool timedOut = clock_.elapsed() - syncStarted_ >= kFirstSyncTimeoutMs;
    if (thread && !thread->Terminated() && !timedOut && (thread->IsBusy() || thread->GetRequestState() == rsRequest))
      return;
    // Stopped before the answer is handled, so FirstSyncAnswered runs once even if it takes longer
    // than one interval.
    syncPoll_.stop();
    FirstSyncAnswered();
  });
}

// Needs the controls of BuildControls and the target of the constructor. metro_ is created late in
// here, which is why methods that can be reached earlier test it for null.
void TMainForm::FormCreate() {
  // 2. the status bar: nine panels, 1 to 6 and 8 growing with their text
  Status->SetupPanels({24, 20, 20, 20, 20, 20, 20, 100, 20}, {false, true, true, true, true, true, true, false, true},
                      true);
  // Has to follow SetupPanels: the glyph goes into panel 0, and ShowStatusGlyph returns without
  // effect when that panel does not exist.
  ShowStatusGlyph(kGlyphBusy);
  // 3.
  quitCounter_ = 0;
  // Makes the next FormActivate do the start-up work; later activations only lay the window out
  // again.
  firstActivation_ = true;
  closing_ = false;
  languageChange_ = false;
  // 5.
  lastEscape_ = clock_.elapsed() - kEscapeRepeatMs;
  // 8. the status callback and the update thread's window
  StatusCallback = [this](const TThreadProgressInfo& info) { UpdateThreadStatus(info); };
  if (DataModul && DataModul->UpdThread()) DataModul->UpdThread()->SetWindow(target_);
  // 9.
  if (TAllData* all = GetAllData()) all->LoadColumns();
  // 10. the actions of the ribbon and the tiles
  InitControls();
  // 12. ribbon spacing
  SetAlignMargins(btn_filemain, QMargins(8, 0, 8, 1));
  for (TUlvekSVGButton* b : ModuleButtons) SetAlignMargins(b, QMargins(3, 3, 3, 0));
  // 13.
  if (tState* s = AppState()) LoginButton->SetCaption(FormQ(s->GetActiveUser().UserName));
  UpdateCaption();
  // 15. application hooks: keys and typed characters
  qApp->installEventFilter(this);
  // Remembers that the filter is installed, so it is removed once, either by an accepted close or
  // by the destructor.
  appHooks_ = true;
  // the end of the desktop session saves the cache as a shutdown does
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { SessionEnding(); });
  // 17. the screen manager; other code reads its screen (ScreenSource)
  metro_ = new TMetroClass(this);
  // 19.
  if (tState* s = AppState(); !s || !s->GetActiveUser().Active) LogofUI();
  // 20.
  idleTimer_.start();
  ArrangeControls();
}

// Decides how the program starts in HTML mode, chosen by the setting or by the command line. With
// a running web server the window goes to scTray; without one there is nothing to serve and the
// program closes. metro_ is used untested here, so FormCreate must have succeeded.
void TMainForm::AfterCreate() {
  const bool html = DataModul && (DataModul->AppSetting.Http || DataModul->CmdLine.HtmlSwitch);
  // without HTML mode the window is an ordinary top-level window with its task-bar entry
  if (html && DataModul->WebServer() && DataModul->WebServer()->Running()) {
    metro_->ShowScreen(scTray);
  } else if (html) {
    // Set before the message is posted, so that FormCloseQuery asks nothing and an EnsureRestored
    // arriving in between does not bring the window up.
    closing_ = true;
    PostForceClose(true);
  }
  // Connects the window also when the thread did not exist yet during FormCreate.
  if (DataModul && DataModul->UpdThread()) DataModul->UpdThread()->SetWindow(target_);
}

// Gives -1 while there is no screen manager, so callers can compare the result without testing
// metro_.
int TMainForm::Screen() const { return metro_ ? metro_->Screen() : -1; }

TLabelPanel* TMainForm::StatusPanel(int index) const { return Status ? Status->ListItem(index) : nullptr; }

// --- messages ---

int64_t TMainForm::HandleMessage(const TWindowMessage& m) {
  // Every message of target_ passes through here. The notifications answer 1, the commands and
  // unknown messages 0.
  switch (m.Msg) {
    case WM_INFO_NOTIFICATION: return InfoNotification(m);
    case WM_UPDATE_NOTIFICATION: return UpdateThreadNotification(m);
    case WM_DOWNLOAD_NOTIFICATION: return DownloadNotification(m);
    case WM_ENSURE_RESTORED: return EnsureRestored();
    // LParam 1 means a forced close, which gives up saving the cache; any other value is an
    // ordinary close without the question.
    case WM_FORCE_CLOSE: return ForceClose(m.LParam == 1);
    case WM_LOG_OFF_UI: return LogofUI();
    case WM_TRANSLATE_FROM_SETUP: return TranslateFromSetup();
    default: return 0;
  }
}

// Hands the report to StatusCallback, which FormCreate sets to UpdateThreadStatus. An exception
// from it stops here, because a failed status display must not break the handling of messages.
int64_t TMainForm::InfoNotification(const TWindowMessage& m) {
  TThreadProgressInfo info;
  DecodeProgressMessage(m, info);
  try {
    if (StatusCallback) StatusCallback(info);
  } catch (const std::exception&) {
  }
  return 1;
}

// Writes the same content twice: as HTML for the panel and as plain text in statusPlain_, because
// the width cannot be measured on text with markup. The added text is escaped, so a file name with
// "<" or "&" shows as it is.
void TMainForm::ShowStatusGlyph(char16_t glyph, const QString& text) {
  TLabelPanel* panel = StatusPanel(0);
  if (!panel) return;
  const QString g(QChar(static_cast<char16_t>(glyph)));
  QString html = FormatGlyphHTML(g, StateTheme().FontHeader, QStringLiteral("12"));
  statusPlain_ = g;
  if (!text.isEmpty()) {
    html += text.toHtmlEscaped();
    statusPlain_ += text;
  }
  panel->SetTyp(TLabelPanelTyp::lptHTML);
  panel->SetCaption(html);
  // 26 pixels are added to the measured text: glyph and text of 94 pixels give a panel of 120.
  // Realign afterwards moves the neighbouring panels to fit.
  const int width = statusPlain_.isEmpty() ? 20 : 26 + QFontMetrics(font()).horizontalAdvance(statusPlain_);
  panel->resize(width, panel->height());
  Realign(Status);
}

// Turns one progress report into glyph, text and progress bar. Kind 0 is busy, 1 updating a file,
// 2 finished, 3 initialising, 4 an error and 5 no connection. Nothing is done in scTray, where the
// window's status bar is not in use.
void TMainForm::UpdateThreadStatus(const TThreadProgressInfo& info) {
  try {
    if (!metro_ || metro_->Screen() == scTray) return;
    TLabelPanel* progress = StatusPanel(ProgressPanel);
    if (progress) {
      // Every report first makes the panel a progress bar. Kinds 1, 2, 3 and 5 turn it back to
      // HTML below, so the bar remains for 0, 4 and kinds not listed.
      progress->SetTyp(TLabelPanelTyp::lptProgress);
      if (progress->Progress()) progress->Progress()->SetPosition(info.Percent);
    }
    // Only a starting value: the switch below replaces the glyph for kinds 0 to 5, so it stays
    // just for other kinds.
    if (CheckServerAvailable(this, true)) ShowStatusGlyph(kGlyphConnected);
    // Default texts by position: index 0 serves kind 1, index 1 kind 3 and index 2 kind 5. A
    // stored translation has to keep this order.
    QStringList texts = {QStringLiteral("Aktualizuji soubor"), QStringLiteral("Inicializuji program soubor"),
                         QStringLiteral("Chyba připojení")};
    if (info.Kind == 1 || info.Kind == 3 || info.Kind == 5) {
      // The first report that needs a text translates the whole form; Translated keeps later ones
      // from doing it again.
      if (!Translated) {
        TranslateForm();
        MainFormTranslate();
        Translated = true;
      }
      if (progress) progress->SetTyp(TLabelPanelTyp::lptHTML);
      const QString stored = TranslatorValue("statusbar", "v");
      if (!stored.isEmpty()) {
        // A value that does not read as an array leaves the defaults in place. In an array, an
        // entry that is not a string becomes an empty text so that the following ones keep their
        // positions, and a short list is padded: ["A","B"] gives "A", "B" and "". The access to
        // texts[2] is therefore always in range.
        const auto doc = ParseJson<nlohmann::ordered_json>(stored.toStdString(), nullptr, false);
        if (doc.is_array()) {
          QStringList read;
          for (const auto& v : doc) read << (v.is_string() ? FormQ(v.get<std::string>()) : QString());
          if (read.isEmpty()) read = {QStringLiteral("     "), QStringLiteral("     "), QStringLiteral("     ")};
          while (read.size() < 3) read << QString();
          texts = read;
        }
      }
    }
    const QString first = FormQ(info.Text), second = FormQ(info.Caption);
    switch (info.Kind) {
      case 0: ShowStatusGlyph(kGlyphBusy); break;
      case 1:
        // The caption is preferred and the text is the fallback. With the default texts and the
        // caption "Files" the panel reads " Aktualizuji soubor Files" after the glyph.
        ShowStatusGlyph(kGlyphBusy,
                        QLatin1Char(' ') + texts[0] + QLatin1Char(' ') + (second.isEmpty() ? first : second));
        break;
      case 2:
        ShowStatusGlyph(kGlyphConnected);
        if (progress) progress->SetTyp(TLabelPanelTyp::lptHTML);
        break;
      case 3: ShowStatusGlyph(kGlyphBusy, QLatin1Char(' ') + texts[1] + QLatin1Char(' ') + first); break;
      case 4: ShowStatusGlyph(kGlyphError, QStringLiteral("      ")); break;
      case 5: ShowStatusGlyph(kGlyphOffline, QLatin1Char(' ') + texts[2]); break;
      default: break;
    }
  } catch (const std::exception&) {
  }
}

// Passes a change that the update thread reports on to the data sets it concerns. LParam names the
// changed table, the decoded record the row and the kind of change. In scTray nothing is passed
// on. An exception ends the distribution, but the message still counts as handled.
int64_t TMainForm::UpdateThreadNotification(const TWindowMessage& m) {
  TUpdateRecord update;
  DecodeUpdateMessage(m, update);
  try {
    TAllData* all = GetAllData();
    tState* state = AppState();
    const auto table = static_cast<LoadData>(m.LParam);
    if (metro_ && metro_->Screen() != scTray && all) {
      // registerTable is the receiver, while the originally changed table goes along as the
      // source, so the data set can tell a change of its file or view from one of its own rows.
      auto notify = [&](LoadData registerTable) {
        if (TBasicData* ds = all->GetObject(registerTable)) ds->NotifyRemoteUpdate(static_cast<uint8_t>(table), update);
      };
      const bool changedOrGone = update.Kind == ukDeleted || update.Kind == ukUpdated;
      // Only the active company matters, since the open files belong to it; a change in another
      // company is ignored.
      if (table == ldCompany) {
        if (state && update.ID == state->ActiveCompany.load()) {
          for (int t = ldtable0; t <= ldtable49; ++t) notify(static_cast<LoadData>(t));
          if (changedOrGone) metro_->RefreshRecentFiles();
        }
      } else if (table == ldFiles) {
        // Looks for data sets that show the changed file. The dynamic_cast skips both missing
        // objects and those of another type, which have no FileID to compare.
        for (int t = ldtable0; t <= ldtable49; ++t)
          if (auto* ds = dynamic_cast<TTableData*>(all->GetObject(static_cast<LoadData>(t)));
              ds && ds->FileID == update.ID)
            notify(static_cast<LoadData>(t));
        // Also done when no data set shows the file, because it may still be among the recent
        // ones.
        if (changedOrGone) metro_->RefreshRecentFiles();
      } else if (table == ldView) {
        // to every file that shows the view
        for (int t = ldtable0; t <= ldtable49; ++t)
          if (CurrentViewID(static_cast<LoadData>(t)) == update.ID) notify(static_cast<LoadData>(t));
      } else if (table == ldChat) {
        metro_->BuildChat(12);
        QApplication::beep();
      } else if (IsAouList(table)) {
        // A list of this kind lies 50 places above the table of its items: the list at ldtable3 +
        // 50 belongs to ldtable3. The item table is notified, and only if both objects exist.
        const auto items = static_cast<LoadData>(table - 50);
        if (all->GetObject(items) && all->GetObject(table)) notify(items);
      }
    }
  } catch (const std::exception&) {
  }
  if (Status) Status->update();
  return 1;
}

// Handles the version file that FormActivate requests through DownloadSetupVersion; other
// downloads are acknowledged and left alone. The file only carries the text: at most 4096 bytes
// are read and trimmed, then it is deleted.
int64_t TMainForm::DownloadNotification(const TWindowMessage& m) {
  TThreadProgressInfo info;
  DecodeProgressMessage(m, info);
  try {
    const QString path = FormQ(info.Text);
    if (path.contains(QLatin1String("setup.version")) && QFileInfo(path).isFile()) {
      QFile file(path);
      if (file.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(file.read(4096)).trimmed();
        file.close();
        file.remove();
        if (metro_) {
          metro_->NewestVersion = text;
          metro_->RefreshVersionLabel();
        }
        ShowStatusGlyph(kGlyphConnected);
      }
    }
  } catch (const std::exception&) {
  }
  return 1;
}

// Brings the window to the front, for which there are three ways. Outside scTray it is restored,
// shown and activated. In scTray the user is asked first: yes stops the web server and goes to the
// home screen, no opens the served pages instead. Once closing_ is set nothing happens, so a late
// message cannot revive a closing window.
int64_t TMainForm::EnsureRestored() {
  if (closing_) return 0;
  if (Screen() != scTray) {
    if (isMinimized()) showNormal();
    if (!isVisible()) show();
    raise();
    activateWindow();
  } else if (AskTranslatedQuestion(29, this, "Ukončit WebAPI a zobrazit okno programu?") == mrDialogYes) {
    TSeam<IWebServerControl>::Get()->StopWebServer();
    metro_->ShowScreen(scHome);
  } else if (metro_) {
    ExecuteFile(metro_->BaseURL());
  }
  return 0;
}

// close() leads to FormCloseQuery, which skips its question because closing_ is already set; the
// two must stay in this order.
int64_t TMainForm::ForceClose(bool forced) {
  idleTimer_.stop();
  closing_ = true;
  // a forced close forbids saving the cache; an ordinary one leaves it as it is
  if (DataModul && forced) DataModul->SaveCacheOnExit = false;
  close();
  return 0;
}

// Also called directly by FormCreate when no user is active, after metro_ has been made. There is
// no sender, hence the null.
int64_t TMainForm::LogofUI() {
  popup_userlogoutClick(nullptr);
  UpdateCaption();
  if (metro_ && metro_->Screen() == scHome) metro_->RefreshRecentFiles();
  FormResize();
  return 0;
}

// Applies a new language to everything already built. MainFormTranslate has to follow
// TranslateForm, because its captions go over those that TranslateForm sets.
int64_t TMainForm::TranslateFromSetup() {
  TranslateForm();
  MainFormTranslate();
  UpdateCaption();
  if (metro_) metro_->RetranslateSetup();
  if (DataModul) DataModul->LoadCachedTexts();
  ShowLanguageImage();
  return 0;
}

// --- the window ---

void TMainForm::UpdateCaption() {
  // The state may be missing; the title then ends after "ULVEK v ". The caption bar is given the
  // same text, so both are changed only here.
  tState* s = AppState();
  // No blanks in front: the caption bar keeps its own gap after the icon, and
  // the title also names the window in task bars and window lists.
  setWindowTitle(QStringLiteral("ULVEK v ") + (s ? FormQ(s->VersionText) : QString()));
  if (CaptionBar()) CaptionBar()->SetCaption(windowTitle());
  if (btn_ches) btn_ches->setVisible(true);
  if (mtr_web) mtr_web->setVisible(true);
  // the tiles of the middle column in their design order: each goes to the top, the last first
  if (PanelMainMiddle1)
    for (QWidget* w : {static_cast<QWidget*>(mtr_eccs), static_cast<QWidget*>(mtr_msdsmain),
                       static_cast<QWidget*>(mtr_legislativa), static_cast<QWidget*>(mtr_doctemplate)})
      TAlignLayout::Of(PanelMainMiddle1)->SetPosition(w, QPoint(w->x(), -1));
}

// Sets what depends on language and rights: the legislation tile shows only for "CZ", which is
// also assumed without a DataModul, and the chat input only with the right uRedit. FormResize has
// to come last, because it may hide again what is made visible here.
void TMainForm::ModuleVisibility() {
  const RawUTF8 language = DataModul ? DataModul->AppSetting.Language : RawUTF8("CZ");
  mtr_legislativa->setVisible(language == "CZ");
  for (QWidget* w : {static_cast<QWidget*>(mtr_doctemplate), static_cast<QWidget*>(mtr_web),
                     static_cast<QWidget*>(btn_repacc), static_cast<QWidget*>(btn_cmr), static_cast<QWidget*>(btn_risk),
                     static_cast<QWidget*>(mtr_chat), static_cast<QWidget*>(lbl_chat)})
    w->setVisible(true);
  tState* s = AppState();
  edt_chat->setVisible(s && s->HasRight({uRedit}, true));
  // the width, the chat setting and the rights decide the right column
  FormResize();
}

// isVisibleTo asks whether the ribbon would be visible if the form were. Plain isVisible would be
// false during FormCreate, when the window is not shown yet, and the ribbon would be left out of
// the stacking.
void TMainForm::ArrangeControls() {
  if (UlvekPanel && UlvekPanel->isVisibleTo(this)) StackTopControls({PanelTop, UlvekPanel});
  else StackTopControls({PanelTop});
  try {
    SetMainMenuButtonPositions();
    ApplyThemeToControls(StateTheme(), {LoginButton, Status}, {2, 0});
    LoginButton->update();
    // Scales an offset of 30 pixels given for 96 dpi: at 144 dpi it is 45, added to the left edge
    // of PanelRight, so the heading stands over the recent files.
    lbl_recent->move(RoundToInt(30 * PixelsPerInch() / 96.0) + PanelRight->x(), lbl_recent->y());
    edt_search->setMinimumHeight(btn_view->height());
    edt_search->resize(edt_search->width(), btn_view->height());
  } catch (const std::exception&) {
  }
}

// Enables or disables the modules that work on data. Buttons not listed here keep their state.
void TMainForm::SetDataAvailable(bool available) {
  btn_ches->setVisible(true);
  for (TUlvekSVGButton* b : {btn_ches, btn_repuser, btn_risk, btn_label, btn_cmr}) b->setEnabled(available);
}

void TMainForm::showEvent(QShowEvent* event) {
  TUlvekAppForm::showEvent(event);
  // the first show counts as the first activation (offscreen and some window
  // systems do not activate a window that is shown)
  if (firstActivation_)
    QTimer::singleShot(0, this, [this] {
      // Asked again because a real activation may have come between posting this call and running
      // it; the start-up work must not run twice.
      if (firstActivation_) FormActivate();
    });
}

// The event comes on gaining and on losing activation; only the gain is of interest.
void TMainForm::changeEvent(QEvent* event) {
  TUlvekAppForm::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

// On the first activation either asks for the newest version, if the local data is ready, or
// starts the first synchronisation. Later ones only adjust the layout.
void TMainForm::FormActivate() {
  if (firstActivation_) {
    // Cleared before the work begins, so that an activation arriving during it does not start it
    // again.
    firstActivation_ = false;
    if (DataModul && DataModul->DBReady) {
      DownloadSetupVersion(this, target_);
    } else if (DataModul) {
      // the local data is not ready: one synchronisation decides whether the
      // central server can be reached; the window stays usable meanwhile
      DataModul->SaveCacheOnExit = false;
      // Saving the cache is already off at this point, and FirstSyncAnswered switches it on again
      // once the server answers. A failure to trigger is ignored, since the poll below finds out
      // the result anyway.
      if (auto thread = DataModul->UpdThread()) {
        try {
          thread->TriggerAndWait(false, kFirstSyncTimeoutMs);
        } catch (const std::exception&) {
        }
      }
      syncStarted_ = clock_.elapsed();
      // Started even without a thread: the first tick then counts as answered and leads straight
      // to FirstSyncAnswered.
      syncPoll_.start();
    }
    ModuleVisibility();
  }
  FormResize();
}

// If the server can be reached, the cache may be saved on exit again. Otherwise the settings
// screen opens and saving stays off. A window that is already closing is left as it is.
void TMainForm::FirstSyncAnswered() {
  if (closing_ || !DataModul) return;
  if (CheckServerAvailable(this, true)) {
    DataModul->SaveCacheOnExit = true;
  } else if (metro_) {
    metro_->ShowScreen(scSetup);
  }
}

// Switches between the settings and the previous screen; Ctrl+S does the same. While SetupBusy
// holds, the settings are not left.
void TMainForm::btnsetupClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ShowStatusGlyph(kGlyphBusy);
  SetBusy(true);
  try {
    if (metro_) {
      if (metro_->Screen() == scSetup) {
        if (!metro_->SetupBusy()) metro_->GoBack();
      } else {
        metro_->ShowScreen(scSetup);
      }
    }
  } catch (const std::exception&) {
  }
  // Runs after a failure too, since the exception is caught above. Qt stacks override cursors, so
  // each set needs its restore or the wait cursor would stay.
  SetBusy(false);
  QApplication::restoreOverrideCursor();
  ShowStatusGlyph(kGlyphConnected);
  // Language and rights are read anew, because they may have changed on the settings screen.
  ModuleVisibility();
  update();
}

// Acts by the property "Tag". Each connected tile must have one, because a missing property reads
// as 0 and would open the output folder.
void TMainForm::MetroButtonClick(TUlvekHTMLPanel* tile) {
  if (!tile) return;
  tile->update();
  switch (tile->property("Tag").toInt()) {
    case 0: {
      tState* s = AppState();
      QString folder = s ? FormQ(s->GetReportPath()) : QString();
      // The word DESKTOP stands in the setting for the user's desktop folder and is resolved only
      // at the click.
      if (folder == QLatin1String("DESKTOP")) folder = GetKnownFolder(kfDesktop);
      // a folder of the user's own choice: only an existing folder goes to the file manager
      if (!folder.isEmpty() && QFileInfo(folder).isDir()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
      break;
    }
    case 1: MainFormHelpClick(tile); break;
    case 2:
      if (CheckServerAvailable(this, false)) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto webServer = TSeam<IWebServerControl>::Get();
        // The server is stopped before it is started, so the click also restarts one that is
        // running. Only a successful start leads to scTray.
        webServer->StopWebServer();
        const bool running = webServer->StartWebServer();
        QApplication::restoreOverrideCursor();
        if (running) metro_->ShowScreen(scTray);
        else {
          // The exception object is not thrown, only used to log and show the error.
          EUlvekException error({}, Err_admin_http, GetAllData(), this);
          error.Log();
          error.Show();
        }
      }
      break;
    case 100:
      // AppBusy keeps a second click from opening another file while the first is still loading.
      // SetBusy(false) stands after the catch, so a failed opening does not leave the window busy.
      if (Screen() == scHome && !AppBusy) {
        SetBusy(true);
        try {
          TSeam<IFileGridOpener>::Get()->OpenFileGrid(this, tile->property("FileId").toLongLong());
        } catch (const std::exception&) {
        }
        SetBusy(false);
      }
      break;
    default: break;
  }
}

// Created at the first call and owned by the form; the returned pointer must not be deleted or
// used after the form is gone.
IFileGridHost* TMainForm::GridHost() {
  if (!gridHost_) gridHost_ = std::make_unique<TMainFileGridHost>(this);
  return gridHost_.get();
}

void TMainForm::versionLinkClick() { OpenInfoLink("webdl"); }

// --- keys ---

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The receiver first: events for plain objects may come from other threads
  // through Qt's queue, whose locking the thread sanitizer cannot see, so this
  // filter reads only the events of widgets.
  if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
    // The filter sits on the whole application, so each widget's events pass here. The viewers are
    // compared with their viewport too, since a Qt scroll area receives mouse moves there and not
    // on itself.
    auto* w = static_cast<QWidget*>(watched);
    if (w == pnl_main) pnl_mainMouseMove();
    for (THtmlViewer* viewer : {mtr_news, mtr_chat})
      if (viewer && (w == viewer || w == viewer->viewport())) mtr_newsMouseMove(viewer);
  } else if (event->type() == QEvent::FocusIn && watched == edt_search) {
    edt_searchEnter();
  }
  if (watched->isWidgetType() && event->type() == QEvent::KeyPress &&
      static_cast<QWidget*>(watched)->window() == this) {
    // Only keys for widgets of this window get here; dialogs have windows of their own and keep
    // their keys.
    auto* key = static_cast<QKeyEvent*>(event);
    QWidget* active = QApplication::activeWindow();
    if (AppBusy && !key->text().isEmpty() && key->text()[0].isPrint()) {
      // Stored in lower case unless Shift is held, so Caps Lock has no effect on the collected
      // text.
      TypeAheadText() += (key->modifiers() & Qt::ShiftModifier) ? key->text() : key->text().toLower();
    }
    // No active window is accepted as well as this one. A true result from AppKeyDown consumes the
    // key, and the focused control never sees it.
    if ((!active || active == this) && AppKeyDown(key->key(), key->modifiers())) return true;
  }
  return TUlvekAppForm::eventFilter(watched, event);
}

// Handles the window's shortcuts; true means the key was taken, false lets it go on to the focused
// control. Without metro_ no key is taken.
bool TMainForm::AppKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (!metro_) return false;
  const int screen = metro_->Screen();
  if (key == Qt::Key_Escape) {
    // A refused Escape does not renew lastEscape_. After one taken at 1000 ms, a press at 1150 is
    // passed on, but one at 1210 counts again, being 210 ms after the last one taken. FormCreate
    // sets the time back by the same interval, so the very first Escape is taken.
    const int64_t now = clock_.elapsed();
    // a repeated Escape goes its normal way
    if (now - lastEscape_ < kEscapeRepeatMs) return false;
    lastEscape_ = now;
    if (screen == scSetup) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      metro_->GoBack();
      QApplication::restoreOverrideCursor();
    } else if (screen == scData) {
      // The filter goes first and the file only if no filter was closed, so a file with an open
      // filter needs two presses.
      if (!metro_->Files()->CloseActiveFilter(-1)) metro_->Files()->CloseFile(-1);
    } else {
      // On the other screens Escape asks to end the program, through closeEvent and
      // FormCloseQuery.
      close();
    }
    return true;
  }
  if ((modifiers & Qt::ControlModifier) && key == Qt::Key_S) {
    btnsetupClick();
    return true;
  }
  if (screen == scData) {
    if ((modifiers & Qt::ControlModifier) && key == Qt::Key_F) {
      edt_search->setFocus();
      return true;
    }
    // Qt reports Shift+Tab as Key_Backtab, so both the key and the modifier are tested for the way
    // back. A plain Tab is not taken here.
    if ((key == Qt::Key_Backtab || key == Qt::Key_Tab) && (modifiers & (Qt::ControlModifier | Qt::ShiftModifier))) {
      const int before = TabSetData->ActiveTabIndex();
      TabSetData->StepTab(!(modifiers & Qt::ShiftModifier) && key != Qt::Key_Backtab);
      // If the active tab did not change, for example with a single tab, the key is passed on and
      // moves the focus as usual.
      return TabSetData->ActiveTabIndex() != before;
    }
  }
  return false;
}

// While busy the tick is skipped but the timer goes on, so the work resumes later. When IdleWork
// has nothing more to do, the timer stops itself.
void TMainForm::AppIdle() {
  if (AppBusy) return;
  if (!DataModul || !DataModul->IdleWork()) idleTimer_.stop();
}

// --- closing ---

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  TUlvekAppForm::closeEvent(event);
}

// Decides whether the window may close and, if so, does the clearing up before it. The question is
// left out in scTray and when closing_ is set.
bool TMainForm::FormCloseQuery() {
  // After the first tick of quitTimer_ a close has already been accepted, so a repeated one passes
  // without asking or clearing up again.
  if (quitCounter_ > 0 || closeQueryRemoved_) return true;
  // No idle work may run while the question is open; a refusal starts the timer again below.
  idleTimer_.stop();
  bool canClose = Screen() == scTray || closing_;
  if (!canClose) {
    try {
      if (Screen() == scSetup && metro_) metro_->LeaveSetup();
      ArrangeControls();
      canClose = AskTranslatedQuestion(11, this, "Opravdu chcete ukončit program ?") == mrDialogYes;
    } catch (const std::exception&) {
      // If leaving the settings or asking fails, the close is accepted, as otherwise the window
      // could not be closed at all.
      canClose = true;
    }
  }
  if (canClose) {
    try {
      quitCounter_ = 0;
      // A time limit for the shutdown, started before the clearing up: if the program is still
      // running after kQuitTicks, QuitTimerTimer ends it.
      quitTimer_.start();
      if (metro_ && Screen() != scHome) {
        // Unsaved changes of the settings are dropped and the open files closed; the home screen
        // has neither.
        metro_->DropSetupChanges();
        metro_->Files()->CloseAll();
      }
      if (DataModul && DataModul->VTFormList()) DataModul->VTFormList()->SaveViews();
    } catch (const std::exception& e) {
      TUlvekLog::Family().Add(sllError, std::string("MainForm.FormCloseQuery: ") + e.what());
      if (DataModul) DataModul->TerminateApplication();
    }
    // From here on keys must not reach AppKeyDown. The cleared flag tells the destructor that the
    // filter is already gone.
    if (appHooks_) {
      qApp->removeEventFilter(this);
      appHooks_ = false;
    }
    closing_ = true;
    if (metro_) metro_->CloseEmbeddedList();
  } else {
    idleTimer_.start();
  }
  // Set on a refusal too, so that the thread goes on working normally when the user stays.
  if (DataModul && DataModul->UpdThread()) DataModul->UpdThread()->Closing = canClose;
  return canClose;
}

// Ticks 1 to 10 only count, which also makes FormCloseQuery let further closes pass; the 11th ends
// the application.
void TMainForm::QuitTimerTimer() {
  try {
    if (++quitCounter_ > kQuitTicks) {
      quitTimer_.stop();
      if (DataModul) DataModul->TerminateApplication();
      else QCoreApplication::quit();
    }
  } catch (const std::exception&) {
  }
}

// Moves the window to the left half of the screen for a list, and back again with restore. Works
// only for ldMSDS and the register tables, and only with the setting MinimizeMain. A restore
// without a saved placement changes nothing.
void TMainForm::PlaceForList(int table, bool restore) {
  if (table != ldMSDS && !IsRegisterTable(table)) return;
  if (!DataModul || !DataModul->AppSetting.MinimizeMain) return;
  // Painting is held back until the end, so that moving and resizing appear as one step.
  setUpdatesEnabled(false);
  if (restore) {
    if (savedPlacement_.isValid()) setGeometry(savedPlacement_);
  } else {
    // Read before showNormal, which may change the bounds; the restore brings back what was there
    // when the list was opened.
    savedPlacement_ = geometry();
    showNormal();
    if (QScreen* monitor = screen()) {
      const QRect area = monitor->availableGeometry();
      move(area.left(), y());
      // The window only ever shrinks: 964 pixels on a screen of 1920 become 960, while a window of
      // 800 keeps its width. The height stays.
      resize(std::min(width(), area.width() / 2), height());
    }
  }
  setUpdatesEnabled(true);
}

void TMainForm::SessionEnding() {
  try {
    // saved now, unless saving was switched off for cause (no reference
    // data, a cache to be built anew, a failed language switch)
    if (DataModul) DataModul->SaveCache();
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllError, std::string("MainForm.SessionEnding: ") + e.what());
  }
  // Set even if saving failed, so that a close following the end of the session is not held up by
  // the question.
  closing_ = true;
}

}  // namespace ulvek
