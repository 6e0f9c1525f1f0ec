/*
 * Turns an API path into the call of a registered handler and holds the state that handlers share.
 * Dispatch cuts off the route name, looks up its policy, checks session, rights and origin, then
 * fills in parameters and language and runs the handler, turning its exceptions into a 500.
 * Requests run on many threads at once, so routes, waking, file opening, language names, cache and
 * error times are guarded by separate locks. RecordActivity ties the requests to the background
 * synchronisation: it wakes a sleeping one and then raises the force-refresh flag, which
 * AgeForceRefresh lets expire.
 */
#include "webapi/server/RestServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "data/base/LogDropped.h"
#include "data/base/UlvekLog.h"
#include "data/codec/Secrets.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/text/Identifiers.h"
#include "data/text/JsonDepth.h"
#include "server/DataKeyScope.h"
#include "server/DataModule.h"
#include "server/ItemFiles.h"
#include "server/RegisterFiles.h"
#include "server/ServerRequests.h"
#include "server/UpdateThread.h"
#include "webapi/server/HttpServer.h"
#include "webapi/server/WebFileRoutes.h"
#include "webapi/server/WebDocumentRoutes.h"
#include "webapi/server/WebPaths.h"
#include "webapi/server/WebStartRoutes.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Counted from the first time the flag is asked for, not from when it was raised.
constexpr auto kForceRefreshWindow = std::chrono::milliseconds(120000);
constexpr auto kLiveReuse = std::chrono::seconds(10);
constexpr auto kAnonymousErrorLogEvery = std::chrono::minutes(1);
constexpr auto kErrorMailEvery = std::chrono::minutes(10);
// Attempts in all, the first included.
constexpr int kMailAttempts = 3;

// Taken from the steady clock, so a change of the system time has no effect; only differences
// between two values mean anything.
int64_t TickMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

const char* kUnauthorised = R"({"status":401,"msg":"login"})";
const char* kForbidden = R"({"status":403,"msg":"forbidden"})";

// The "host:port" of an Origin header ("http://host:port").
std::string OriginHost(const std::string& origin) {
  const size_t scheme = origin.find("://");
  std::string host = scheme == std::string::npos ? origin : origin.substr(scheme + 3);
  const size_t slash = host.find('/');
  if (slash != std::string::npos) host.resize(slash);
  return host;
}

// A member of an object by its name, without regard to case.
const json* MemberNoCase(const json& doc, std::string_view name) {
  // The result points into the document, which must outlive it. If several names differ only in
  // case, the first one wins.
  if (!doc.is_object()) return nullptr;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& k = it.key();
    // The lengths are compared first because std::equal is given no end for the second text and
    // would read past a shorter one.
    if (k.size() == name.size() &&
        std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); }))
      return &it.value();
  }
  return nullptr;
}
// A value that is no string comes back as its JSON text, so the number 5 gives "5"; a missing
// member and null give an empty text.
std::string TextOf(const json* v) {
  if (!v || v->is_null()) return {};
  return v->is_string() ? v->get<std::string>() : v->dump();
}
// Accepts the forms a browser script may send: true gives 1, 2.7 gives 2, "3" gives 3. Missing or
// unreadable values give 0.
int64_t NumberOf(const json* v) {
  if (!v) return 0;
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_number()) return int64_t(v->get<double>());
  if (v->is_string()) {
    try {
      return std::stoll(v->get<std::string>());
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

RawUTF8 CustomerId() {
  tState* s = AppState();
  return s ? s->GetCustomerId() : RawUTF8();
}

}  // namespace

// --- the route context ---

const std::string& TRouteContext::Param(const std::string& name) const {
  // A reference is returned, so a missing name needs an empty text that outlives the call. The
  // caller cannot tell a missing parameter from an empty one.
  static const std::string kEmpty;
  auto it = Params.find(name);
  return it == Params.end() ? kEmpty : it->second;
}

void TRouteContext::AnswerJson(const std::string& text, int status) {
  Response.status = status;
  Response.set_content(text, kJsonType);
}

void TRouteContext::AnswerJson(std::string&& text, int status) {
  Response.status = status;
  Response.body = std::move(text);
  // The body is moved in to save a copy of a large answer, so the type must be set by hand;
  // set_header adds a line, and an earlier type would otherwise stay beside it.
  Response.headers.erase("Content-Type");
  Response.set_header("Content-Type", kJsonType);
}

void TRouteContext::AnswerFailure(int status, const std::string& body) {
  Response.status = status;
  Response.set_content(body, kHtmlType);
}

// On false the 403 is already written, so the handler must return without answering again. A
// request without a session is refused for any company.
bool TRouteContext::AllowCompany(int64_t company) {
  if (Session && Session->MaySee(company)) return true;
  AnswerJson(kForbidden, 403);
  return false;
}

// --- the server ---

TUlvekRestServer::TUlvekRestServer(TUlvekHttpServer& owner, QString webFolder, QString cacheFolder)
    : owner_(owner), webFolder_(std::move(webFolder)), cacheFolder_(std::move(cacheFolder)) {
  if (!webFolder_.endsWith(QLatin1Char('/'))) webFolder_ += QLatin1Char('/');
  // An empty folder stays empty; a slash added to it would make it the root of the file system.
  if (!cacheFolder_.isEmpty() && !cacheFolder_.endsWith(QLatin1Char('/'))) cacheFolder_ += QLatin1Char('/');
  // A route needs a handler here and a policy in RoutePolicy: without a policy Dispatch redirects
  // to the start page, without a handler it answers 404. Names are registered in lower case, as
  // Dispatch looks them up.
  AddRoute("status", [this](TRouteContext& c) { RouteStatus(c); });
  AddRoute("live", [this](TRouteContext& c) { RouteLive(c); });
  AddRoute("error", [this](TRouteContext& c) { RouteError(c); });
  AddRoute("sentemail", [this](TRouteContext& c) { RouteSentEmail(c); });
  AddRoute("html", [this](TRouteContext& c) { RouteHtml(c); });
  // The lambdas keep the bare pointer, which is fine because the names are string literals and
  // live as long as the program.
  for (const char* folder : {"fonts", "images", "static", "css", "json"})
    AddRoute(folder, [this, folder](TRouteContext& c) { ReturnStaticFile(std::string("api/") + folder, c); });
  AddStartRoutes(*this);
  AddFileRoutes(*this);
  AddDocumentRoutes(*this);
}

TUlvekRestServer::~TUlvekRestServer() { sessions_.Clear(); }

QString TUlvekRestServer::PdfFolder() const { return cacheFolder_ + QStringLiteral("webcache/"); }

// Registering a name again replaces its handler. The shared pointer lets a request that is already
// running the old one finish with it.
void TUlvekRestServer::AddRoute(const std::string& name, TRouteHandler handler) {
  auto shared = std::make_shared<const TRouteHandler>(std::move(handler));
  std::unique_lock g(routesLock_);
  routes_[name] = std::move(shared);
}

// The checks come from cheap to costly and before the parameters are split, so a refused request
// never reaches SplitURI or a handler.
void TUlvekRestServer::Dispatch(const httplib::Request& request, httplib::Response& response, std::string_view apiPath,
                                std::string_view query, bool secure) {
  TRouteContext c(request, response);
  c.Secure = secure;
  const size_t slash = apiPath.find('/');
  c.Route = std::string(apiPath.substr(0, slash));
  std::transform(c.Route.begin(), c.Route.end(), c.Route.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  // The rest keeps its leading slash: "css/main.css" gives the route "css" and the rest
  // "/main.css"; a bare "status" leaves it empty.
  c.Rest = slash == std::string_view::npos ? std::string() : std::string(apiPath.substr(slash));
  const TRoutePolicy* policy = RoutePolicy(c.Route);
  if (!BeforeURI(c, policy)) return AfterURI(c);
  // who may call the route
  if (policy->Caller != TRouteCaller::Anyone || c.Route == "error") {
    // The route "error" is open to anyone, yet looks for a session too, since RouteError treats
    // reports with and without one differently. A null session is no refusal there.
    c.Session = sessions_.Find(TWebSessionStore::TokenOfCookie(request.get_header_value("Cookie")));
    if (policy->Caller != TRouteCaller::Anyone) {
      // 401 tells the client to log in; 403 below means that the session is valid but lacks the
      // right.
      if (!c.Session) return c.AnswerJson(kUnauthorised, 401);
      const TWebSession& s = *c.Session;
      bool allowed = true;
      // The right 'A' opens each of the three restricted kinds. For the remaining kinds having a
      // session is enough.
      switch (policy->Caller) {
        case TRouteCaller::EditRight: allowed = s.HasRight('E') || s.HasRight('A'); break;
        case TRouteCaller::AdminRight: allowed = s.HasRight('A'); break;
        case TRouteCaller::DownloadRight: allowed = s.HasRight('G') || s.HasRight('A'); break;
        default: break;
      }
      if (!allowed) return c.AnswerJson(kForbidden, 403);
    }
  }
  // a state-changing request from another site's page
  if (policy->ChangesState && request.has_header("Origin") &&
      OriginHost(request.get_header_value("Origin")) != request.get_header_value("Host"))
    return c.AnswerJson(kForbidden, 403);
  // The pointer is copied under the lock and the handler runs without it, so a slow request does
  // not hold up AddRoute.
  std::shared_ptr<const TRouteHandler> handler;
  {
    std::shared_lock g(routesLock_);
    if (auto it = routes_.find(c.Route); it != routes_.end()) handler = it->second;
  }
  if (!handler) {
    c.AnswerFailure(404);
    return AfterURI(c);
  }
  c.Params = SplitURI(c.Rest, query, request.body);
  tState* state = AppState();
  c.Language = c.Session && !c.Session->Language.empty() ? c.Session->Language
                                                         : (state ? state->GetLanguage() : RawUTF8("CZ"));
  c.EnglishClassNames = GetWebSetting(10) == "1";
  try {
    // the server's English class names for this request's thread only
    TDataKeyContext keys = GetDataKeyContext();
    keys.EnClass = c.EnglishClassNames;
    const TScopedDataKeyContext requestKeys(keys);
    (*handler)(c);
  } catch (const std::exception& e) {
    // The text of the exception goes to the log; the client is told no more than the status.
    TUlvekLog::Family().Add(sllError, "web route " + c.Route + ": " + e.what());
    c.AnswerFailure(500);
  }
  AfterURI(c);
}

// False means that the answer is complete and no handler may run.
bool TUlvekRestServer::BeforeURI(TRouteContext& c, const TRoutePolicy* policy) {
  // a URI that names no route: back to the start page
  if (!policy) {
    c.Response.status = 301;
    c.Response.set_header("Location", "/index.html");
    return false;
  }
  // the synchronisation wakes on activity ("refresh" does it itself)
  if (c.Route != "refresh" && c.Route != "files") RecordActivity();
  return true;
}

void TUlvekRestServer::AfterURI(TRouteContext& c) {
  // the browser client is served from the same origin: no cross-origin headers
  if (!c.Response.has_header("X-UA-Compatible")) c.Response.set_header("X-UA-Compatible", "IE=edge");
}

// --- activity and force refresh ---

void TUlvekRestServer::SetWakeSynchronisation(std::function<void()> wake) {
  // Once set, this function replaces the update thread in RecordActivity, which then no longer
  // looks whether that thread is enabled.
  std::lock_guard g(wakeLock_);
  wakeSynchronisation_ = std::move(wake);
}

// Wakes the synchronisation at most once at a time: the first request does it, those that arrive
// meanwhile wait for its result. It can therefore hold a request for about WakeWait. With an
// update thread that is already enabled it returns at once.
void TUlvekRestServer::RecordActivity() {
  std::unique_lock lock(wakeLock_);
  const std::function<void()> wake = wakeSynchronisation_;
  std::shared_ptr<THTTPUpdateThread> thread;
  if (!wake) {
    thread = ServerServices().UpdateThread;
    if (!thread || thread->IsEnabled()) return;
  }
  if (waking_) {
    // another request wakes it already: wait for that one
    const uint64_t round = wakeRound_;
    // Waits for the round number to change, not for waking_ to clear: another wake may begin
    // before this thread gets the lock back, and waking_ would be true again. After WakeWait the
    // request goes on regardless.
    wakeDone_.wait_for(lock, WakeWait, [&] { return wakeRound_ != round; });
    return;
  }
  waking_ = true;
  // Waking can take long, and other requests need this lock to join the wait above.
  lock.unlock();
  try {
    if (wake) wake();
    else {
      thread->SetEnabled(true);
      thread->TriggerAndWait(true, int(WakeWait.count()));
    }
  } catch (const std::exception& e) {
    // The failure ends here so that waking_ is still cleared below; left set, it would make later
    // requests wait out their full time for a wake that nobody performs.
    TUlvekLog::Family().Add(sllWarning, std::string("web server: waking the synchronisation: ") + e.what());
  }
  // Raised before the waiting requests are released, so they find the flag set when they go on.
  SetForceRefresh();
  lock.lock();
  waking_ = false;
  ++wakeRound_;
  wakeDone_.notify_all();
}

void TUlvekRestServer::SetForceRefresh() {
  // 0 stands for "not asked for yet". It is reset before the flag is raised; the other way round a
  // concurrent AgeForceRefresh could judge the new flag by an old time and clear it.
  forceRefreshTick_ = 0;
  forceRefresh_ = true;
}

void TUlvekRestServer::ClearForceRefresh() {
  forceRefresh_ = false;
  forceRefreshTick_ = 0;
}

// The first call after raising the flag starts the window, later ones measure from there. Started
// at tick 5000, it returns true up to 125000; at 125001 it clears the flag and returns false.
bool TUlvekRestServer::AgeForceRefresh() {
  if (!forceRefresh_) return false;
  int64_t expected = 0;
  // At least 1, because 0 is the mark for a window not yet started.
  const int64_t now = std::max<int64_t>(TickMs(), 1);
  // Of several threads asking at once, one stores the start. For the others the exchange fails and
  // puts the stored time into expected, which the next test uses.
  if (forceRefreshTick_.compare_exchange_strong(expected, now)) return true;
  if (now - expected > kForceRefreshWindow.count()) {
    ClearForceRefresh();
    return false;
  }
  return true;
}

// --- files ---

void TUlvekRestServer::SetWebCacheClock(std::function<QDateTime()> clock) {
  std::lock_guard g(cacheLock_);
  webCacheClock_ = std::move(clock);
}

// Removes files last changed more than 60 seconds ago; younger ones stay, as another request may
// just have written them. At 12:00:30 a file of 11:59:29 goes and one of 11:59:30 stays.
void TUlvekRestServer::CleanWebCache(const QString& keep) {
  std::lock_guard g(cacheLock_);
  QDir dir(PdfFolder());
  if (!dir.exists()) return;
  const QDateTime now = webCacheClock_ ? webCacheClock_() : QDateTime::currentDateTimeUtc();
  const QDateTime limit = now.toUTC().addSecs(-60);
  // Made absolute because it is compared as text with the absolute paths of the directory listing.
  const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).absoluteFilePath();
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (f.lastModified().toUTC() >= limit) continue;
    if (!kept.isEmpty() && f.absoluteFilePath() == kept) continue;
    QFile::remove(f.absoluteFilePath());
  }
}

// False means that no file was sent and the caller must answer, usually with 404. A given fullPath
// is used as it stands; otherwise ResolveInside looks for the rest of the URL below the client's
// folder.
bool TUlvekRestServer::ReturnFile(const std::string& relative, TRouteContext& c, const QString& fullPath) {
  QString path;
  if (!fullPath.isEmpty()) {
    const QFileInfo info(fullPath);
    if (!info.isFile()) return false;
    path = info.absoluteFilePath();
  } else {
    const auto found = ResolveInside(webFolder_ + QString::fromStdString(relative), c.Rest);
    if (!found) return false;
    path = *found;
  }
  const QFileInfo info(path);
  // Built from the modification time and the size, so the content need not be read to answer a
  // repeated request. The header is set before the comparison and thus goes out with a 304 as
  // well.
  const std::string etag = "\"" + std::to_string(info.lastModified().toMSecsSinceEpoch()) + "-" +
                           std::to_string(info.size()) + "\"";
  c.Response.set_header("ETag", etag);
  // Only a header that consists of exactly this tag matches; anything else gets the whole file.
  if (c.Request.get_header_value("If-None-Match") == etag) {
    c.Response.status = 304;
    return true;
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  // A file with an office type is offered as a download under its name; for others the type
  // follows from the path and the browser may show them.
  const auto [officeName, officeType] = OfficeMimeType(path);
  std::string type = officeType.isEmpty() ? MimeTypeOf(path.toStdString()) : officeType.toStdString();
  if (!officeType.isEmpty())
    c.Response.set_header("Content-Disposition", "attachment; filename=\"" + officeName.toStdString() + "\"");
  c.Response.status = 200;
  c.Response.set_content(bytes.constData(), size_t(bytes.size()), type);
  return true;
}

void TUlvekRestServer::ReturnStaticFile(const std::string& relativeFolder, TRouteContext& c) {
  if (!ReturnFile(relativeFolder, c)) c.AnswerFailure(404);
}

void TUlvekRestServer::RouteHtml(TRouteContext& c) {
  // a page that does not exist: 404 with the HTML header and no body
  if (!ReturnFile({}, c)) c.AnswerFailure(404);
}

// --- settings, languages, register files, templates ---

RawUTF8 TUlvekRestServer::GetWebSetting(int settingId) {
  // A provider takes over completely: its answer is returned even when empty, and the program's
  // own settings are not consulted.
  if (owner_.SettingsProvider) return owner_.SettingsProvider(owner_, settingId);
  TDataModul* module = DataModul;
  if (!module) return {};
  const TAppSetting& a = module->AppSetting;
  switch (settingId) {
    case 10: return a.EnClass ? "1" : "0";
    case ldWebColumns: return a.WebColumns;
    case ldCompany: return a.WebCompany;
    case ldFiles: return a.WebFile;
    default: return {};
  }
}

// The names are cached as JSON text, and the first element of a code's array is the result: an
// entry ["cs","x"] gives "cs".
RawUTF8 TUlvekRestServer::LanguageName(const RawUTF8& code) {
  std::lock_guard g(languagesLock_);
  auto it = languageNames_.find(code);
  if (it == languageNames_.end()) {
    json doc;
    QFile f(webFolder_ + QStringLiteral("api/json/lang.json"));
    // After one successful read the file is not opened again for a code it does not list. A failed
    // read leaves the flag unset, so the next code not yet cached tries again.
    if (!languagesRead_ && f.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = f.readAll();
      doc = ParseJson<json>(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
      if (doc.is_object() && !doc.empty()) languagesRead_ = true;
    }
    if (!doc.is_object() || doc.empty()) {
      // Without a usable document an entry is made up from the code itself: "DE" gives "de", while
      // "CZ" becomes "cs", the language code for Czech.
      std::string lower = code;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
      if (lower == "cz") lower = "cs";
      doc = json::object();
      doc[code] = json::array({lower, ""});
    }
    for (auto e = doc.begin(); e != doc.end(); ++e) languageNames_[e.key()] = e.value().dump();
    it = languageNames_.find(code);
  }
  if (it != languageNames_.end()) {
    const json v = ParseJson<json>(it->second, nullptr, false);
    if (v.is_array() && !v.empty()) return v[0].is_string() ? v[0].get<std::string>() : v[0].dump();
  }
  std::string lower = code;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  return lower;
}

// Called after a new client has been unpacked. Both must be reset: with the flag still set, the
// emptied cache would never be filled from the new file.
void TUlvekRestServer::ForgetClientFiles() {
  std::lock_guard g(languagesLock_);
  languageNames_.clear();
  languagesRead_ = false;
}

// Returns the loaded data of a register file, opening it if necessary, or null when that fails.
// The company read from the file's row is left in the context for the caller's access check.
TBasicData* TUlvekRestServer::OpenFileData(TRouteContext& c, int64_t fileId) {
  {
    std::unique_lock lock(openLock_);
    // Files are opened one at a time. A flag marks the turn, so openLock_ itself is not held
    // during the slow work.
    openDone_.wait(lock, [this] { return !opening_; });
    opening_ = true;
  }
  TBasicData* result = nullptr;
  try {
    TAllData* all = ServerServices().AllData;
    TBasicData* files = all ? all->GetObject(ldFiles) : nullptr;
    if (files) {
      const RawUTF8 name = files->DB()
                               .Scalar("select JsonGet(Data,'filename') from " + files->TableName + " where ID=?", {fileId})
                               .value_or("");
      const RawUTF8 no =
          files->DB().Scalar("select JsonGet(Data,'no') from " + files->TableName + " where ID=?", {fileId}).value_or("");
      try {
        // A missing or unreadable number sets the company to 0, and opening goes on.
        c.Company = no.empty() ? 0 : std::stoll(no);
      } catch (const std::exception&) {
        c.Company = 0;
      }
      // A file that is already loaded is found by its name and needs no opening.
      if (!name.empty()) result = all->FindObject(name);
      if (!result && !name.empty()) {
        if (auto thread = ServerServices().UpdateThread) thread->SetEnabled(true);
        LoadData items = ldNone, aou = ldNone;
        int r = OpenRegisterFile(items, aou, nullptr, fileId);
        // An answer of "not filled" is closed and tried once more after 30 ms; if the second try
        // ends the same way, that is closed too and the result stays null.
        if (r == rfrNotFilled) {
          CloseRegisterFile(items, aou);
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          r = OpenRegisterFile(items, aou, nullptr, fileId);
          if (r == rfrNotFilled) CloseRegisterFile(items, aou);
        }
        if (r == rfrDone && items != ldNone) {
          result = all->GetObject(items);
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
      }
    }
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllWarning, std::string("web server: opening a register file: ") + e.what());
    // The exception must not leave the method, or opening_ would stay set and block later callers
    // for good.
    result = nullptr;
  }
  {
    std::lock_guard g(openLock_);
    opening_ = false;
  }
  // Waking one waiter is enough, since each of them passes the turn on when it is done.
  openDone_.notify_one();
  return result;
}

// The customer's own template comes before the common one, which also serves when the own one
// cannot be fetched. The path is empty when neither is available.
QString TUlvekRestServer::TemplatePath(const QString& name, const RawUTF8& language) {
  const QString lang = QString::fromStdString(language);
  QString path;
  if (HasOwnTemplate(name)) path = GetItemFile(nullptr, name, lang, CustomerId(), nullptr, 1);
  if (path.isEmpty()) path = GetItemFile(nullptr, name, lang, CommonFileOwner, nullptr, 1);
  return path;
}

// --- the mail, status and error routes ---

bool TUlvekRestServer::SendServerRequest(const json& request) {
  RawUTF8 answer;
  const bool sent = RequestUpdateData(nullptr, "remoteserverrequest", "admin", answer, "A", 1, 0, "", -1, request);
  // A completed transfer is not enough: the answer must also contain the name of the request.
  return sent && answer.find("remoteserverrequest") != std::string::npos;
}

void TUlvekRestServer::RouteStatus(TRouteContext& c) {
  if (TDataModul* module = DataModul) module->WriteLog("Status", kStatusOK, sllHTTP, true);
  c.AnswerJson(kStatusOK);
}

void TUlvekRestServer::RouteLive(TRouteContext& c) {
  // one connection test at a time; its answer serves for a while
  std::lock_guard g(liveLock_);
  const auto now = Clock::now();
  // The lock is held during the test, so requests arriving meanwhile wait and then find a fresh
  // answer here instead of starting tests of their own.
  if (liveAnswer_.empty() || now - liveTime_ >= kLiveReuse) {
    liveAnswer_ = TestServerConnection(nullptr, true);  // no dialog from a worker thread
    if (liveAnswer_.empty()) liveAnswer_ = OfflineTestAnswer;
    // The time is taken again after the test, so the ten seconds of reuse are not shortened by a
    // slow one.
    liveTime_ = Clock::now();
  }
  c.AnswerJson(liveAnswer_);
}

void TUlvekRestServer::RouteError(TRouteContext& c) {
  const std::string text = DecodeBase64Value(c.Param("MESSAGE"));
  if (text.empty()) return c.AnswerFailure(400);
  const auto now = Clock::now();
  if (!c.Session) {
    // anonymous: only logged, at most once a minute per address
    bool log = false;
    {
      std::lock_guard g(errorLock_);
      auto& last = anonymousErrors_[c.Request.remote_addr];
      // A default time marks an address that the lookup has just added; its first report is logged
      // at once.
      if (last == Clock::time_point{} || now - last >= kAnonymousErrorLogEvery) {
        last = now;
        log = true;
      }
      // Keeps the table from growing without end. After it is emptied, each address may log again
      // immediately.
      if (anonymousErrors_.size() > 1000) anonymousErrors_.clear();
    }
    if (log) TUlvekLog::Family().Add(sllWarning, "web client error (no session): " + text.substr(0, 2000));
    return c.AnswerJson(kStatusOK);
  }
  owner_.ErrorReported = true;
  if (TDataModul* module = DataModul) module->WriteLog("Error", text, sllError, true);
  {
    std::lock_guard g(errorLock_);
    if (lastErrorMail_ && now - *lastErrorMail_ < kErrorMailEvery) return c.AnswerJson(kStatusOK);
    // The interval covers the whole server, not one session, and is set before sending, so a
    // failed mail uses it up too. Reports within it are still logged and answered as successful.
    lastErrorMail_ = now;
  }
  json mail = json::object();
  mail["request"] = "mail";
  mail["lic"] = CustomerId();
  mail["sender"] = "";
  mail["recipient"] = CurrentSecrets()->ErrorReportRecipient;
  mail["msg"] = text;
  mail["files"] = json::array();
  mail["copy"] = 0;
  mail["zip"] = 0;
  if (SendServerRequest(mail)) c.AnswerJson(kStatusOK);
  else c.AnswerFailure(400);
}

void TUlvekRestServer::RouteSentEmail(TRouteContext& c) {
  std::string text = DecodeBase64Value(c.Param("VALUE"));
  // line breaks of the message become HTML breaks
  for (size_t p = text.find("\\n"); p != std::string::npos; p = text.find("\\n", p + 4)) text.replace(p, 2, "<br>");
  // Parsed after the replacement above, because the backslash and the n are an escape of the JSON
  // text and would no longer be there afterwards. Unreadable text gives a value that is no object,
  // and the request ends with 400.
  const json doc = ParseJson<json>(text, nullptr, false);
  bool ok = false;
  RawUTF8 last;
  if (doc.is_object() && !doc.empty()) {
    json mail = json::object();
    mail["request"] = "download";
    mail["lic"] = CustomerId();
    mail["sender"] = TextOf(MemberNoCase(doc, "sender"));
    mail["recipient"] = TextOf(MemberNoCase(doc, "recipientEmail"));
    mail["msg"] = TextOf(MemberNoCase(doc, "message"));
    const json* files = MemberNoCase(doc, "files");
    mail["files"] = files && files->is_array() ? *files : json::array();
    mail["copy"] = NumberOf(MemberNoCase(doc, "sendcopy"));
    mail["zip"] = NumberOf(MemberNoCase(doc, "zip"));
    // Tries up to three times without a pause and stops at the first success; the last answer is
    // kept for the log.
    for (int attempt = 0; attempt < kMailAttempts && !ok; ++attempt) {
      RawUTF8 answer;
      const bool sent = RequestUpdateData(nullptr, "remoteserverrequest", "admin", answer, "A", 1, 0, "", -1, mail);
      ok = sent && answer.find("remoteserverrequest") != std::string::npos;
      last = answer;
    }
  }
  if (ok) return c.AnswerJson(kStatusOK);
  // The dash stands for an empty answer, and also for a message that could not be read and was
  // never sent.
  if (TDataModul* module = DataModul) module->WriteLog("sentemail error", last.empty() ? "-" : last, sllInfo, false);
  c.AnswerFailure(400, kStatusNA);
}

}  // namespace ulvek
