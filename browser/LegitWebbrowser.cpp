/*
 * Shows register documents and web pages in one web view. A document goes through Open:
 * downloaded, held against its stamp, turned into HTML by PrepareForView and put into the view by
 * LoadHTML, which waits with loading_ set so that the view's own signals are ignored meanwhile. A
 * clicked link arrives in BeforeNavigate, which lets it run or refuses it and posts the opening to
 * the event loop; a web page then ends in DocumentComplete, where it is rewritten. info_ describes
 * the page shown, and historyNav_ keeps moves through the history from adding entries to it.
 */
#include "browser/LegitWebbrowser.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QImage>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "browser/LegislationScheme.h"
#include "browser/WebBrowser.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekLog.h"
#include "modules/legislation/LegislationProxy.h"
#include "platform/MainThread.h"
#include "server/CurlClient.h"

namespace ulvek {
namespace {

constexpr int LoadWaitMs = 30000;
constexpr int ScriptWaitMs = 10000;
// 2097152 - 4096 = 2093056 bytes, compared with the UTF-8 size of a page, not with its number of
// characters.
constexpr qsizetype MaxWrittenPage = 2 * 1024 * 1024 - 4096;

// A plain substring test: a document id such as "125" fails it, while "http" anywhere in the
// target passes.
bool IsWebAddress(const QString& target) { return target.contains("http"); }

QUrl WithoutFragment(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment); }

// Runs a script of the page and waits for its value.
QVariant RunScript(QWebEnginePage* page, const QString& script) {
  // The flag and the value are shared with the callback, so an answer that comes after the wait
  // has ended still writes to live memory. On a timeout the caller gets an invalid QVariant.
  auto done = std::make_shared<bool>(false);
  auto value = std::make_shared<QVariant>();
  page->runJavaScript(script, [done, value](const QVariant& v) {
    *value = v;
    *done = true;
  });
  WaitMs(ScriptWaitMs, [done] { return *done; });
  return *value;
}

QString JsString(const QString& text) {
  QString out = "\"";
  for (QChar c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c.unicode() < 0x20) {
      out += QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
      continue;
    }
    out += c;
  }
  return out + '"';
}

}  // namespace

TLegislationWebPage::TLegislationWebPage(TLegitWebbrowser* owner, QObject* parent)
    : QWebEnginePage(LegislationProfile(), parent), owner_(owner) {
  QWebEngineSettings* s = settings();
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);  // the documents' menus are scripts
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
}

// Frames inside a page load without being asked about; only the main frame follows the reader's
// rules.
bool TLegislationWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  if (!isMainFrame) return true;
  return owner_->BeforeNavigate(url);
}

// With no page returned, a link that asks for a new window opens nothing.
QWebEnginePage* TLegislationWebPage::createWindow(WebWindowType) { return nullptr; }

TLegitWebbrowser::TLegitWebbrowser(QWidget* panel, int64_t documentId, TMessageTargetPtr progressWindow,
                                   std::shared_ptr<ILegislationRows> rows)
    : QObject(panel),
      rows_(std::move(rows)),
      progressWindow_(std::move(progressWindow)),
      documentId_(documentId),
      key_(TLegislationDocuments::NewKey()) {
  browser_ = new TWebBrowser(panel);
  page_ = new TLegislationWebPage(this, browser_);
  browser_->setPage(page_);
  // During the program's own load the signal only sets the flag that WaitForLoad polls;
  // DocumentComplete is for loads the view runs by itself.
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (loading_) {
      loadDone_ = true;
      return;
    }
    // the view's own loads complete after the event that started them
    QTimer::singleShot(0, this, [this, ok] { DocumentComplete(ok); });
  });
  connect(page_, &QWebEnginePage::loadProgress, this, &TLegitWebbrowser::ProgressChange);
  // The settings are read at each challenge, so a changed user or password applies to pages
  // already open.
  connect(page_, &QWebEnginePage::proxyAuthenticationRequired, this,
          [](const QUrl&, QAuthenticator* auth, const QString&) {
            const TLegislationProxy p = CurrentLegislationProxy();
            if (!p.UseSettings) return;
            auth->setUser(p.User);
            auth->setPassword(p.Password);
          });

  // The order matters: Open needs the address from info_, and PrepareForView hands style_ to
  // PrepareDocument, so both must be filled before the first document is opened.
  info_ = LoadInfo(*rows_, QString::number(documentId));
  style_ = DownloadDocument("c2", false);
  history_.Clear();
  loaded_ = Open(info_.url, info_.isweb);
}

// The view is a child of the panel, not of this object, so it is deleted here. If the panel has
// already destroyed it, the QPointer is null and the delete does nothing.
TLegitWebbrowser::~TLegitWebbrowser() {
  TLegislationDocuments::Remove(key_);
  delete browser_.data();
}

void TLegitWebbrowser::Post(uint8_t kind, int position, const QString& text) {
  if (!progressWindow_) return;
  PostProgress(text, kind, position, 100, progressWindow_, WM_REPORT_PROGRESS, 5);
}

void TLegitWebbrowser::PostStatusCaption() { Post(6, progress_.Position, info_.lid + ' ' + info_.nazev); }

// For a web address the result is true as soon as the load has started; for a document the call
// returns only after LoadHTML has finished waiting. A call during a running load is refused. info_
// is left to the caller, except that ShowNotFound changes its url.
bool TLegitWebbrowser::Open(const QString& addressOrId, bool web) {
  if (loading_) return false;
  Post(pkStarted, progress_.Position);
  bool shown = false;
  if (web) {
    page_->load(QUrl(addressOrId));
    shown = true;
  } else {
    QString text;
    if (!addressOrId.isEmpty()) {
      // A text whose stamp does not match is fetched a second time with the flag set, and that
      // answer is taken without another check. If it is empty, the not-found page follows.
      text = DownloadDocument(addressOrId, false);
      // the stamp of the document being opened (not of the one shown so far)
      bool ok = false;
      const int64_t id = addressOrId.toLongLong(&ok);
      const auto row = ok ? rows_->RowById(id) : std::nullopt;
      const QString stamp = row ? row->FileStamp : info_.filestamp;
      if (!text.isEmpty() && !IsDocumentCurrent(text, stamp)) text = DownloadDocument(addressOrId, true);
    }
    progress_.Advance(10);
    Post(pkProgress, progress_.Position);
    if (!text.isEmpty()) {
      LoadHTML(PrepareForView(text));
      shown = true;
    } else {
      ShowNotFound();
    }
  }
  Post(pkFinished, 100);
  if (shown && !historyNav_) history_.Add(addressOrId);
  return shown;
}

// Replaces menu_ before the page is loaded, so the menu belongs to the new document from here on.
// Each step reported by PrepareDocument moves the progress by 2.
QString TLegitWebbrowser::PrepareForView(const QString& text) {
  TPreparedDocument doc = PrepareDocument(text, style_, *rows_, [this](int) {
    progress_.Advance(2);
    Post(pkProgress, progress_.Position);
  });
  menu_ = std::move(doc.Menu);
  return doc.Html;
}

// loading_ must be set by the caller, because the loadFinished handler sets loadDone_ only then;
// otherwise the wait would run its full 30 seconds. The flag is cleared before the start so that
// an earlier load cannot end this wait.
bool TLegitWebbrowser::WaitForLoad(const std::function<void()>& start) {
  loadDone_ = false;
  start();
  WaitMs(LoadWaitMs, [this] { return loadDone_; });
  return loadDone_;
}

void TLegitWebbrowser::LoadHTML(const QString& html) {
  loading_ = true;
  bool done = false;
  try {
    if (rewritten_) {
      // an external page keeps its own address as its base (its origin)
      const QUrl base = page_->url();
      done = WaitForLoad([&] { page_->setHtml(html, base); });
    } else {
      // The key stays the same for the life of this object, so the new text must be stored under
      // it before the view asks for it.
      TLegislationDocuments::Put(key_, html);
      done =
          WaitForLoad([&] { page_->load(TLegislationDocuments::DocumentUrl(key_, QString::number(++loadSerial_))); });
    }
  } catch (...) {
    // Both flags must fall on an exception too: with loading_ left set, Open would refuse every
    // later call and the view's signals would stay ignored.
    loading_ = rewritten_ = false;
    throw;
  }
  // A timeout is only logged; Open still counts the page as shown and adds it to the history.
  if (!done) TUlvekLog::Family().Add(sllWarning, "legislation page not loaded in time");
  loading_ = rewritten_ = false;
}

// Names the document that LinkTarget could not resolve, or else the current one. The entry left in
// info_.url is what Refresh and HistoryStep recognise the not-found page by.
void TLegitWebbrowser::ShowNotFound() {
  const QString name = missing_.isEmpty() ? info_.lid : missing_;
  missing_.clear();
  LoadHTML(NotFoundPage(name));
  info_.url = NotFoundEntry;
  if (!historyNav_) history_.Add(NotFoundEntry);
}

// True lets the view navigate by itself. Links are resolved against info_.url, since a served
// document's own address is not the one its relative links refer to.
bool TLegitWebbrowser::BeforeNavigate(const QUrl& url) {
  if (loading_) return true;
  // a jump inside the shown page
  if (url.hasFragment() && WithoutFragment(url) == WithoutFragment(page_->url())) return true;
  const QString requested = url.toString();
  const QString target = MakeAbsoluteURL(requested, info_.url);
  if (target.contains("about:blank")) return true;
  // Web addresses with one of these marks go on to LinkTarget, like targets without "http", and
  // are looked up in the register.
  if (IsWebAddress(target) && !target.contains("#top") && !target.contains("#text") && !target.contains("#n") &&
      !target.contains("cons_version")) {
    const bool cancel = target != requested;
    browser_->hide();
    externalPage_ = true;
    progress_.Position = 1;
    Post(pkProgress, 1);
    // The view cannot be given another address here, so a link that had to be completed is refused
    // and its full address opened once this call has returned.
    if (cancel) {
      QTimer::singleShot(0, this, [this, target] { Open(target, true); });
      info_.found = false;
    }
    if (!info_.found) info_ = LoadInfoFromPage(target, {});
    if (OnNavigated) OnNavigated(target);
    return !cancel;
  }
  // OpenLinked may load and wait, which must not happen inside the view's navigation request,
  // hence the timer. missing_ keeps the name for ShowNotFound.
  const QString id = LinkTarget(*rows_, target, &missing_);
  progress_.Position = 1;
  QTimer::singleShot(0, this, [this, id] { OpenLinked(id); });
  return false;
}

// The form may take the document over, for example into another tab. info_ changes only after a
// successful opening, so a failed one keeps the not-found mark.
void TLegitWebbrowser::OpenLinked(const QString& id) {
  bool handled = false;
  if (OnBeforeOpen) OnBeforeOpen(id, handled);
  if (handled) return;
  if (Open(id, false)) {
    info_ = LoadInfo(*rows_, id);
    if (OnNavigated) OnNavigated(id);
  }
}

void TLegitWebbrowser::DocumentComplete(bool ok) {
  if (loading_) return;
  // externalPage_ stays set on this path, so the navigation that follows is still rewritten.
  if (!ok) {  // a navigation given up or refused: the next one completes
    browser_->show();
    return;
  }
  const QString address = page_->url().toString();
  // a hidden view does not hand out its page: shown again before it is read
  browser_->show();
  if (externalPage_ && !address.contains("&layout=original")) {
    QString html;
    GetHTML(html);
    const TPreparedExternalPage prepared = PrepareExternalPage(html, address);
    if (!menu_.empty()) menu_ = ParseMenu(prepared.MenuEntries);
    if (!info_.found) info_.lid = page_->title();
    // a page written into the view directly may not pass 2 MB: a bigger one stays as delivered
    if (!prepared.Html.isEmpty() && prepared.Html.toUtf8().size() < MaxWrittenPage) {
      // Must be set before the call: LoadHTML chooses setHtml by it, and clears it afterwards.
      rewritten_ = true;
      LoadHTML(prepared.Html);
    }
  }
  browser_->show();
  externalPage_ = false;
  Post(pkFinished, 100);
  PostStatusCaption();
}

// Only loads run by the view report here; the program's own move the progress in fixed steps.
void TLegitWebbrowser::ProgressChange(int percent) {
  if (loading_) return;
  if (progress_.Change(percent, 100)) Post(pkProgress, progress_.Position);
  else Post(pkFinished, 100);
}

void TLegitWebbrowser::GoTo(const QString& target) {
  if (target == "top") {
    RunScript(page_, "window.scrollTo(0,0);");
  } else if (target.startsWith('#')) {
    // "#par5" looks for the element "par5"; if the page has none, nothing moves.
    RunScript(page_, "var e=document.getElementById(" + JsString(target.mid(1)) + ");if(e)e.scrollIntoView();");
  } else if (target.contains("history-")) {
    HistoryGo(target);
  } else {
    Open(target, IsWebAddress(target));
  }
}

void TLegitWebbrowser::HistoryStep(bool forward) {
  OpenHistoryEntry(history_.Step(forward, info_.url == NotFoundEntry));
}

void TLegitWebbrowser::HistoryGo(const QString& target) { OpenHistoryEntry(history_.Go(target)); }

// Opens an entry the history moved to, without adding it to the history again.
void TLegitWebbrowser::OpenHistoryEntry(const std::optional<QString>& entry) {
  // No entry means the history had nowhere to move.
  if (!entry) return;
  historyNav_ = true;
  const bool ok = Open(*entry, IsWebAddress(*entry));
  historyNav_ = false;
  if (!ok) return;
  info_ = LoadInfo(*rows_, *entry);
  if (OnNavigated) OnNavigated(*entry);
}

void TLegitWebbrowser::Refresh() {
  // The not-found page has nothing to load again, so refreshing it steps back instead.
  if (info_.url == NotFoundEntry) {
    HistoryStep(false);
    return;
  }
  historyNav_ = true;
  if (IsWebAddress(info_.url)) page_->load(QUrl(info_.url));
  else Open(info_.id, false);
  historyNav_ = false;
}

// Not-found entries are left out, so positions differ from those in the history: "12", not found,
// "15" give two titles, the second for the third entry. An entry without a row shows as it is.
void TLegitWebbrowser::HistoryTitles(QStringList& titles) const {
  titles.clear();
  for (const QString& entry : history_.Entries) {
    if (entry == NotFoundEntry) continue;
    if (IsWebAddress(entry)) {
      const auto row = rows_->RowByUrl(entry);
      titles << (row ? row->Nazev : entry);
    } else {
      bool ok = false;
      const int64_t id = entry.toLongLong(&ok);
      const auto row = ok ? rows_->RowById(id) : std::nullopt;
      titles << (row ? row->Lid : entry);
    }
  }
}

// Leaves html empty when the page does not answer within 10 seconds.
void TLegitWebbrowser::GetHTML(QString& html) {
  auto done = std::make_shared<bool>(false);
  auto text = std::make_shared<QString>();
  page_->toHtml([done, text](const QString& h) {
    *text = h;
    *done = true;
  });
  WaitMs(ScriptWaitMs, [done] { return *done; });
  html = *text;
}

// The keys are the "src" values as written in the page, not resolved ones. Relative sources,
// repeated ones, failed downloads and data that is no picture are skipped, so a missing key is
// normal.
void TLegitWebbrowser::CollectImages(TLegislationImages& images) {
  const QStringList sources =
      RunScript(page_, "Array.from(document.images).map(function(i){return i.getAttribute('src')||'';})")
          .toStringList();
  const TLegislationProxy proxy = CurrentLegislationProxy();
  TClientOptions options;
  if (proxy.UseSettings && !proxy.Host.isEmpty()) {
    options.Proxy = (proxy.Host + ':' + QString::number(proxy.Port)).toStdString();
    if (!proxy.User.isEmpty()) options.ProxyUserPwd = (proxy.User + ':' + proxy.Password).toStdString();
  }
  options.ConnectTimeoutMs = 10000;
  options.StallTimeoutMs = 10000;
  // 32 << 20 is 33554432 bytes, 32 MB for one picture.
  options.MaxAnswer = size_t(32) << 20;
  TCurlClient client;
  std::string error;
  if (!client.Open(options, error)) return;
  for (const QString& src : sources) {
    if (!src.contains("http") || images.contains(src)) continue;
    const THttpResult r = client.Get(src.toStdString(), [] { return false; });
    if (r.Status != 200) continue;
    const QImage picture = QImage::fromData(QByteArray::fromStdString(r.Body));
    if (picture.isNull()) continue;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no transparency, so the picture is brought to a format without an alpha channel
    // first.
    if (picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG")) images.insert(src, jpeg);
  }
}

}  // namespace ulvek
