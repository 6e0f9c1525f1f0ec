/*
 * Runs one HTTP or HTTPS listener on its own thread, with a pool of workers, and hands the
 * requests to a route dispatcher that lives as long as the listener. Start reads the settings,
 * refreshes the browser client, builds dispatcher and server, installs the hooks, binds, and then
 * lets the listener run; an exception while it builds these goes through Stop. A request passes
 * the pre-routing hook, then Serve, which dispatches, compresses and logs, then Finish, which adds
 * headers. The flag ready_ chooses between the maintenance page and real answers, and lock_ guards
 * the options and the port.
 */
#include "webapi/server/HttpServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "data/base/UlvekLog.h"
#include "data/codec/Digests.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "platform/MainThread.h"
#include "platform/Seams.h"
#include "server/ItemFiles.h"
#include "webapi/server/GuardedServer.h"
#include "webapi/server/RestServer.h"
#include "webapi/server/WebClientArchive.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The library keeps one worker on a connection for as long as it is kept alive, so this bounds the
// connections served at once, not the requests.
constexpr int kWorkerThreads = 32;
// Compared with the uncompressed length: an answer of 1023 bytes goes out as it is, one of 1024 is
// deflated when the client accepts it.
constexpr size_t kDeflateFrom = 1024;
constexpr const char* kArchiveName = "webapi2.zip";
// Where the request's Accept-Encoding is kept: the library would otherwise
// compress answers on its own, of any size.
constexpr const char* kAskedEncoding = "X-Ulvek-Accept-Encoding";

// Goes through the list between the commas and compares each name exactly. With "gzip, deflate"
// the second token is " deflate", which is trimmed before the comparison.
bool AcceptsDeflate(const std::string& acceptEncoding) {
  size_t start = 0;
  while (start < acceptEncoding.size()) {
    size_t end = acceptEncoding.find(',', start);
    if (end == std::string::npos) end = acceptEncoding.size();
    std::string token = acceptEncoding.substr(start, end - start);
    const size_t semi = token.find(';');
    const std::string q = semi == std::string::npos ? std::string() : token.substr(semi);
    token = token.substr(0, semi);
    // A token of blanks gives npos here: the first erase then empties it, and in the second npos +
    // 1 wraps to 0, a valid position in the empty string.
    token.erase(0, token.find_first_not_of(" \t"));
    token.erase(token.find_last_not_of(" \t") + 1);
    if (token == "deflate" && q.find("q=0") == std::string::npos) return true;
    // Behind the last token this lies beyond the end of the text, which ends the loop.
    start = end + 1;
  }
  return false;
}

// zlib-wrapped deflate, as HTTP's "deflate" coding is.
bool Deflate(const std::string& in, std::string& out) {
  // The bound covers input that does not compress at all, so the output buffer cannot be too
  // small. The variable then goes both ways: room on the way in, bytes written on the way out.
  uLongf size = compressBound(uLong(in.size()));
  out.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()), uLong(in.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    return false;
  out.resize(size);
  return true;
}

// The Host header names this machine's loopback: "localhost", 127.x.x.x or
// [::1], with or without a port; an absent Host (HTTP/1.0) passes too.
bool LoopbackHost(const std::string& header) {
  std::string host = header;
  // Must come before the search for a colon, since an IPv6 address has colons of its own.
  // "[::1]:8080" has its bracket at 4, so three characters from 1 are taken: "::1".
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos) return false;
    host = host.substr(1, close - 1);
  } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
    host.resize(colon);
  }
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  // The header is tested for being empty, not the host cut from it: ":8080" also leaves an empty
  // host, but falls through to inet_pton, which refuses it.
  if (header.empty() || host == "localhost" || host == "::1") return true;
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// A missing member and one of another type both give an empty text, which the caller takes as not
// set.
std::string JsonText(const json& settings, const char* key) {
  auto it = settings.find(key);
  return it != settings.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// Zero, negative numbers, fractions and numbers written as text all count as not set:
// "websessionhours": 0 gives the fallback of 8 hours.
int64_t JsonNumber(const json& settings, const char* key, int64_t fallback) {
  auto it = settings.find(key);
  if (it == settings.end()) return fallback;
  if (it->is_number_integer() && it->get<int64_t>() > 0) return it->get<int64_t>();
  return fallback;
}

}  // namespace

// What is not read here (payload limit, request times, connections per address, folders) keeps the
// defaults of the structure, and so does everything when the settings are no object.
TWebServerOptions WebServerOptionsFromSettings(const json& settings) {
  TWebServerOptions o;
  if (!settings.is_object()) return o;
  if (const std::string a = JsonText(settings, "webaddress"); !a.empty()) o.BindAddress = a;
  o.CertFile = JsonText(settings, "webcertfile");
  o.KeyFile = JsonText(settings, "webkeyfile");
  o.SessionLifetime = std::chrono::hours(JsonNumber(settings, "websessionhours", 8));
  o.SessionIdle = std::chrono::minutes(JsonNumber(settings, "websessionminutes", 30));
  o.WakeWait = std::chrono::seconds(JsonNumber(settings, "webwakeseconds", 30));
  return o;
}

TUlvekHttpServer::TUlvekHttpServer(bool readSettings) : readSettings_(readSettings) {}

// Stop joins the listener thread; destroying a std::thread that is still joinable would terminate
// the program.
TUlvekHttpServer::~TUlvekHttpServer() { Stop(); }

// The text is checked in Start, not here. A running listener stays on the port it was bound to,
// while BaseURL and ServerName use the new text at once.
void TUlvekHttpServer::SetPort(const RawUTF8& port) {
  std::lock_guard g(lock_);
  port_ = port;
}

RawUTF8 TUlvekHttpServer::Port() const {
  std::lock_guard g(lock_);
  return port_;
}

void TUlvekHttpServer::SetOptions(TWebServerOptions options) {
  std::lock_guard g(lock_);
  options_ = std::move(options);
  // Options given by a caller win: without this the next Start would replace them by those of the
  // settings file.
  readSettings_ = false;
}

TWebServerOptions TUlvekHttpServer::Options() const {
  std::lock_guard g(lock_);
  return options_;
}

// The folder of the options comes first, then the program's temporary folder. The result is empty
// when neither is known, otherwise it ends with a slash so that names can be appended directly.
QString TUlvekHttpServer::DataFolder() const {
  QString folder = Options().DataFolder;
  if (folder.isEmpty())
    if (tState* s = AppState()) folder = QString::fromStdString(s->TempPath);
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QString TUlvekHttpServer::CacheFolder() const {
  QString folder = Options().CacheFolder;
  if (folder.isEmpty())
    if (tState* s = AppState()) folder = QString::fromStdString(s->CachePath);
  return folder;
}

// Never empty, even without a data folder; whoever needs to know whether there is one must ask
// DataFolder, as UpdateWebClient does.
QString TUlvekHttpServer::WebFolder() const { return DataFolder() + QStringLiteral("webapi/"); }

std::string TUlvekHttpServer::ServerName() const {
  std::string version = VersionText;
  if (version.empty())
    if (tState* s = AppState()) version = s->VersionText;
  return "Ulvek local server " + Port() + " " + version;
}

bool TUlvekHttpServer::Start() {
  // A second call while a server exists builds nothing and tells whether that one is started.
  if (http_) return started_.load();
  if (readSettings_)
    if (tState* s = AppState()) {
      TWebServerOptions o = WebServerOptionsFromSettings(s->GetSettings());
      std::lock_guard g(lock_);
      // The settings file has no members for the two folders, so those already set are carried
      // over before the options are replaced.
      o.DataFolder = options_.DataFolder;
      o.CacheFolder = options_.CacheFolder;
      options_ = std::move(o);
    }
  // The dispatcher and the listener are set up from this one copy, so a SetOptions in the meantime
  // cannot mix two sets.
  const TWebServerOptions o = Options();
  int port = 0;
  try {
    port = std::stoi(Port());
  } catch (const std::exception&) {
    // stoi throws on a text without a number and on one too large for an int; both end in the
    // range check below as an invalid port.
    port = -1;
  }
  if (port <= 0 || port > 65535) {
    TUlvekLog::Family().Add(sllWarning, "web server: no valid port \"" + Port() + "\"");
    return false;
  }
  // Done before there is a listener. A failure to get or unpack the archive is only logged, and
  // the start goes on with the files already there.
  UpdateWebClient();
  try {
    // Created before the listener runs, because Serve takes the pointer without a lock.
    rest_ = std::make_unique<TUlvekRestServer>(*this, WebFolder(), CacheFolder());
    rest_->Sessions().Lifetime = o.SessionLifetime;
    rest_->Sessions().IdleTime = o.SessionIdle;
    rest_->WakeWait = o.WakeWait;
    rest_->SetForceRefresh();
    // what a crash of an earlier run left behind
    rest_->CleanWebCache();
    const bool tls = !o.CertFile.empty() && !o.KeyFile.empty();
    const TRequestGuards guards{o.HeadTime, o.RequestTime, o.PayloadLimit, o.WaitingPerAddress};
    if (tls) http_ = std::make_unique<TGuardedTlsServer>(o.CertFile.c_str(), o.KeyFile.c_str(), guards);
    else
      http_ = std::make_unique<TGuardedServer>(guards);
    tls_ = tls;
    // Creating a TLS server does not throw for an unusable certificate or key; it shows here, and
    // the exception leads to the common cleanup below.
    if (!http_->is_valid()) throw std::runtime_error("the certificate or its key cannot be used");
    // The library takes ownership of the pool and deletes it when listening ends.
    http_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    http_->set_payload_max_length(o.PayloadLimit);
    payloadLimit_ = o.PayloadLimit;
    // answers go out as written: with Nagle's rule a keep-alive client waits
    // for the delayed acknowledgement (40 ms) on every request
    http_->set_tcp_nodelay(true);
    // the library's default shares the port with any other listener (SO_REUSEPORT):
    // a port in use must refuse the start
    http_->set_socket_options([](int sock) {
      // Allows a restart to bind while connections of the previous run are still in their closing
      // wait.
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // a body that ran beyond the limit as it came (chunked, or up to the end of the connection)
    http_->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
      if (TGuardedServer::CurrentRequestTooLarge()) res.status = 413;
      return httplib::Server::HandlerResponse::Unhandled;
    }));
    // bound to the loopback, only requests for the loopback: a page of another
    // site whose name was pointed at 127.0.0.1 names its own host
    const bool loopbackOnly =
        o.BindAddress.rfind("127.", 0) == 0 || o.BindAddress == "localhost" || o.BindAddress == "::1";
    // Runs before the library reads the body. A refused request therefore also ends its
    // connection: on a kept one the unread body would be taken for the next request.
    http_->set_pre_routing_handler([this, loopbackOnly](const httplib::Request& req, httplib::Response& res) {
      if (loopbackOnly && !LoopbackHost(req.get_header_value("Host"))) {
        res.status = 421;
        TGuardedServer::CloseAfterCurrentRequest();
        return httplib::Server::HandlerResponse::Handled;
      }
      // the library would inflate a compressed body before any limit applies
      if (const std::string coding = req.get_header_value("Content-Encoding"); !coding.empty() && coding != "identity") {
        res.status = 415;
        TGuardedServer::CloseAfterCurrentRequest();
        return httplib::Server::HandlerResponse::Handled;
      }
      auto& headers = const_cast<httplib::Headers&>(req.headers);  // the library's own request
      // A client may send a header of this name itself; it goes first, so that Serve sees no value
      // but the one copied here.
      headers.erase(kAskedEncoding);
      if (auto it = headers.find("Accept-Encoding"); it != headers.end()) {
        headers.emplace(kAskedEncoding, it->second);
        headers.erase("Accept-Encoding");
      }
      return RequestFilter(req, res) ? httplib::Server::HandlerResponse::Handled
                                     : httplib::Server::HandlerResponse::Unhandled;
    });
    const auto serve = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
    http_->Get(".*", serve);
    http_->Post(".*", serve);
    http_->Put(".*", serve);
    http_->Delete(".*", serve);
    http_->Options(".*", serve);
    http_->Patch(".*", serve);
    http_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) { Finish(req, res); });
    std::string address = o.BindAddress == "*" ? std::string("0.0.0.0") : o.BindAddress;
    if (address == "localhost") address = "127.0.0.1";
    // Binding happens on the calling thread, so a port in use is reported by Start itself; the new
    // thread merely accepts connections.
    if (!http_->bind_to_port(address, port)) throw std::runtime_error("cannot listen on " + address + ":" + Port());
    // The method is declared separately in the two server classes, not in the library's base,
    // hence the casts, of which one succeeds.
    if (auto* s = dynamic_cast<TGuardedServer*>(http_.get())) s->WidenListenQueue();
    if (auto* s = dynamic_cast<TGuardedTlsServer*>(http_.get())) s->WidenListenQueue();
    listenerDone_ = std::make_shared<std::atomic<bool>>(false);
    // The raw pointer stays valid because Stop joins this thread before it releases the server.
    // The flag is shared, and lets Stop watch for the end without blocking in a join.
    listener_ = std::thread([server = http_.get(), done = listenerDone_] {
      server->listen_after_bind();
      done->store(true);
    });
    // a stop that came before the listener runs would not reach it
    for (int i = 0; i < 5000 && !http_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!http_->is_running()) throw std::runtime_error("the listener did not start");
    // May wait for the synchronisation; ready_ is still false, so clients connecting meanwhile get
    // the maintenance page.
    rest_->RecordActivity();
    started_ = true;
    ready_ = true;
    TUlvekLog::Family().Add(sllInfo, "web server started: " + BaseURL());
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllWarning, std::string("web server not started: ") + e.what());
    // Takes down whatever was built before the failure: the dispatcher alone, the server too, or a
    // running listener.
    Stop();
    return false;
  }
  return true;
}

// The order matters: requests are turned to the maintenance page, the listener is stopped and
// joined, and only then are the server and the dispatcher its workers use released.
void TUlvekHttpServer::Stop() {
  if (!http_ && !rest_) return;
  if (rest_) {
    rest_->CleanWebCache();
    rest_->ClearForceRefresh();
  }
  ready_ = false;
  if (http_) http_->stop();
  if (listener_.joinable()) {
    // The listener ends when its workers have answered; a worker may be
    // waiting for the main thread (Synchronize), so the main thread serves
    // those calls until then instead of blocking in the join.
    if (IsMainThread())
      while (listenerDone_ && !listenerDone_->load())
        if (!RunMainThreadTasks()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    listener_.join();
  }
  started_ = false;
  http_.reset();
  rest_.reset();  // the sessions end with the server
}

void TUlvekHttpServer::ForceRefresh() {
  if (rest_) rest_->SetForceRefresh();
}

std::string TUlvekHttpServer::HostName() {
  std::string found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
      // An interface without an address has a null pointer here.
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
      if (std::string(text) != "127.0.0.1" && std::string(text).rfind("127.", 0) != 0) found = text;
    }
    freeifaddrs(list);
  }
  return found.empty() ? "localhost" : found;
}

RawUTF8 TUlvekHttpServer::BaseURL() const {
  const TWebServerOptions o = Options();
  std::string host = o.BindAddress;
  if (host == "0.0.0.0" || host == "*" || host.empty()) host = HostName();
  else if (host == "127.0.0.1" || host == "localhost") host = "localhost";
  const bool tls = !o.CertFile.empty() && !o.KeyFile.empty();
  return std::string(tls ? "https://" : "http://") + host + ":" + Port() + "/";
}

// Compares the stored hash with the template table, fetches the archive if they differ, and
// unpacks it behind the maintenance page. Without a stored hash the archive is fetched each time.
void TUlvekHttpServer::UpdateWebClient() {
  const QString data = DataFolder();
  if (data.isEmpty()) return;
  const QString folder = data + QStringLiteral("webapi/");
  tState* s = AppState();
  const RawUTF8 language = s ? s->GetLanguage() : RawUTF8("CZ");
  const QString name = QString::fromLatin1(kArchiveName);
  const QString languageName = AddFileNameSuffix(name, QString::fromStdString(language));
  const RawUTF8 owner = TemplateOwner(name, languageName, s ? s->GetCustomerId() : RawUTF8());
  // the stored hash: nothing to do while the template table holds the same
  std::string stored;
  {
    QFile f(folder + QStringLiteral(".hash"));
    if (f.open(QIODevice::ReadOnly)) stored = f.readAll().trimmed().toStdString();
  }
  if (!stored.empty() && IsTemplateCurrent({}, name, languageName, stored, owner)) return;
  const QString archive = GetItemFile(nullptr, name, QString::fromStdString(language), owner, nullptr, 1);
  if (archive.isEmpty()) {
    TUlvekLog::Family().Add(sllWarning, "web client: the archive " + std::string(kArchiveName) + " is not available");
    return;
  }
  // The former value is kept for the end: called from Start it is false and stays so until Start
  // itself opens the server, on a running server it is true and answers resume.
  const bool wasReady = ready_.exchange(false);  // the maintenance page from now on
  std::string why;
  if (WhileUnpacking) WhileUnpacking();
  const bool unpacked = UnpackWebClient(archive, data, why);
  if (!unpacked) TUlvekLog::Family().Add(sllWarning, "web client not unpacked, the old one stays: " + why);
  // a running server answers from the new files at once; what it read of the old ones goes
  if (unpacked && rest_) rest_->ForgetClientFiles();
  ready_ = wasReady;
  if (unpacked) TUlvekLog::Family().Add(sllInfo, "web client unpacked from " + archive.toStdString());
}

bool TUlvekHttpServer::RequestFilter(const httplib::Request& request, httplib::Response& response) {
  if (ready_.load()) return false;
  response.status = 200;
  response.set_content(kMaintenancePage, kHtmlType);
  return true;
}

void TUlvekHttpServer::Serve(const httplib::Request& request, httplib::Response& response) {
  const auto begin = std::chrono::steady_clock::now();
  // The body has been read completely by now, so its real length is checked here, whatever the
  // headers announced.
  if (request.body.size() > payloadLimit_.load()) {
    response.status = 413;
    return;
  }
  TUlvekRestServer* rest = rest_.get();
  const std::string& target = request.target;
  const size_t q = target.find('?');
  const std::string_view path = std::string_view(target).substr(0, q);
  const std::string_view query = q == std::string::npos ? std::string_view() : std::string_view(target).substr(q + 1);
  std::string url(path);
  if (!(path.substr(0, 5) == "/api/" || path.substr(0, 4) == "api/")) {
    url = FilterRequestPath(path);
    if (rest) rest->RecordActivity();
  }
  // Relies on the path beginning with "/api/" or "api/", which holds for FilterRequestPath's
  // result too. "/api/html/index.html" becomes "html/index.html".
  const std::string_view api = std::string_view(url).substr(url.front() == '/' ? 5 : 4);
  if (rest) rest->Dispatch(request, response, api, query, tls_.load());
  // the answer is deflated when the client asks for it and it is large enough
  if (response.body.size() >= kDeflateFrom && AcceptsDeflate(request.get_header_value(kAskedEncoding)) &&
      !response.has_header("Content-Encoding")) {
    std::string packed;
    if (Deflate(response.body, packed)) {
      response.body = std::move(packed);
      response.set_header("Content-Encoding", "deflate");
    }
  }
  // each request in the log: never its query or body
  TUlvekLog& log = TUlvekLog::Family();
  // The time and the pieces of the path are worked out only when this log level is on.
  if (!(log.Levels() & LogLevelBit(sllHTTP))) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
  const size_t slash = api.find('/');
  std::string_view pieces = slash == std::string_view::npos ? std::string_view() : api.substr(slash);
  if (pieces.size() > 200) pieces = pieces.substr(0, 200);
  log.Add(sllHTTP, request.method + " " + std::string(api.substr(0, slash)) + std::string(pieces) + " " +
                       std::to_string(response.status) + " " + std::to_string(ms) + " ms " + request.remote_addr);
}

void TUlvekHttpServer::Finish(const httplib::Request&, httplib::Response& response) {
  // The library's set_header adds a line and does not replace one, so a value set by the
  // dispatcher would appear twice without this test.
  if (!response.has_header("X-UA-Compatible")) response.set_header("X-UA-Compatible", "IE=edge");
  response.set_header("Server", ServerName());
}

std::unique_ptr<ILocalWebServer> TWebServerFactory::CreateWebServer() {
  return std::make_unique<TUlvekHttpServer>(true);
}

void ConnectWebServer() { TSeam<ILocalWebServerFactory>::Connect(std::make_shared<TWebServerFactory>()); }

}  // namespace ulvek
