#pragma once
// TGPSForm: the map picker of the company editor. It asks the central
// server to geocode the company's address ("gps"), shows the map page of the
// reply in a web view and turns the page's marker (after a click) and mouse
// position into the company's coordinate text. The view may show nothing but
// about:blank with the page written into it: every other navigation and
// every new window is refused, there is no context menu, and the page cannot
// reach local files.

#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "controls/UlvekAppForm.h"
#include "data/base/ThreadMessages.h"
#include "platform/Messages.h"

class QTimer;

namespace ulvek {

class TLabelPanel;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekMaskedEdit;
class TUlvekPanel;
class TUlvekSVGButton;
class TUlvekStatusBar;
class TGPSForm;

// The page of the map: its navigation rules and its report of clicks.
class TGpsWebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  TGpsWebPage(QWebEngineProfile* profile, TGPSForm* form);
  // The text the page's click sink writes to the console before the marker's text.
  static const QString ClickMark;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  QPointer<TGPSForm> form_;
};

class TGPSForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  // The address edit is labelled addressLabel and reads "postcode city, street".
  TGPSForm(QWidget* owner, const QString& addressLabel, const QString& postcode, const QString& street,
           const QString& city);
  ~TGPSForm() override;

  // The page's marker text (or none) after a click in the page.
  void OnElementClick(const QString& markerText, bool found);
  void WebTimerTimer();
  int64_t PendingThreadCallBack(const TWindowMessage& message);
  void edt_addressEnter(QWidget* sender);
  void btn_searchClick();
  void btn_okClick();
  void SetFormStyle() override;
  // Navigations the view may make.
  static bool NavigationAllowed(const QUrl& url);

  // The coordinate text a position or marker text gives (empty for fewer than two parts).
  static QString CoordinatesOf(const QString& positionText);

  // The number of pages shown so far, and whether one is ready.
  int PagesShown() const { return pagesShown_; }
  bool PageReady() const { return pageReady_; }
  QString PositionCaption() const { return FPositionCaption; }

  TLabelPanel* PanelTop = nullptr;
  TUlvekGroupBox* gb = nullptr;
  TUlvekEdit* edt_address = nullptr;
  TUlvekSVGButton* btn_search = nullptr;
  TUlvekMaskedEdit* edt_gps = nullptr;
  QWebEngineView* Web = nullptr;
  QTimer* WebTimer = nullptr;
  TUlvekPanel* PanelBottom = nullptr;
  TUlvekSVGButton* btn_ok = nullptr;
  TUlvekSVGButton* btn_cancel = nullptr;
  TUlvekStatusBar* StatusBarPanel = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LoadHTML(const QString& html);
  void WebDocumentComplete();
  void ShowPosition(const QString& coordinates, bool topPanel);
  void WatchViewSurface();

  TGpsWebPage* page_ = nullptr;
  TMessageTargetPtr target_;
  QString FPositionCaption;
  bool FClosing = false;
  bool FSearchPending = true;
  bool mouseOverWeb_ = false;
  bool pageReady_ = false;
  int pagesShown_ = 0;
  QPointer<QWidget> surface_;
};

// Connects the map picker to the company editor.
void ConnectMapPicker();

}  // namespace ulvek
