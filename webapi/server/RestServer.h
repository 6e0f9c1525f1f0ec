#pragma once
// TUlvekRestServer: the routes under "api/" of the local web server and what
// they share. Each request gets a route context of its own (parameters,
// session, company, language, data-key switches); a route never changes
// process-wide state (the active company, the program's language, the
// settings' switches), so that requests run side by side in the server's
// worker threads.

#include <httplib.h>

#include <QDateTime>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>

#include "data/base/UlvekTypes.h"
#include "webapi/server/RouteParams.h"
#include "webapi/server/WebSessions.h"

namespace ulvek {

class TBasicData;
class TUlvekHttpServer;

// The fixed status documents of the routes.
inline constexpr const char* kStatusOK = R"({"status":200,"msg":"OK"})";
inline constexpr const char* kStatusNA = R"({"status":200,"msg":"NA"})";
inline constexpr const char* kJsonType = "application/json; charset=UTF-8";
inline constexpr const char* kHtmlType = "text/html; charset=UTF-8";

// One request as a route sees it.
struct TRouteContext {
  TRouteContext(const httplib::Request& request, httplib::Response& response) : Request(request), Response(response) {}
  const httplib::Request& Request;
  httplib::Response& Response;
  std::string Route;  // lower case
  std::string Rest;   // the path after the route name, as it came (percent-escaped)
  TRouteParams Params;
  std::optional<TWebSession> Session;
  int64_t Company = 0;          // the company the request works for (set by OpenFileData)
  RawUTF8 Language;             // the data language of the answer
  bool EnglishClassNames = false;  // the data-key switch of English class names
  bool Secure = false;          // came over TLS

  // A parameter by its name; empty when missing.
  const std::string& Param(const std::string& name) const;
  // JSON answer with status 200 (or the one given).
  void AnswerJson(const std::string& json, int status = 200);
  // The same taking the text over (a large answer is not copied).
  void AnswerJson(std::string&& json, int status = 200);
  // A failure: the status, the HTML header and the body (empty unless given).
  void AnswerFailure(int status, const std::string& body = {});
  // False, with the answer 403, when the session may not see the company.
  bool AllowCompany(int64_t company);
};

using TRouteHandler = std::function<void(TRouteContext&)>;

class TUlvekRestServer {
 public:
  TUlvekRestServer(TUlvekHttpServer& owner, QString webFolder, QString cacheFolder);
  ~TUlvekRestServer();
  TUlvekRestServer(const TUlvekRestServer&) = delete;
  TUlvekRestServer& operator=(const TUlvekRestServer&) = delete;

  // Adds (or replaces) the handler of a route of the route table.
  void AddRoute(const std::string& name, TRouteHandler handler);
  // Answers a request whose URL (after the request filter) begins with
  // "/api/" or "api/"; apiPath is the rest after that prefix.
  void Dispatch(const httplib::Request& request, httplib::Response& response, std::string_view apiPath,
                std::string_view query, bool secure);

  TWebSessionStore& Sessions() { return sessions_; }
  TLoginThrottle& LoginThrottle() { return throttle_; }
  TUlvekHttpServer& Owner() { return owner_; }
  const QString& WebFolder() const { return webFolder_; }
  // The folder of the temporary PDF files ("webcache" in the cache folder).
  QString PdfFolder() const;

  // Called for each counted request: wakes a paused synchronisation once for
  // all concurrent callers and waits for it at most WakeWait.
  void RecordActivity();
  std::chrono::milliseconds WakeWait{30000};

  // The force-refresh flag of the browser client and its aging.
  void SetForceRefresh();
  void ClearForceRefresh();
  // The flag as the route "refresh" reports it: the first call after a
  // setting starts a window of two minutes, after which it is cleared.
  bool AgeForceRefresh();
  bool ForceRefreshSet() const { return forceRefresh_.load(); }

  // Deletes the files of the PDF folder older than 60 seconds, except keep.
  void CleanWebCache(const QString& keep = {});
  // Answers the file: fullPath, or the web client folder + relative + the
  // rest of the URI (inside that folder only). False when there is no file;
  // nothing is answered then.
  bool ReturnFile(const std::string& relative, TRouteContext& context, const QString& fullPath = {});
  // ReturnFile of a folder of the web client; 404 when there is no file.
  void ReturnStaticFile(const std::string& relativeFolder, TRouteContext& context);
  // A web setting by its setting id (10 EnClass, 21 WebColumns, 87
  // WebCompany, 88 WebFile): the service's provider, else the desktop's.
  RawUTF8 GetWebSetting(int settingId);
  // The display name of a language code from the client's "lang.json".
  RawUTF8 LanguageName(const RawUTF8& code);
  // Forgets what was read of the client's files (a new client was unpacked).
  void ForgetClientFiles();
  // The data set of a register file, opened when needed; one caller at a
  // time. The file's owner company goes into the context.
  TBasicData* OpenFileData(TRouteContext& context, int64_t fileId);
  // The local path of a report template (the customer's own when it has one).
  QString TemplatePath(const QString& name, const RawUTF8& language);

  // Test seam: what RecordActivity does to wake the synchronisation (the
  // update thread of the server services when empty).
  void SetWakeSynchronisation(std::function<void()> wake);
  // Test seam: the clock of CleanWebCache (the system's UTC time when empty).
  void SetWebCacheClock(std::function<QDateTime()> clock);

 private:
  // Before a route: false when the request is answered (no such route).
  bool BeforeURI(TRouteContext& context, const TRoutePolicy* policy);
  // After it: the headers of every answer.
  void AfterURI(TRouteContext& context);
  void RouteStatus(TRouteContext& context);
  void RouteLive(TRouteContext& context);
  void RouteError(TRouteContext& context);
  void RouteSentEmail(TRouteContext& context);
  void RouteHtml(TRouteContext& context);
  bool SendServerRequest(const nlohmann::ordered_json& request);

  TUlvekHttpServer& owner_;
  QString webFolder_, cacheFolder_;
  // routes may be added while requests run
  mutable std::shared_mutex routesLock_;
  std::map<std::string, std::shared_ptr<const TRouteHandler>, std::less<>> routes_;
  TWebSessionStore sessions_;
  TLoginThrottle throttle_;

  std::atomic<bool> forceRefresh_{false};
  std::atomic<int64_t> forceRefreshTick_{0};

  std::mutex cacheLock_;  // the clean-up of the PDF folder
  std::function<QDateTime()> webCacheClock_;

  std::mutex languagesLock_;
  std::map<std::string, std::string> languageNames_;
  bool languagesRead_ = false;

  std::mutex wakeLock_;
  std::function<void()> wakeSynchronisation_;
  std::condition_variable wakeDone_;
  bool waking_ = false;
  uint64_t wakeRound_ = 0;

  std::mutex openLock_;
  std::condition_variable openDone_;
  bool opening_ = false;

  std::mutex liveLock_;
  std::string liveAnswer_;
  std::chrono::steady_clock::time_point liveTime_{};

  std::mutex errorLock_;
  std::map<std::string, std::chrono::steady_clock::time_point> anonymousErrors_;
  std::optional<std::chrono::steady_clock::time_point> lastErrorMail_;
};

}  // namespace ulvek
