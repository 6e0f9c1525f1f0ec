#pragma once
// The main window's screen manager: it shows one of the four screens (0
// home, 1 settings, 2 register files, 3 tray), embeds the settings window,
// fills the home screen's news, chat and version label and puts the program
// into the notification area while it serves the browser interface.

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/Seams.h"
#include "shell/FileClass.h"

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace ulvek {

class TMainForm;

enum TMetroScreen : int { scHome = 0, scSetup = 1, scData = 2, scTray = 3 };

// The settings window as the screen manager embeds it.
class ISetupWindow {
 public:
  virtual ~ISetupWindow() = default;
  // Embeds itself in the host panel and shows.
  virtual void ShowSetup(QWidget* host) = 0;
  // Its screen is being left.
  virtual void LeaveSetup() = 0;
  // The general page drops its pending changes.
  virtual void DropGeneralChanges() = 0;
  // A tab change is under way.
  virtual bool Busy() const = 0;
  // True (once) when the register views must be rebuilt.
  virtual bool TakeRebuildRequest() = 0;
  virtual void Retranslate() = 0;
  virtual void CloseEmbeddedList() = 0;
};

// A column of the translator row of a key in the current language; empty when missing.
QString TranslatorValue(const RawUTF8& key, const RawUTF8& column);

// Makes the settings window for the main window; none: the screen stays empty.
class ISetupWindowFactory {
 public:
  static constexpr const char* kSeamName = "SetupWindowFactory";
  class TNull;
  virtual ~ISetupWindowFactory() = default;
  virtual std::unique_ptr<ISetupWindow> CreateSetupWindow(TMainForm* owner) = 0;
};
class ISetupWindowFactory::TNull final : public ISetupWindowFactory {
 public:
  std::unique_ptr<ISetupWindow> CreateSetupWindow(TMainForm* owner) override;  // none
};

class TMetroClass : public QObject {
  Q_OBJECT
 public:
  explicit TMetroClass(TMainForm* owner);
  ~TMetroClass() override;

  int Screen() const { return screen_.load(); }
  int PreviousScreen() const { return previous_; }
  // The current screen, readable from any thread.
  std::shared_ptr<std::atomic<int>> ScreenCell() const { return cell_; }

  void ShowScreen(int screen);
  void GoBack() { ShowScreen(previous_); }
  void RefreshRecentFiles();
  void LeaveSetup();
  void DropSetupChanges();
  bool SetupBusy() const;
  void RetranslateSetup();
  void CloseEmbeddedList();
  // Frees the settings window (log-off).
  void FreeSetup();
  ISetupWindow* Setup() const { return setup_.get(); }

  // The newest version known (the downloaded version file); empty: none.
  QString NewestVersion;
  void RefreshVersionLabel();
  void BuildNews(int size);
  void BuildChat(int size);
  void BuildTrayMenu();
  void ThemeHome();
  QWidget* FindHomePanel(const QString& name) const;
  // The web address of the local web server ("http://localhost:<port>/").
  QString BaseURL() const;
  // A click on an item of the tray menu (by its tag).
  void TrayClick(int tag);

  TFileClass* Files() const { return files_.get(); }
  TMainForm* Owner() const { return owner_; }
  QWidget* PanelMain() const { return panelMain_; }
  QWidget* PanelSetup() const { return panelSetup_; }
  QWidget* PanelData() const { return panelData_; }
  QMenu* TrayPopup() const { return trayPopup_; }
  QSystemTrayIcon* TrayIcon() const { return trayIcon_; }

  // The page loaded last into the news and the chat viewers.
  QString NewsHtml, ChatHtml;

 private:
  void EnterTray();
  void LeaveTray();

  TMainForm* owner_;
  QSystemTrayIcon* trayIcon_ = nullptr;
  QMenu* trayPopup_ = nullptr;
  std::atomic<int> screen_{scData};
  std::shared_ptr<std::atomic<int>> cell_;
  int previous_ = scHome;
  std::unique_ptr<ISetupWindow> setup_;
  std::unique_ptr<TFileClass> files_;
  QWidget* panelMain_ = nullptr;
  QWidget* panelSetup_ = nullptr;
  QWidget* panelData_ = nullptr;
};

}  // namespace ulvek
