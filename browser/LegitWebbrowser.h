#pragma once
// One page of the legislation reader: a web view that shows a document of
// the register (downloaded, rewritten and served through the program's
// scheme) or an external page cut down to its text, with its own history,
// the document's menu, a not-found page and progress sent to its form.

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebEnginePage>
#include <functional>
#include <memory>

#include "modules/legislation/BrowseHistory.h"
#include "modules/legislation/LegislationRows.h"
#include "modules/legislation/LegislationText.h"
#include "platform/Messages.h"
#include "server/PreviewExport.h"

namespace ulvek {

class TWebBrowser;
class TLegitWebbrowser;

// The page of a legislation view: it carries the navigation rules.
class TLegislationWebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  TLegislationWebPage(TLegitWebbrowser* owner, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  TLegitWebbrowser* owner_;
};

class TLegitWebbrowser : public QObject {
  Q_OBJECT
 public:
  // Creates the view on the panel and opens the document (or its address).
  // Progress goes to progressWindow (message 1031).
  TLegitWebbrowser(QWidget* panel, int64_t documentId, TMessageTargetPtr progressWindow,
                   std::shared_ptr<ILegislationRows> rows = StoreLegislationRows());
  ~TLegitWebbrowser() override;

  // Shows a document (id) or, with web, an address. False while the program
  // loads a page, and when nothing could be shown.
  bool Open(const QString& addressOrId, bool web);
  // "top", "#<element id>", "history-<entry>" or something to open.
  void GoTo(const QString& target);
  void Refresh();
  void HistoryStep(bool forward);
  void HistoryGo(const QString& target);
  int HistoryState() const { return history_.State(); }
  void HistoryTitles(QStringList& titles) const;
  // The page's current HTML; waits for the view.
  void GetHTML(QString& html);
  // The page's web pictures as JPEG bytes, by their "src".
  void CollectImages(TLegislationImages& images);

  TWebBrowser* Browser() const { return browser_; }
  const TMenuItems& Menu() const { return menu_; }
  const TLInfo& Info() const { return info_; }
  int64_t DocumentId() const { return documentId_; }
  bool Loaded() const { return loaded_; }
  const TBrowseHistory& History() const { return history_; }
  int ProgressPosition() const { return progress_.Position; }

  // Set by the form: a document is about to open (handled: the form did it).
  std::function<void(const QString& id, bool& handled)> OnBeforeOpen;
  std::function<void(const QString& target)> OnNavigated;

  // Sends the status caption ("lid nazev", kind 6).
  void PostStatusCaption();

 private:
  friend class TLegislationWebPage;
  bool BeforeNavigate(const QUrl& url);
  void DocumentComplete(bool ok);
  void ProgressChange(int percent);
  void OpenLinked(const QString& target);
  void OpenHistoryEntry(const std::optional<QString>& entry);
  QString PrepareForView(const QString& text);
  void LoadHTML(const QString& html);
  void ShowNotFound();
  void Post(uint8_t kind, int position, const QString& text = {});
  bool WaitForLoad(const std::function<void()>& start);

  QPointer<TWebBrowser> browser_;
  TLegislationWebPage* page_ = nullptr;
  std::shared_ptr<ILegislationRows> rows_;
  TMessageTargetPtr progressWindow_;
  TMenuItems menu_;
  TLInfo info_;
  int64_t documentId_ = 0;
  QString style_;
  TPageProgress progress_;
  bool loaded_ = false;
  TBrowseHistory history_;
  QString missing_;
  QString key_;  // of the served document
  int loadSerial_ = 0;
  bool loadDone_ = false;
  // state flags
  bool externalPage_ = false;  // a web navigation until its document is complete
  bool historyNav_ = false;    // history navigation or refresh: no entry added
  bool loading_ = false;       // the program loads a page: the view's events are ignored
  bool rewritten_ = false;     // an external page already prepared
};

}  // namespace ulvek
