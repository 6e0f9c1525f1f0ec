// HTML mode through the program's own start: the switches "html" and "port"
// start the local web server, which first fetches the browser client from
// the stand-in central server, then serves it; a browser (libcurl) reads the
// page, its static files and the status, and is refused traversals and data
// routes without a session. The main window's web-server hooks stop and
// start it.

#include <gtest/gtest.h>

#include "shell/MainForm.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/webapi/WebTestSupport.h"

namespace ulvek::test {
namespace {

class WebServerStartTest : public DesktopFixture {};

TEST_F(WebServerStartTest, TheHtmlSwitchServesTheBrowserClientOnThePortSwitchsPort) {
  peer->PublishWebClient();
  const int port = FreePort();
  ASSERT_GT(port, 0);
  args << "/html" << "/port" << QString::number(port);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  std::map<std::string, THttpAnswer> answers;
  bool running = false, restarted = false, stoppedAnswered = true;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul& module) {
    running = module.WebServer() && module.WebServer()->Running();
    THttpRequest raw;
    raw.RawPath = true;
    for (const char* path : {"/", "/app.js", "/api/html/app.js", "/api/css/style.css", "/api/fonts/ulvek.woff",
                             "/api/images/logo.png", "/api/json/lang.json", "/api/status/", "/api/files/1",
                             "/api/msds/1", "/api/fonts/%2e%2e/%2e%2e/version", "/api/fonts/../../../cache/cache"})
      answers[path] = Fetch(base + path, raw);
    // the tray's hooks: stopped, nobody answers; started again, it answers
    const auto control = TSeam<IWebServerControl>::Get();
    control->StopWebServer();
    stoppedAnswered = Fetch(base + "/api/status/").Status != 0;
    restarted = control->StartWebServer() && Fetch(base + "/api/status/").Status == 200;
  }));
  EXPECT_TRUE(running);
  EXPECT_NE(answers["/"].Body.find("<title>Ulvek</title>"), std::string::npos) << answers["/"].Body;
  EXPECT_EQ(answers["/"].Header("content-type"), "text/html; charset=UTF-8");
  EXPECT_EQ(answers["/app.js"].Body, answers["/"].Body);  // not a page: the start page
  EXPECT_NE(answers["/api/html/app.js"].Body.find("api/init/"), std::string::npos);  // flattened from build/
  EXPECT_EQ(answers["/api/css/style.css"].Status, 200);
  EXPECT_EQ(answers["/api/css/style.css"].Header("content-type"), "text/css");
  EXPECT_EQ(answers["/api/fonts/ulvek.woff"].Body.substr(0, 4), "wOFF");
  EXPECT_EQ(answers["/api/images/logo.png"].Body.substr(1, 3), "PNG");
  EXPECT_NE(answers["/api/json/lang.json"].Body.find("English"), std::string::npos);
  EXPECT_EQ(answers["/api/status/"].Body, R"({"status":200,"msg":"OK"})");
  EXPECT_EQ(answers["/api/files/1"].Status, 401);
  EXPECT_EQ(answers["/api/msds/1"].Status, 401);
  EXPECT_EQ(answers["/api/fonts/%2e%2e/%2e%2e/version"].Status, 404);
  EXPECT_EQ(answers["/api/fonts/../../../cache/cache"].Status, 404);
  EXPECT_FALSE(stoppedAnswered);
  EXPECT_TRUE(restarted);
  EXPECT_TRUE(QFileInfo::exists(data + "webapi/.hash"));
}

}  // namespace
}  // namespace ulvek::test
