#pragma once
// A local web server on a free loopback port over a browser client written
// by the test, with a data store and a stand-in central server behind it.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <memory>

#include "data/base/UlvekTypes.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"
#include "tests/server/PeerFixture.h"
#include "tests/webapi/WebTestSupport.h"
#include "webapi/server/HttpServer.h"
#include "webapi/server/RestServer.h"

namespace ulvek::test {

class WebServerFixture : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    data = dir.path() + "/data/";
    cache = dir.path() + "/cache/";
    web = data + "webapi/";
    state->TempPath = data.toStdString();
    state->CachePath = cache.toStdString();
    state->VersionText = "1.2.3";
    SetAppState(state.get());
    SetAllData(all.get());
    Open(ldTemplate);
    StartServerServices();
    // the browser client as an earlier start left it
    ASSERT_TRUE(WriteFile(web + "index.html", "<html><body>start page</body></html>"));
    ASSERT_TRUE(WriteFile(web + "page.html", "<html><body>second page</body></html>"));
    ASSERT_TRUE(WriteFile(web + "api/fonts/a/b.woff", "wOFF font bytes"));
    ASSERT_TRUE(WriteFile(web + "api/css/style.css", std::string(2000, 'a') + "}"));
    ASSERT_TRUE(WriteFile(web + "api/images/logo.png", "\x89PNG small"));
    ASSERT_TRUE(WriteFile(web + "api/static/report.xlsx", "PK workbook"));
    ASSERT_TRUE(WriteFile(web + "api/json/small.json", "{\"a\":1}"));
    ASSERT_TRUE(WriteFile(dir.path() + "/data/secret.txt", "top secret"));
    port = FreePort();
    ASSERT_GT(port, 0);
  }
  void TearDown() override {
    server.reset();
    StopServerServices();
    SetAllData(nullptr);
    SetAppState(nullptr);
    PeerFixture::TearDown();
  }

  TWebServerOptions Options() {
    TWebServerOptions o;
    o.DataFolder = data;
    o.CacheFolder = cache;
    return o;
  }
  // Starts the server on the free port; false when it did not start.
  bool StartServer(TWebServerOptions o) {
    server = std::make_unique<TUlvekHttpServer>();
    server->SetOptions(std::move(o));
    server->SetPort(std::to_string(port));
    return server->Start();
  }
  bool StartServer() { return StartServer(Options()); }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  THttpAnswer Get(const std::string& path, THttpRequest r = {}) { return Fetch(Url(path), r); }
  // A session of the server's store and the cookie header that names it.
  std::string Session(const std::string& rights, std::set<int64_t> companies = {7}) {
    TWebSession s;
    s.User = "web-user";
    s.Rights = rights;
    s.Companies = std::move(companies);
    return "Cookie: " + std::string(kSessionCookie) + "=" + server->RestServer()->Sessions().Create(s);
  }
  // Local template rows (id, document).
  void LocalTemplates(const std::vector<std::pair<int64_t, nlohmann::ordered_json>>& rows) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& [id, doc] : rows)
      list.push_back({{"id", id}, {"data", doc.dump()}, {"lang", "A"}, {"state", 1}, {"lastmodifieddate", 10}});
    int64_t md = 0;
    TUpdateRecordArray u;
    ASSERT_TRUE(all->GetObject(ldTemplate)->ApplyUpdates(list.dump(), md, u));
  }

  QTemporaryDir dir;
  QString data, cache, web;
  int port = 0;
  std::unique_ptr<TUlvekHttpServer> server;
};

}  // namespace ulvek::test
