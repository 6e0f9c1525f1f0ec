/*
 * Lets the user pick a point on a map for a company's address. A search hands the address to a
 * geocoding job, and its answer comes back as a window message to PendingThreadCallBack, which
 * fills the edits and gives the reply's HTML to LoadHTML. That writes the page into a blank
 * document, and WebDocumentComplete then adds a click script and starts the timer. From there a
 * click travels through the page's console message into the GPS edit, while the timer only
 * displays the position under the mouse. pageReady_ and FClosing keep late events from acting on a
 * page that is not ready or a form that is going away.
 */
#include "browser/GpsForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QNetworkProxy>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <memory>

#include "controls/AlignLayout.h"
#include "controls/CloseBar.h"
#include "controls/LabelPanel.h"
#include "controls/MapPicker.h"
#include "controls/Themes.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/DialogResult.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/TextUtils.h"
#include "browser/LegislationScheme.h"
#include "modules/transport/CMRTexts.h"
#include "platform/MainThread.h"
#include "server/GpsUtils.h"
#include "server/PendingMessages.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

constexpr int kGpsTimerMs = 150;
// Limit for each wait, not for a whole page. LoadHTML and WebDocumentComplete wait three times in
// a row (blank page, written page, click script), so one page can take up to 3 x 15 = 45 seconds.
constexpr int kGpsPageWaitMs = 15000;
constexpr const char* kGpsEditMask = "99\u00B099'99.999\"A, 99\u00B099'99.999\"A;_";

// The map page may reach the web, never local files.
class TGpsRequestFilter final : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme().toLower();
    // This is a list of what may pass, so a scheme not named here, such as file or qrc, is
    // blocked.
    if (scheme != "http" && scheme != "https" && scheme != "data" && scheme != "about" && scheme != "blob")
      info.block(true);
  }
};

// One profile for the map pages, kept in memory only.
QWebEngineProfile* MapProfile() {
  // Made at the first call and shared by later forms. The request filter hangs on the profile and
  // not on the page, so a map page must be built with this profile to be filtered.
  static QWebEngineProfile* profile = nullptr;
  if (profile) return profile;
  profile = NewWebViewProfile();
  profile->setUrlRequestInterceptor(new TGpsRequestFilter(profile));
  return profile;
}

QString GpsTranslatorText(const char* key, const char* field) { return UTF8ToText(TranslatorField(key, field)); }

// A text as a script's string literal.
QString ScriptString(const QString& text) {
  // QJsonDocument holds an array or an object but no bare string, so the text is wrapped in an
  // array and the brackets are cut off again: for the text a the compact form is ["a"], 5 bytes,
  // and mid(1, 3) leaves "a" with its quotes. JSON escapes quotes and line breaks, so they cannot
  // end the literal early.
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

}  // namespace

// ----- the page ----------------------------------------------------------------------

const QString TGpsWebPage::ClickMark = QStringLiteral("\u0001ulvek-map-click\u0001");

TGpsWebPage::TGpsWebPage(QWebEngineProfile* profile, TGPSForm* form) : QWebEnginePage(profile, form), form_(form) {
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
}

// The navigation type and the main frame flag are ignored, so a frame inside the page is held to
// the same rule as the page itself.
bool TGpsWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  return TGPSForm::NavigationAllowed(url);
}

QWebEnginePage* TGpsWebPage::createWindow(WebWindowType) { return nullptr; }

// Clicks arrive here as console text: ClickMark, then 1 and the marker's inner HTML, or a lone 0
// when the page has no marker. After the mark, "150.1, 14.4" therefore means found with the text
// "50.1, 14.4". Console output without the mark is dropped. The format must match the script in
// WebDocumentComplete.
void TGpsWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                           const QString&) {
  if (!form_ || !message.startsWith(ClickMark)) return;
  const QString rest = message.mid(ClickMark.size());
  form_->OnElementClick(rest.mid(1), rest.startsWith(QLatin1Char('1')));
}

// ----- the form ------------------------------------------------------------------------

bool TGPSForm::NavigationAllowed(const QUrl& url) { return url.toString().contains(QLatin1String("about:blank")); }

// The return value of ParseCoordinates is not used; callers recognise an unreadable text by the
// empty result.
QString TGPSForm::CoordinatesOf(const QString& positionText) {
  QString result;
  ParseCoordinates(positionText, result);
  return result;
}

TGPSForm::TGPSForm(QWidget* owner, const QString& addressLabel, const QString& postcode, const QString& street,
                   const QString& city)
    : TUlvekAppForm(owner) {
  setObjectName(QStringLiteral("GPSForm"));
  setWindowFlag(Qt::Window, true);
  setWindowModality(Qt::ApplicationModal);
  HelpContext = 2200;
  resize(900, 700);
  const TDialogFrame frame = AddDialogFrame(this, [this] { btn_okClick(); });
  PanelTop = frame.Title;
  StatusBarPanel = frame.Status;
  PanelBottom = frame.Buttons.Panel;
  btn_ok = frame.Buttons.Ok;
  btn_cancel = frame.Buttons.Cancel;

  gb = MakeAligned<TUlvekGroupBox>(this, "gb", TAlign::alTop, 84);
  SetAlignMargins(gb, QMargins(8, 5, 8, 0));
  edt_address = new TUlvekEdit(gb);
  edt_address->setObjectName(QStringLiteral("edt_address"));
  edt_address->SetLabelPosition(TLabelPosition::lpAbove);
  edt_address->setGeometry(10, 40, 430, 24);
  btn_search = new TUlvekSVGButton(gb);
  btn_search->setObjectName(QStringLiteral("btn_search"));
  btn_search->setGeometry(448, 37, 110, 30);
  btn_search->SetImageName(QStringLiteral("search"));
  btn_search->OnClick = [this] { btn_searchClick(); };
  edt_gps = new TUlvekMaskedEdit(gb);
  edt_gps->setObjectName(QStringLiteral("edt_gps"));
  if (TMYBoundLabel* l = edt_gps->LabelCaption()) l->setText(QStringLiteral("GPS"));
  edt_gps->setGeometry(570, 40, 300, 24);
  TAlignLayout::Of(gb)->SetAnchors(edt_gps, akTop | akRight);

  Web = MakeAligned<QWebEngineView>(this, "Web", TAlign::alClient);
  SetAlignMargins(Web, QMargins(8, 5, 8, 5));
  Web->setContextMenuPolicy(Qt::NoContextMenu);
  page_ = new TGpsWebPage(MapProfile(), this);
  Web->setPage(page_);
  WatchViewSurface();
  WebTimer = new QTimer(this);
  WebTimer->setObjectName(QStringLiteral("WebTimer"));
  WebTimer->setInterval(kGpsTimerMs);
  connect(WebTimer, &QTimer::timeout, this, [this] { WebTimerTimer(); });

  FindFormControls();
  StatusBarPanel->SetupPanels({480, 260}, {false, true}, true);
  // Both panels render HTML, so text put into them with SetStatusText has to be escaped first, as
  // ShowPosition and edt_addressEnter do.
  for (int i = 0; i < 2; ++i)
    if (TLabelPanel* p = StatusBarPanel->GetPanel(i)) p->SetTyp(TLabelPanelTyp::lptHTML);

  if (TMYBoundLabel* l = edt_address->LabelCaption()) l->setText(addressLabel);
  // The arg call with several texts replaces all places in one pass, so a percent sign and digit
  // inside an address part are not taken for a placeholder.
  edt_address->setText(QStringLiteral("%1 %2, %3").arg(postcode, city, street));
  TStaticActions::SetupEdit(edt_address, TEditControlType::AEText, 0);
  edt_gps->setInputMask(QString::fromUtf8(kGpsEditMask));
  // Connected only after the address has been filled in, so that the initial text does not run
  // edt_addressEnter.
  for (QLineEdit* e : std::initializer_list<QLineEdit*>{edt_address, edt_gps}) {
    connect(e, &QLineEdit::textChanged, this, [this, e] { edt_addressEnter(e); });
    e->installEventFilter(this);
  }
  connect(edt_address, &QLineEdit::returnPressed, this, [this] { btn_searchClick(); });
  const QString cancel = GpsTranslatorText("btn_cancel", "t");
  btn_cancel->SetCaption(cancel.isEmpty() ? QStringLiteral("Zrušit") : cancel);
  const QString search = GpsTranslatorText("edt_search", "t2");
  btn_search->SetCaption(search.isEmpty() ? QStringLiteral("Hledat") : search);
  FPositionCaption = GpsTranslatorText("position", "t");
  if (FPositionCaption.isEmpty()) FPositionCaption = QStringLiteral("Pozice");
  target_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) -> int64_t {
    return m.Msg == WM_PENDING_CALLBACK ? PendingThreadCallBack(m) : 0;
  });
  Loaded();
  SetFormStyle();
}

TGPSForm::~TGPSForm() {
  // Set before the rest of the teardown, so that handlers which check it do nothing from here on.
  FClosing = true;
  WebTimer->stop();
  if (TThreadPool* pool = ServerServices().Pool) pool->TerminateOwner(this);
  QApplication::restoreOverrideCursor();
}

// Finds the child widget that receives the view's mouse events, since a filter on Web itself would
// not see them. It is called again on each show and after each page because the child can appear
// late or change; the comparison with surface_ keeps the filter from being installed again on the
// same child. Mouse tracking delivers moves without a pressed button.
void TGPSForm::WatchViewSurface() {
  // the view draws into a child made when it is first shown
  if (QWidget* surface = Web->focusProxy(); surface && surface != surface_) {
    surface_ = surface;
    surface->installEventFilter(this);
    surface->setMouseTracking(true);
  }
}

void TGPSForm::showEvent(QShowEvent* e) {
  TUlvekAppForm::showEvent(e);
  WatchViewSurface();
  if (!FSearchPending) return;
  FSearchPending = false;
  // Queued with a zero delay, so the search starts from the event loop after this show event has
  // been handled. Clearing FSearchPending limits the automatic search to the first show.
  QTimer::singleShot(0, this, [this] { btn_searchClick(); });
}

// Only watches: events still go on to the base class. mouseOverWeb_ decides whether WebTimerTimer
// asks the page for a position.
bool TGPSForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == surface_) {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) mouseOverWeb_ = true;
    if (event->type() == QEvent::Leave) mouseOverWeb_ = false;
  } else if (event->type() == QEvent::FocusIn && (watched == edt_address || watched == edt_gps)) {
    edt_addressEnter(qobject_cast<QWidget*>(watched));
  }
  return TUlvekAppForm::eventFilter(watched, event);
}

void TGPSForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    SetModalResult(mrDialogCancel);
    close();
    return;
  }
  TUlvekAppForm::keyPressEvent(e);
}

void TGPSForm::btn_searchClick() {
  // Override cursors form a stack, so each set needs its restore. With an address the wait cursor
  // stays until PendingThreadCallBack removes it; the early return has to remove it itself.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  WebTimer->stop();
  const QString address = edt_address->text().trimmed();
  if (address.isEmpty()) {
    QApplication::restoreOverrideCursor();
    return;
  }
  // The form is passed as the job's owner, the same key the destructor gives to TerminateOwner.
  RequestGeocode(this, target_, address);
}

void TGPSForm::btn_okClick() {
  SetModalResult(mrDialogOk);
  close();
}

int64_t TGPSForm::PendingThreadCallBack(const TWindowMessage& message) {
  TThreadProgressInfo info;
  const std::shared_ptr<THTTPPendingThread> thread = PendingThreadOfMessage(message, info);
  if (!thread) {
    QApplication::restoreOverrideCursor();
    return 1;
  }
  if (thread->GetJobName() == "gps" && thread->GetRequestState() == rsOk) {
    const RawUTF8 answer = thread->GetAnswer();
    const TGeocodeReply reply = ReadGeocodeReply(answer);
    if (reply.Ok) {
      // Both setText calls run edt_addressEnter through textChanged, so with the address set last
      // the status bar ends on the address. The caption is still set explicitly, because an
      // unchanged address sends no textChanged.
      edt_gps->setText(reply.Coordinates);
      edt_address->setText(reply.Address);
      PanelTop->SetCaption(reply.Address);
      LoadHTML(reply.Html);
    } else {
      // the user sees the page he had; the log keeps the answer
      EUlvekException e({UTF8ToText(answer)}, Err_connection_server, GetAllData(), this);
      e.Log();
    }
  }
  // The job is released only after its answer has been used; the local shared_ptr holds it until
  // then, also through the waits in LoadHTML.
  if (TThreadPool* pool = ServerServices().Pool) pool->TerminateProcess(thread.get());
  QApplication::restoreOverrideCursor();
  return 1;
}

void TGPSForm::LoadHTML(const QString& html) {
  if (html.trimmed().isEmpty()) return;
  Web->setCursor(Qt::WaitCursor);
  // Keeps the timer from querying a document that is being replaced; WebDocumentComplete sets it
  // again.
  pageReady_ = false;
  auto blank = std::make_shared<bool>(false);
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(page_, &QWebEnginePage::loadFinished, this, [blank](bool) { *blank = true; });
  page_->setUrl(QUrl(QStringLiteral("about:blank")));
  WaitMs(kGpsPageWaitMs, [this, blank] { return *blank || FClosing; });
  // Only the blank page's load may set the flag, so later loadFinished signals must not reach it.
  disconnect(*connection);
  if (FClosing || !*blank) {
    if (!FClosing) Web->unsetCursor();
    return;
  }
  // the page is written into the blank document, which keeps its address
  auto written = std::make_shared<bool>(false);
  // Writing into the open document needs no navigation, which acceptNavigationRequest would refuse
  // for other addresses. The flag is shared with the callback because the answer may come after
  // the wait has run out and this function has returned.
  page_->runJavaScript(QStringLiteral("document.open();document.write(%1);document.close();true;").arg(ScriptString(html)),
                       [written](const QVariant&) { *written = true; });
  WaitMs(kGpsPageWaitMs, [this, written] { return *written || FClosing; });
  if (FClosing) return;
  Web->unsetCursor();
  if (*written) WebDocumentComplete();
}

void TGPSForm::WebDocumentComplete() {
  // every click in the page reports the marker once the page's own handlers ran
  const QString sink = QStringLiteral(
                           "(function(){var mark=%1;document.addEventListener('click',function(){"
                           "var m=document.getElementById('marker');console.log(mark+(m?'1'+m.innerHTML:'0'));});"
                           "return true;})()")
                           .arg(ScriptString(TGpsWebPage::ClickMark));
  auto done = std::make_shared<bool>(false);
  page_->runJavaScript(sink, [done](const QVariant&) { *done = true; });
  WaitMs(kGpsPageWaitMs, [this, done] { return *done || FClosing; });
  if (FClosing) return;
  ++pagesShown_;
  // True only if the click script answered in time. The timer starts in either case, but its
  // handler returns at once while this is false.
  pageReady_ = *done;
  WatchViewSurface();
  WebTimer->start();
}

void TGPSForm::ShowPosition(const QString& coordinates, bool topPanel) {
  const QString text = FPositionCaption + QStringLiteral(": ") + coordinates;
  SetStatusText(text.toHtmlEscaped(), 1);
  if (topPanel) PanelTop->SetCaption(text);
}

void TGPSForm::OnElementClick(const QString& markerText, bool found) {
  // A click on a page without a marker leaves the coordinates already in the edit untouched.
  if (!found || FClosing) return;
  const QString coordinates = CoordinatesOf(markerText);
  if (coordinates.isEmpty())
    TUlvekLog::Family().Add(sllWarning, "map marker without a position: " + StringToUTF8Text(markerText.left(80)));
  {
    // Without the blocker, textChanged would run edt_addressEnter and overwrite the first status
    // panel. The modified mark comes after setText, as the text is set by code and not typed.
    const QSignalBlocker quiet(edt_gps);
    edt_gps->setText(coordinates);
  }
  edt_gps->SetModified(true);
  ShowPosition(coordinates, false);
}

void TGPSForm::WebTimerTimer() {
  if (!mouseOverWeb_ || !pageReady_ || FClosing) return;
  // The script answers later, possibly when the form is gone, so the callback checks a guarded
  // pointer before it touches any member. A page without a position element gives null, and the
  // last shown position stays.
  QPointer<TGPSForm> self(this);
  page_->runJavaScript(
      QStringLiteral("(function(){var p=document.getElementById('position');return p?p.innerText:null;})()"),
      [self](const QVariant& v) {
        if (!self || self->FClosing || v.isNull() || !v.isValid()) return;
        const QString coordinates = CoordinatesOf(v.toString());
        if (coordinates.isEmpty())
          TUlvekLog::Family().Add(sllDebug, "map position unreadable: " + StringToUTF8Text(v.toString().left(80)));
        self->ShowPosition(coordinates, true);
      });
}

// Serves both focus and text changes. The label of the GPS edit is read separately, since the
// first cast covers only TUlvekEdit. Only the address edit also changes the title.
void TGPSForm::edt_addressEnter(QWidget* sender) {
  auto* edit = qobject_cast<QLineEdit*>(sender);
  if (!edit) return;
  QString label;
  if (auto* e = qobject_cast<TUlvekEdit*>(sender); e && e->LabelCaption()) label = e->LabelCaption()->text();
  if (sender == edt_gps && edt_gps->LabelCaption()) label = edt_gps->LabelCaption()->text();
  SetStatusText(QStringLiteral("<b>%1: </b>%2").arg(label.toHtmlEscaped(), edit->text().toHtmlEscaped()), 0);
  if (edit == edt_address) PanelTop->SetCaption(edit->text());
}

void TGPSForm::SetFormStyle() {
  TUlvekAppForm::SetFormStyle();
  ApplyThemeToControls(ActiveTheme(), {btn_ok, btn_cancel, btn_search, PanelBottom, gb, edt_gps, edt_address}, {});
}

// ----- the company editor's map picker ------------------------------------------

namespace {

class TMapPickerWindow final : public IMapPicker {
 public:
  std::optional<QString> Pick(QWidget* owner, const TMapPickerAddress& a) override {
    auto* form = new TGPSForm(owner, a.Label, a.Postcode, a.Street, a.City);
    // The form could be destroyed while the modal loop runs, for instance together with its owner.
    // The guard is then null: no text is read, and deleting null does nothing. Otherwise the text
    // is copied before the form is deleted, and any result but OK returns no value.
    QPointer<TGPSForm> guard(form);
    const int result = form->ShowModal();
    std::optional<QString> picked;
    if (guard && result == mrDialogOk) picked = form->edt_gps->text();
    delete guard.data();
    return picked;
  }
};

}  // namespace

// One picker object without state of its own serves all calls; each Pick builds a new form.
void ConnectMapPicker() { TSeam<IMapPicker>::Connect(std::make_shared<TMapPickerWindow>()); }

}  // namespace ulvek
