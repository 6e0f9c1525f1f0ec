#pragma once
// The main window: home, settings, data and tray screens, the status bar,
// the background threads' messages and the orderly close.

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

#include "controls/UlvekAppForm.h"
#include "data/base/ThreadMessages.h"
#include "data/store/AllData.h"
#include "platform/Messages.h"
#include "platform/Seams.h"
#include "views/widgets/FileGridHost.h"

class QMenu;
class QAction;

namespace ulvek {

class TMetroClass;
class THtmlLabel;
class THtmlViewer;
class TUlvekEdit;
class TUlvekHTMLPanel;
class TUlvekPanel;
class TUlvekSVGButton;
class TUlvekStatusBar;
class TUlvekTabSet;
class TUlvekQuickButton;
class TLabelPanel;
class TMenuItem;
class IFileGrid;

// What the main window needs of parts that are built elsewhere.

// Opens the register file of a FILES row in a new grid for the window (a file
// tile was clicked); the grid then calls TFileClass::OpenTab.
class IFileGridOpener {
 public:
  static constexpr const char* kSeamName = "FileGridOpener";
  class TNull;
  virtual ~IFileGridOpener() = default;
  virtual void OpenFileGrid(class TMainForm* form, int64_t fileId) = 0;
};
class IFileGridOpener::TNull final : public IFileGridOpener {
 public:
  void OpenFileGrid(class TMainForm* form, int64_t fileId) override;
};

// The local web server as the main window starts and stops it.
class IWebServerControl {
 public:
  static constexpr const char* kSeamName = "WebServerControl";
  class TNull;
  virtual ~IWebServerControl() = default;
  virtual void StopWebServer() = 0;
  // True when it runs.
  virtual bool StartWebServer() = 0;
};
class IWebServerControl::TNull final : public IWebServerControl {
 public:
  void StopWebServer() override;
  bool StartWebServer() override;  // false
};

// The help of the window.
class IHelpViewer {
 public:
  static constexpr const char* kSeamName = "HelpViewer";
  class TNull;
  virtual ~IHelpViewer() = default;
  virtual void ShowHelp(class TMainForm* form) = 0;
};
class IHelpViewer::TNull final : public IHelpViewer {
 public:
  void ShowHelp(class TMainForm* form) override;
};

// The editor of the logged-in user.
enum class TUserEditResult { ueSaved, ueCancelled, ueLoadFailed };
class IUserEditor {
 public:
  static constexpr const char* kSeamName = "UserEditor";
  class TNull;
  virtual ~IUserEditor() = default;
  virtual TUserEditResult EditUser(class TMainForm* form, int64_t userId) = 0;
};
// Tells the user that the user editor is not available yet.
class IUserEditor::TNull final : public IUserEditor {
 public:
  TUserEditResult EditUser(class TMainForm* form, int64_t userId) override;
};

// The type-ahead text typed while the main window was busy (a list opened
// by the busy operation puts it into its search edit).
QString& TypeAheadText();

// Status-bar glyphs.
constexpr char16_t kGlyphBusy = 0xEDAB, kGlyphConnected = 0xEC16, kGlyphError = 0xE7BA, kGlyphOffline = 0xEA39;

class TMainForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // After the splash is gone: task-bar presence, start in the tray or close
  // (HTML mode), and the update thread's notifications pointed here.
  virtual void AfterCreate();
  // Message 1032 (another copy was started): restore and raise the window,
  // or answer from the tray.
  virtual int64_t EnsureRestored();
  TMessageTargetPtr Target() const { return target_; }

  // --- message handlers (results as the message results) ---
  int64_t HandleMessage(const TWindowMessage& message);
  int64_t InfoNotification(const TWindowMessage& message);
  int64_t UpdateThreadNotification(const TWindowMessage& message);
  int64_t DownloadNotification(const TWindowMessage& message);
  int64_t ForceClose(bool forced);
  int64_t LogofUI();
  int64_t TranslateFromSetup();
  // The status callback of message 1024.
  void UpdateThreadStatus(const TThreadProgressInfo& info);
  std::function<void(const TThreadProgressInfo&)> StatusCallback;

  // --- the window's own behaviour ---
  void FormActivate();
  bool FormCloseQuery();
  void QuitTimerTimer();
  void btnsetupClick();
  void MetroButtonClick(TUlvekHTMLPanel* tile);
  // --- the ribbon and the tiles (MainFormMenu.cpp) ---
  // The actions of the ribbon buttons and tiles, and their handlers.
  void InitControls();
  // A ribbon button, tile or menu item with an action was clicked: checks
  // connection, login and right, then opens its list or module window. A
  // click while the window is busy does nothing.
  void CentralMenuClick(QObject* sender);
  // A ribbon button with a menu: builds its menu and drops it down.
  void CentralDropDown(TUlvekSVGButton* sender);
  // A register file was chosen in the file menu: opened, or its tab activated.
  void menuPopupClick(TMenuItem* item);
  // Asks for a UFI and shows what it encodes.
  void DecodeUFI();
  // The change history of the active register file.
  void btn_historyClick();
  // Fills a platform menu with the items of a menu built from data.
  static void MirrorMenu(TMenuItem* items, QMenu* menu);
  // The model of the last drop-down (its items live until the next one).
  TMenuItem* MenuModel() const { return menuModel_.get(); }
  void versionLinkClick();
  void SetDataAvailable(bool available) override;
  void ModuleVisibility();
  void UpdateCaption();
  void ArrangeControls();
  // Before and after a list of the table is shown: with the setting
  // "MinimizeMain", the window keeps to the left half of its monitor while an
  // item list or the safety data sheets are open, and returns afterwards.
  void PlaceForList(int table, bool restore);
  // The session ends (log-off, shutdown, termination): the local cache is
  // saved now and the window closes without asking.
  void SessionEnding();
  // The program ends at once: the close no longer asks nor saves anything
  // (the data module's TerminateApplication calls it).
  void RemoveCloseQuery() { closeQueryRemoved_ = true; }
  // Shows a glyph (and a text) in status panel 0 and sizes the panel.
  void ShowStatusGlyph(char16_t glyph, const QString& text = {});
  // The plain text that status panel 0 shows now.
  QString StatusGlyphText() const { return statusPlain_; }
  // A key the application takes from its queue (true when handled).
  bool AppKeyDown(int key, Qt::KeyboardModifiers modifiers);

  // --- the user, the language, the chat and the layout ---
  // The login menu opens: its items by who is logged in.
  void loginpopupPopup();
  void popup_userloginClick();
  void popup_userloginldapClick();
  // Logs the user out; from the menu (a sender) the open files close and the
  // home screen shows.
  void popup_userlogoutClick(QObject* sender);
  void popup_usereditClick();
  // The language menu opens: the interface languages, the current one checked.
  void lngPopupPopup();
  // A language item (or the language button) was clicked: switches the data language.
  void LanguageButtonClick(QObject* sender);
  bool LanguageChanging() const { return languageChange_; }
  void MainFormTranslate();
  void edt_chatKeyDown(TUlvekEdit* sender, int& key);
  void edt_chatRightButtonClick();
  void FormResize();
  // The window moved to a monitor of another density.
  void DPIChanged();
  using TUlvekAppForm::DPIChanged;
  void AfterDPIChanged();
  void SetFormStyle() override;
  // Puts an HTML viewer into a rounded panel (rounded style only).
  void WrapViewer(THtmlViewer* viewer);
  // The outer widget of a viewer: its rounded wrapper, else the viewer.
  QWidget* ViewerFrame(THtmlViewer* viewer) const;
  // Rows dragged from a register file's grid onto the tab of another file.
  void TabSetDragOver(QObject* source, const QPoint& point, bool& accept);
  void TabSetDragDrop(QObject* source, const QPoint& point);
  // The tab of the data screen's strip under a point; -1 for none.
  int DataTabAt(const QPoint& point) const;
  // The help tile and the help caption button.
  void MainFormHelpClick(QObject* sender);
  void mtr_newsHotSpotClick(const QString& target, bool& handled);
  void mtr_newsMouseMove(THtmlViewer* viewer);
  void edt_searchEnter();
  void pnl_mainMouseMove();
  void pnl_mainMouseDown() {}
  void filterpopupPopup();
  void btn_filtersettingClick();
  void SetMainMenuButtonPositions();
  // The focused row of the active register file; -1 without one.
  int64_t ActiveItemId() const;
  // Waits (at most 5 s) while the active register file's table loads; false
  // without an active register file.
  bool CheckActiveTableForModule();
  TUlvekQuickButton* LanguageButton = nullptr;

  TMetroClass* Metro() const { return metro_; }
  // The main window as the register files' windows see it (made on first use).
  IFileGridHost* GridHost();
  int Screen() const;
  // The screen as other threads read it (IScreenSource); it stays readable
  // after the window is gone.
  std::shared_ptr<IScreenSource> ScreenSource() const;
  bool Closing() const { return closing_; }
  bool FirstActivation() const { return firstActivation_; }
  // The first activation's synchronisation is still awaited.
  bool AwaitingFirstSync() const { return syncPoll_.isActive(); }
  int QuitCounter() const { return quitCounter_; }
  QTimer& QuitTimer() { return quitTimer_; }
  bool IdleHooked() const { return idleTimer_.isActive(); }

  // --- components ---
  TLabelPanel* PanelTop = nullptr;
  TUlvekSVGButton* btnsetup = nullptr;
  TUlvekSVGButton* LoginButton = nullptr;
  TLabelPanel* PanelMain = nullptr;
  TLabelPanel* PanelLeft = nullptr;
  TUlvekHTMLPanel* mtr_help = nullptr;
  TUlvekHTMLPanel* mtr_web = nullptr;
  TUlvekHTMLPanel* mtr_outputdir = nullptr;
  TLabelPanel* PanelMainMiddle1 = nullptr;
  THtmlLabel* versionlabel = nullptr;
  TUlvekHTMLPanel* mtr_legislativa = nullptr;
  TUlvekHTMLPanel* mtr_msdsmain = nullptr;
  TUlvekHTMLPanel* mtr_doctemplate = nullptr;
  TUlvekHTMLPanel* mtr_eccs = nullptr;
  TLabelPanel* PanelMainMiddle2 = nullptr;
  TLabelPanel* lbl_chat = nullptr;
  THtmlViewer* mtr_news = nullptr;
  THtmlViewer* mtr_chat = nullptr;
  TUlvekEdit* edt_chat = nullptr;
  TLabelPanel* PanelRight = nullptr;
  TLabelPanel* PanelMainFiles = nullptr;
  std::array<TUlvekHTMLPanel*, 6> mtr_file{};
  TLabelPanel* PanelMainTop = nullptr;
  TLabelPanel* lbl_recent = nullptr;
  TLabelPanel* lbl_news = nullptr;
  TLabelPanel* PanelMainBottom = nullptr;
  TLabelPanel* PanelSetup = nullptr;
  TLabelPanel* PanelData = nullptr;
  TUlvekTabSet* TabSetData = nullptr;
  TLabelPanel* PanelGridTop = nullptr;
  TUlvekSVGButton* btn_filtersetting = nullptr;
  TUlvekSVGButton* btn_aou = nullptr;
  TUlvekSVGButton* btn_view = nullptr;
  TUlvekEdit* edt_search = nullptr;
  TUlvekPanel* UlvekPanel = nullptr;
  TLabelPanel* Panel1 = nullptr;
  TUlvekSVGButton* btn_filemain = nullptr;
  TLabelPanel* pnl_main = nullptr;
  std::vector<TUlvekSVGButton*> ModuleButtons;
  TUlvekSVGButton *btn_reportother = nullptr, *btn_repuser = nullptr, *btn_ches = nullptr, *btn_repacc = nullptr,
                  *btn_risk = nullptr, *btn_label = nullptr, *btn_svhc = nullptr, *btn_cmr = nullptr;
  TUlvekStatusBar* Status = nullptr;
  QMenu* menupopup = nullptr;
  QMenu* loginpopup = nullptr;
  QMenu* lngPopup = nullptr;
  QMenu* filterpopup = nullptr;
  static constexpr int ProgressPanel = 7;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  TMessageTargetPtr target_;

 private:
  void BuildControls();
  void FormCreate();
  void FirstSyncAnswered();
  void AppIdle();
  TLabelPanel* StatusPanel(int index) const;
  void ConnectUserHandlers();
  bool SendChatMessage();
  void ShowAboutBox();
  void ShowLanguageImage();
  // The ribbon buttons' icons in their font colour.
  void ShowRibbonImages();

  TMetroClass* metro_ = nullptr;
  std::unique_ptr<IFileGridHost> gridHost_;
  bool closing_ = false;
  bool languageChange_ = false;
  bool firstActivation_ = true;
  bool translatedOnce_ = false;
  bool appHooks_ = false;
  std::unique_ptr<TMenuItem> menuModel_;
  bool closeQueryRemoved_ = false;
  int quitCounter_ = 0;
  int64_t lastEscape_ = 0;
  QElapsedTimer clock_;
  QTimer quitTimer_;
  QTimer idleTimer_;
  QTimer syncPoll_;
  int64_t syncStarted_ = 0;
  QString statusPlain_;
  QRect savedPlacement_;
};

// The application's main window (nullptr before it exists).
extern TMainForm* MainForm;

}  // namespace ulvek
