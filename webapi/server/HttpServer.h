#pragma once
// TUlvekHttpServer: one local web server of HTML mode. Before it starts it
// brings the browser client (the archive "webapi2.zip" of the template
// table) up to date in the data folder; while the client is replaced it
// answers every request with a maintenance page. Pages and static files of
// the client and the JSON routes under "api/" are answered by
// TUlvekRestServer in a pool of 32 worker threads.

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "data/base/UlvekTypes.h"
#include "server/DataModuleSeams.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace ulvek {

class TUlvekRestServer;

// How the server is set up. The program reads it from the settings file
// (members "webaddress", "webcertfile", "webkeyfile", "websessionhours",
// "websessionminutes" and "webwakeseconds"); see WebServerOptionsFromSettings.
struct TWebServerOptions {
  std::string BindAddress = "127.0.0.1";  // "0.0.0.0" (or "*"): every interface
  std::string CertFile, KeyFile;          // both named: TLS
  std::chrono::seconds SessionLifetime{8 * 3600};
  std::chrono::seconds SessionIdle{30 * 60};
  std::chrono::milliseconds WakeWait{30000};  // the longest wait for a woken synchronisation
  size_t PayloadLimit = 8u << 20;             // the largest request body, however it is sent
  // A request's head must arrive within HeadTime, head and body within
  // RequestTime; at most so many connections of one client address wait for
  // their client at once (beyond that share one that would wait ends).
  std::chrono::milliseconds HeadTime{10000}, RequestTime{30000};
  size_t WaitingPerAddress = 16;
  // The data folder (web client in "webapi/") and the cache folder ("webcache/"
  // for PDF files); empty: the program's.
  QString DataFolder, CacheFolder;
};

TWebServerOptions WebServerOptionsFromSettings(const nlohmann::ordered_json& settings);

// The maintenance page, answered while the client is being unpacked.
inline constexpr const char* kMaintenancePage =
    "<html><body><p>Probíhá údržba služby, zkuste to za chvilku</p></body></html>";

class TUlvekHttpServer : public ILocalWebServer {
 public:
  // readSettings: take the options from the program's settings at each start.
  explicit TUlvekHttpServer(bool readSettings = false);
  ~TUlvekHttpServer() override;

  // ILocalWebServer
  void SetPort(const RawUTF8& port) override;
  RawUTF8 Port() const override;
  bool Start() override;
  void Stop() override;
  bool Running() const override { return started_.load(); }
  void MarkDataChanged() override { ForceRefresh(); }

  // Unpacks a new browser client when the template table holds another one.
  void UpdateWebClient();
  // The before-request hook: true when the request was answered here (the
  // maintenance page); the URL to dispatch otherwise.
  bool RequestFilter(const httplib::Request& request, httplib::Response& response);
  void ForceRefresh();
  // The first IPv4 address of the machine other than the loopback, else "localhost".
  static std::string HostName();
  // "http(s)://host:port/": the bound address when it is a specific one
  // ("localhost" for the loopback), HostName when bound to every interface.
  RawUTF8 BaseURL() const;
  std::string ServerName() const;

  void SetOptions(TWebServerOptions options);
  TWebServerOptions Options() const;
  TUlvekRestServer* RestServer() const { return rest_.get(); }
  bool Ready() const { return ready_.load(); }
  QString WebFolder() const;

  std::atomic<bool> ErrorReported{false};
  std::atomic<bool> SettingsChanged{false};
  // The service's provider of web settings (empty in the desktop program).
  std::function<RawUTF8(TUlvekHttpServer&, int)> SettingsProvider;
  // The service's keeper of changed web settings (same ids; empty in the
  // desktop program, whose settings the route stores itself).
  std::function<void(TUlvekHttpServer&, int, const RawUTF8&)> SettingsWriter;
  RawUTF8 ServerId;
  // The version text in the server name (the program's when empty).
  std::string VersionText;
  // Test seam: called while the client is being unpacked (the maintenance
  // page is answered meanwhile).
  std::function<void()> WhileUnpacking;

 private:
  void Serve(const httplib::Request& request, httplib::Response& response);
  void Finish(const httplib::Request& request, httplib::Response& response);
  QString DataFolder() const;
  QString CacheFolder() const;

  mutable std::mutex lock_;  // options and port
  TWebServerOptions options_;
  bool readSettings_;
  RawUTF8 port_ = "8080";
  std::atomic<bool> ready_{false}, started_{false};
  std::atomic<bool> tls_{false};
  std::atomic<size_t> payloadLimit_{8u << 20};
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<TUlvekRestServer> rest_;
  std::thread listener_;
  std::shared_ptr<std::atomic<bool>> listenerDone_;
};

// Makes the program's web server (the data module's seam).
class TWebServerFactory final : public ILocalWebServerFactory {
 public:
  std::unique_ptr<ILocalWebServer> CreateWebServer() override;
};

// Connects the program's web server to the data module.
void ConnectWebServer();

}  // namespace ulvek
