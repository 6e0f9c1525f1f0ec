// The local web server driven over loopback with a real HTTP client: the
// answers a browser gets, the files it may and may not read, sessions, the
// mail, status and error routes, TLS, and its start and stop.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <cstdio>
#include <thread>

#include "data/codec/Digests.h"
#include "platform/MainThread.h"
#include "data/codec/Secrets.h"
#include "server/DataKeys.h"
#include "tests/support/TestSupport.h"
#include "tests/webapi/WebServerFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The sentemail, error and login routes take their query value as Base64 text, so the tests wrap
// plain text or JSON with this before putting it into the URL.
std::string Base64(const std::string& text) { return QByteArray::fromStdString(text).toBase64().toStdString(); }

// Adds nothing to the fixture; it only gives these tests a suite name apart from MailRoutesTest,
// which derives from the same fixture.
class WebServerTest : public WebServerFixture {};

TEST_F(WebServerTest, PagesAndStaticFilesAreAnsweredWithTheirTypes) {
  ASSERT_TRUE(StartServer());
  struct Case {
    const char* Path;
    long Status;
    const char* Type;
    const char* Body;
  };
  // Outside "/api/" only a path ending in ".html" names a file: "/picture.png" and "/some/folder/"
  // give the start page with 200, while "/missing.html" gives 404. Under "/api/" a file that is
  // not there is a 404 with an empty body, still typed as HTML.
  const Case cases[] = {
      {"/", 200, "text/html; charset=UTF-8", "<html><body>start page</body></html>"},
      {"/picture.png", 200, "text/html; charset=UTF-8", "<html><body>start page</body></html>"},
      {"/some/folder/", 200, "text/html; charset=UTF-8", "<html><body>start page</body></html>"},
      {"/page.html", 200, "text/html; charset=UTF-8", "<html><body>second page</body></html>"},
      {"/api/fonts/a/b.woff", 200, "font/woff", "wOFF font bytes"},
      {"/api/images/logo.png", 200, "image/png", "\x89PNG small"},
      {"/api/json/small.json", 200, "application/json; charset=UTF-8", "{\"a\":1}"},
      {"/api/status/", 200, "application/json; charset=UTF-8", R"({"status":200,"msg":"OK"})"},
      {"/missing.html", 404, "text/html; charset=UTF-8", ""},
      {"/api/fonts/missing.woff", 404, "text/html; charset=UTF-8", ""},
      {"/api/css/", 404, "text/html; charset=UTF-8", ""},
  };
  for (const Case& c : cases) {
    const THttpAnswer a = Get(c.Path);
    EXPECT_EQ(a.Status, c.Status) << c.Path;
    EXPECT_EQ(a.Header("content-type"), c.Type) << c.Path;
    EXPECT_EQ(a.Body, c.Body) << c.Path;
    // on every answer
    EXPECT_EQ(a.Header("x-ua-compatible"), "IE=edge") << c.Path;
    // The server header carries the port, so the expected text is built from the port this run was
    // given.
    EXPECT_EQ(a.Header("server"), "Ulvek local server " + std::to_string(port) + " 1.2.3") << c.Path;
    // Without these headers a browser keeps scripts of other origins from reading the answers, so
    // their absence is checked on errors as well as on good answers.
    EXPECT_FALSE(a.HasHeader("access-control-allow-origin")) << c.Path;
    EXPECT_FALSE(a.HasHeader("access-control-allow-methods")) << c.Path;
  }
}

TEST_F(WebServerTest, ApiWithoutARouteRedirectsToTheStartPage) {
  ASSERT_TRUE(StartServer());
  // The bare prefix, an unknown name with an argument and an unknown name in mixed case must all
  // end in the same redirect.
  for (const char* path : {"/api/", "/api/nosuchroute/1", "/api/NoSuch"}) {
    const THttpAnswer a = Get(path);
    EXPECT_EQ(a.Status, 301) << path;
    EXPECT_EQ(a.Header("location"), "/index.html") << path;
  }
}

TEST_F(WebServerTest, NoPathLeadsOutOfItsFolder) {
  ASSERT_TRUE(StartServer());
  // The link lies inside the fonts folder and its request path has no dots at all, so a check of
  // the path text alone would let it through; the target of the link has to count.
  ASSERT_TRUE(QFile::link(dir.path() + "/data/secret.txt", web + "api/fonts/link.woff"));
  THttpRequest raw;
  // libcurl would otherwise fold "/../" away before sending, and the server would never see the
  // dotted paths.
  raw.RawPath = true;
  // The same step upwards is written in several ways: plain, percent-encoded in both letter cases,
  // with encoded slashes, with backslashes and encoded twice. Beside these stand an absolute path
  // after a double slash and a name with an encoded zero byte.
  for (const char* path :
       {"/api/fonts/../../../secret.txt", "/api/fonts/%2e%2e/%2e%2e/%2e%2e/secret.txt", "/api/fonts/%2E%2E%2F%2E%2E%2F%2E%2E%2Fsecret.txt",
        "/api/fonts//etc/passwd", "/api/fonts/a%00.woff", "/api/fonts/..%5C..%5Csecret.txt", "/api/fonts/link.woff",
        "/api/html/../secret.txt", "/api/html/%2e%2e/secret.txt", "/%2e%2e/secret.txt.html",
        "/api/css/%252e%252e/style.css"}) {
    const THttpAnswer a = Get(path, raw);
    // The status alone is not enough, so the body is searched too: for the text of the secret file
    // and for "root:", with which a password file usually begins.
    EXPECT_NE(a.Status, 200) << path;
    EXPECT_EQ(a.Body.find("top secret"), std::string::npos) << path;
    EXPECT_EQ(a.Body.find("root:"), std::string::npos) << path;
  }
  // outside "api/" a path that is no page is the start page
  EXPECT_EQ(Get("/../secret.txt", raw).Body, "<html><body>start page</body></html>");
}

TEST_F(WebServerTest, LargeAnswersAreDeflatedOnlyWhenTheClientAsks) {
  ASSERT_TRUE(StartServer());
  // The expected content of the style sheet: 2000 letters and a brace, 2001 bytes, well over the
  // size from which answers are compressed.
  const std::string css = std::string(2000, 'a') + "}";
  THttpRequest deflate;
  // The header is written by hand, so libcurl does not decode the body and Inflate gets the bytes
  // as they were sent. The list also offers gzip and br, yet deflate must be chosen.
  deflate.Headers = {"Accept-Encoding: gzip, deflate, br"};
  THttpAnswer a = Get("/api/css/style.css", deflate);
  EXPECT_EQ(a.Header("content-encoding"), "deflate");
  EXPECT_EQ(Inflate(a.Body), css);
  // not asked: as it is
  a = Get("/api/css/style.css");
  EXPECT_FALSE(a.HasHeader("content-encoding"));
  EXPECT_EQ(a.Body, css);
  // asked only for gzip: as it is, too
  THttpRequest gzip;
  gzip.Headers = {"Accept-Encoding: gzip, br"};
  a = Get("/api/css/style.css", gzip);
  EXPECT_FALSE(a.HasHeader("content-encoding"));
  EXPECT_EQ(a.Body, css);
  // below 1024 bytes: never
  ASSERT_TRUE(WriteFile(web + "api/css/small.css", std::string(1023, 'b')));
  a = Get("/api/css/small.css", deflate);
  EXPECT_FALSE(a.HasHeader("content-encoding"));
  EXPECT_EQ(a.Body.size(), 1023u);
  // 1024 is the first size that is compressed: the file of 1023 bytes above came plain, one byte
  // more comes deflated.
  ASSERT_TRUE(WriteFile(web + "api/css/edge.css", std::string(1024, 'b')));
  a = Get("/api/css/edge.css", deflate);
  EXPECT_EQ(a.Header("content-encoding"), "deflate");
  EXPECT_EQ(Inflate(a.Body), std::string(1024, 'b'));
}

TEST_F(WebServerTest, AFileKnownByItsTagIsAnsweredNotModified) {
  ASSERT_TRUE(StartServer());
  const THttpAnswer first = Get("/api/fonts/a/b.woff");
  ASSERT_EQ(first.Status, 200);
  const std::string tag = first.Header("etag");
  ASSERT_FALSE(tag.empty());
  THttpRequest again;
  // The tag goes back exactly as it was received, quotes included if it has them, as a browser
  // does with its cached copy.
  again.Headers = {"If-None-Match: " + tag};
  const THttpAnswer second = Get("/api/fonts/a/b.woff", again);
  EXPECT_EQ(second.Status, 304);
  EXPECT_TRUE(second.Body.empty());
  // a changed file has another tag
  ASSERT_TRUE(WriteFile(web + "api/fonts/a/b.woff", "a longer font than before"));
  // This request still carries the old tag. The changed file must come whole with 200 and a new
  // tag, or browsers would keep showing the stale copy.
  const THttpAnswer third = Get("/api/fonts/a/b.woff", again);
  EXPECT_EQ(third.Status, 200);
  EXPECT_EQ(third.Body, "a longer font than before");
  EXPECT_NE(third.Header("etag"), tag);
}

TEST_F(WebServerTest, OfficeFilesComeAsAttachmentsWithTheirType) {
  ASSERT_TRUE(StartServer());
  const THttpAnswer a = Get("/api/static/report.xlsx");
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Header("content-type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(a.Header("content-disposition"), "attachment; filename=\"report.xlsx\"");
  // The content is no real workbook, so the spreadsheet type above can only stem from the file's
  // name.
  EXPECT_EQ(a.Body, "PK workbook");
}

TEST_F(WebServerTest, DataRoutesNeedASessionWithTheirRight) {
  ASSERT_TRUE(StartServer());
  // This handler stands in for the real route and checks only the company, taken from the path:
  // "/api/files/7" gives "7" as ID0. When AllowCompany says no it writes nothing itself, and the
  // client still gets the 403 document.
  server->RestServer()->AddRoute("files", [](TRouteContext& c) {
    if (c.AllowCompany(std::stoll(c.Param("ID0")))) c.AnswerJson(R"({"files":"ok"})");
  });
  // This handler checks nothing, so the 403 that the editor gets in the table shows that the right
  // is tested outside the handler.
  server->RestServer()->AddRoute("updatesetting", [](TRouteContext& c) { c.AnswerJson(kStatusOK); });
  // Session gives a complete "Cookie: ..." header line for a new session with the given rights,
  // ready to be put among the request's headers.
  const std::string reader = Session("G"), editor = Session("E"), admin = Session("AEG");
  struct Case {
    std::string Path, Cookie;
    long Status;
    std::string Body;
  };
  // 401 means that there is no usable session, be it a missing cookie or a well-formed token the
  // server never gave out. 403 means that the session is known but lacks the right or belongs to
  // another company.
  const Case cases[] = {
      {"/api/files/7", "", 401, R"({"status":401,"msg":"login"})"},
      {"/api/files/7", "Cookie: ulveksession=" + std::string(64, 'a'), 401, R"({"status":401,"msg":"login"})"},
      {"/api/files/7", reader, 200, R"({"files":"ok"})"},
      {"/api/files/8", reader, 403, R"({"status":403,"msg":"forbidden"})"},  // another company
      {"/api/msds/1", "", 401, R"({"status":401,"msg":"login"})"},
      {"/api/msds/1", editor, 403, R"({"status":403,"msg":"forbidden"})"},
      {"/api/edititem/1", reader, 403, R"({"status":403,"msg":"forbidden"})"},
      {"/api/updatesetting/", editor, 403, R"({"status":403,"msg":"forbidden"})"},
      {"/api/updatesetting/", admin, 200, R"({"status":200,"msg":"OK"})"},
      {"/api/sentemail/", editor, 403, R"({"status":403,"msg":"forbidden"})"},
      {"/api/refresh/", "", 401, R"({"status":401,"msg":"login"})"},
  };
  for (const Case& c : cases) {
    THttpRequest r;
    // An empty cookie adds no header at all, so these cases are clients that never logged in.
    if (!c.Cookie.empty()) r.Headers = {c.Cookie};
    const THttpAnswer a = Get(c.Path, r);
    EXPECT_EQ(a.Status, c.Status) << c.Path << " " << c.Cookie;
    EXPECT_EQ(a.Body, c.Body) << c.Path << " " << c.Cookie;
  }
}

TEST_F(WebServerTest, AnIdleOrExpiredSessionIsRefused) {
  ASSERT_TRUE(StartServer());
  // The clock counts seconds and moves only when the test moves it. It is shared with the closure
  // below, which the fixture's server may hold longer than this function runs, and atomic because
  // it may be read on server threads.
  auto now = std::make_shared<std::atomic<int64_t>>(1000000);
  // The clock is replaced before the first session is made, so that the start of a session and its
  // later checks are measured on the same clock.
  server->RestServer()->Sessions().SetClock(
      [now] { return std::chrono::steady_clock::time_point(std::chrono::seconds(now->load())); });
  server->RestServer()->AddRoute("refresh", [](TRouteContext& c) { c.AnswerJson(R"({"fresh":true})"); });
  THttpRequest r;
  r.Headers = {Session("G")};
  EXPECT_EQ(Get("/api/refresh/", r).Status, 200);
  *now += 29 * 60;
  // A use after 29 minutes is accepted and starts the idle time anew. The next request comes 30
  // minutes after this one, and exactly 30 minutes is already too long.
  EXPECT_EQ(Get("/api/refresh/", r).Status, 200);
  *now += 30 * 60;  // idle for half an hour
  EXPECT_EQ(Get("/api/refresh/", r).Status, 401);
  THttpRequest old;
  // A fresh session for the second limit, as the first one has been refused for idleness.
  old.Headers = {Session("G")};
  // Each step of 29 minutes stays below the idle limit, so only the total age can end the session.
  // After 16 steps it is 464 minutes old and within the 480 of eight hours; the 17th brings it to
  // 493.
  for (int i = 0; i < 17; ++i) {
    *now += 29 * 60;
    Get("/api/refresh/", old);
  }
  EXPECT_EQ(Get("/api/refresh/", old).Status, 401);  // beyond eight hours
}

TEST_F(WebServerTest, StateChangingRoutesRefuseAnotherSitesOrigin) {
  ASSERT_TRUE(StartServer());
  server->RestServer()->AddRoute("updatesetting", [](TRouteContext& c) { c.AnswerJson(kStatusOK); });
  const std::string admin = Session("A");
  // The server's own origin includes the port; the table also tries the same address with port 1,
  // which counts as another site.
  const std::string own = "Origin: http://127.0.0.1:" + std::to_string(port);
  struct Case {
    std::string Path, Origin;
    long Status;
  };
  // A request without an Origin header is accepted, since browsers leave it out of many requests
  // to the same site and other clients do not send it.
  const Case cases[] = {
      {"/api/updatesetting/", "", 200},
      {"/api/updatesetting/", own, 200},
      {"/api/updatesetting/", "Origin: http://evil.example", 403},
      {"/api/updatesetting/", "Origin: http://127.0.0.1:1", 403},
      {"/api/error/?message=" + Base64("boom"), "Origin: http://evil.example", 403},
      {"/api/status/", "Origin: http://evil.example", 200},  // reading routes do not look
      // another site may not log its own account in here (its page would then act as that account)
      {"/api/login/?VALUE=" + Base64(R"({"User":"anna","Password":"x"})"), "Origin: http://evil.example", 403},
  };
  for (const Case& c : cases) {
    THttpRequest r;
    // Every case sends the valid admin cookie, as a browser might on a request started by another
    // site. What gets a request refused is therefore the origin, not a missing right.
    r.Headers = {admin};
    if (!c.Origin.empty()) r.Headers.push_back(c.Origin);
    EXPECT_EQ(Get(c.Path, r).Status, c.Status) << c.Path << " " << c.Origin;
  }
  // The refused error report must not have reached its route, which would have set this flag for a
  // report sent with a session.
  EXPECT_FALSE(server->ErrorReported.load());
}

TEST_F(WebServerTest, OversizedRequestsAreRefusedBeforeAnyRoute) {
  TWebServerOptions o = Options();
  // The limit is set low, so that 5000 bytes are clearly above it and the five of "small" below.
  o.PayloadLimit = 1000;
  ASSERT_TRUE(StartServer(o));
  std::atomic<int> ran{0};
  // A handler added under the name of a built-in route takes its place; this one counts its runs.
  // The counter is atomic because the handler runs on a server thread.
  server->RestServer()->AddRoute("status", [&](TRouteContext& c) {
    ++ran;
    c.AnswerJson(kStatusOK);
  });
  THttpRequest r;
  // With POST the body really goes out, so that the server has something to measure.
  r.Method = "POST";
  r.Body = std::string(5000, 'x');
  EXPECT_EQ(Get("/api/status/", r).Status, 413);
  // The 413 has to come before the handler is entered: a status sent afterwards would come too
  // late to prevent its effects.
  EXPECT_EQ(ran.load(), 0);
  r.Body = "small";
  EXPECT_EQ(Get("/api/status/", r).Status, 200);
  EXPECT_EQ(ran.load(), 1);
}

TEST_F(WebServerTest, StartTwiceIsHarmlessAndABusyPortRefusesTheStart) {
  ASSERT_TRUE(StartServer());
  // Starting a running server reports success and leaves it answering on the same port.
  EXPECT_TRUE(server->Start());
  EXPECT_EQ(Get("/api/status/").Status, 200);
  TUlvekHttpServer second;
  second.SetOptions(Options());
  second.SetPort(std::to_string(port));
  // The port is held by the first server, so the second must report the failure, must not count as
  // running and must not disturb the first.
  EXPECT_FALSE(second.Start());
  EXPECT_FALSE(second.Running());
  EXPECT_EQ(Get("/api/status/").Status, 200);
  // a bind address that is not on this machine
  TUlvekHttpServer foreign;
  TWebServerOptions o = Options();
  // This address is from a range reserved for documentation, so no interface of the test machine
  // should have it and binding to it fails.
  o.BindAddress = "192.0.2.77";
  foreign.SetOptions(o);
  foreign.SetPort(std::to_string(FreePort()));
  EXPECT_FALSE(foreign.Start());
  // stopped: nobody answers, and a new start answers again
  server->Stop();
  // The second stop finds nothing to stop and must return without harm.
  server->Stop();
  EXPECT_FALSE(server->Running());
  // Status 0 is what Fetch leaves when the transfer fails, here because nothing listens on the
  // port any more.
  EXPECT_EQ(Get("/api/status/").Status, 0);
  EXPECT_TRUE(server->Start());
  EXPECT_EQ(Get("/api/status/").Status, 200);
}

TEST_F(WebServerTest, TheBaseAddressFollowsTheBindAddress) {
  // This server is never started: the address comes from the options and the port alone.
  TUlvekHttpServer s;
  TWebServerOptions o = Options();
  s.SetOptions(o);
  s.SetPort("8123");
  EXPECT_EQ(s.BaseURL(), "http://localhost:8123/");
  o.BindAddress = "192.0.2.5";
  s.SetOptions(o);
  EXPECT_EQ(s.BaseURL(), "http://192.0.2.5:8123/");
  o.BindAddress = "0.0.0.0";
  s.SetOptions(o);
  EXPECT_EQ(s.BaseURL(), "http://" + TUlvekHttpServer::HostName() + ":8123/");
  // With a certificate and a key named the scheme becomes https. The two files need not exist
  // here, as nothing is loaded before a start.
  o.CertFile = "c.pem";
  o.KeyFile = "k.pem";
  o.BindAddress = "127.0.0.1";
  s.SetOptions(o);
  EXPECT_EQ(s.BaseURL(), "https://localhost:8123/");
}

TEST_F(WebServerTest, TheSettingsFileNamesAddressTlsFilesAndSessionTimes) {
  // An empty settings object must give working defaults, with the server bound to the loopback
  // only.
  const TWebServerOptions d = WebServerOptionsFromSettings(json::object());
  EXPECT_EQ(d.BindAddress, "127.0.0.1");
  EXPECT_EQ(d.SessionLifetime, std::chrono::hours(8));
  EXPECT_EQ(d.SessionIdle, std::chrono::minutes(30));
  EXPECT_EQ(d.WakeWait, std::chrono::seconds(30));
  // The units differ from key to key: the lifetime is in hours, the idle time in minutes and the
  // wait for a wake in seconds.
  const TWebServerOptions o = WebServerOptionsFromSettings(
      json{{"webaddress", "0.0.0.0"}, {"webcertfile", "/c.pem"}, {"webkeyfile", "/k.pem"}, {"websessionhours", 2},
           {"websessionminutes", 5}, {"webwakeseconds", 3}});
  EXPECT_EQ(o.BindAddress, "0.0.0.0");
  EXPECT_EQ(o.CertFile, "/c.pem");
  EXPECT_EQ(o.KeyFile, "/k.pem");
  EXPECT_EQ(o.SessionLifetime, std::chrono::hours(2));
  EXPECT_EQ(o.SessionIdle, std::chrono::minutes(5));
  EXPECT_EQ(o.WakeWait, std::chrono::seconds(3));
}

TEST_F(WebServerTest, StatusAnswersAlsoWhileTheCentralServerIsAway) {
  ASSERT_TRUE(StartServer());
  // The central server goes away only after the start, so the tests see a running web server that
  // has lost its peer.
  peer->Stop();
  const THttpAnswer a = Get("/api/status/");
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body, R"({"status":200,"msg":"OK"})");
  // the connection test says so
  const THttpAnswer live = Get("/api/live/");
  EXPECT_EQ(live.Status, 200);
  // The connection test itself succeeds with 200; that the peer is away shows only in the two "NA"
  // values.
  EXPECT_EQ(live.Body, R"({"http":"NA","db":"NA"})");
}

TEST_F(WebServerTest, LiveRunsOneConnectionTestAndReusesItsAnswer) {
  ASSERT_TRUE(StartServer());
  // Requests made during the start are dropped, so that the count below covers only what the
  // clients cause.
  peer->ClearRequests();
  std::vector<std::thread> clients;
  // The vector has its full size before the threads start. Each thread writes its own element and
  // nothing is moved, so no lock is needed.
  std::vector<std::string> bodies(6);
  for (size_t i = 0; i < bodies.size(); ++i) clients.emplace_back([&, i] { bodies[i] = Get("/api/live/").Body; });
  for (auto& t : clients) t.join();
  for (const auto& b : bodies) EXPECT_EQ(b, bodies[0]);
  // Six empty bodies would also be equal to each other; this makes sure that there was a real
  // answer.
  EXPECT_NE(bodies[0].find("http"), std::string::npos) << bodies[0];
  int tests = 0;
  for (const auto& r : peer->Requests())
    if (r.Function == "test") ++tests;
  // Whether the six requests overlapped or followed each other, the central server may see one
  // test only.
  EXPECT_EQ(tests, 1);
}

class MailRoutesTest : public WebServerFixture {
 protected:
  // The requests the program left for the central server.
  std::vector<json> Requests() {
    std::vector<json> out;
    for (const auto& row : peer->Rows("remoteserverrequest", "admin")) {
      // The row holds the request as JSON text. Parsing without exceptions turns unreadable text
      // into a discarded value, so the row still counts in the size the tests compare.
      const json data = json::parse(row["data"].get<std::string>(), nullptr, false);
      out.push_back(data);
    }
    return out;
  }
  // The message is put into the JSON text as it is, so callers pass it already escaped for JSON.
  // That also lets a test choose the exact characters that stand between the quotes. The "zip"
  // value is text, while "sendcopy" is a number.
  std::string MailValue(const std::string& message) {
    return Base64(R"({"files":[{"id":5,"name":"sds.pdf"}],"sender":"a@example.invalid","recipientEmail":"b@example.invalid","message":")" +
                  message + R"(","sendcopy":1,"zip":"0"})");
  }
};

TEST_F(MailRoutesTest, SentEmailSendsTheMailRequestWithHtmlLineBreaks) {
  ASSERT_TRUE(StartServer());
  THttpRequest r;
  r.Headers = {Session("G")};
  // After C++ has read the literal, the message holds a JSON \n and escaped quotes; the route's
  // JSON parser turns these into a real line break and plain quotes.
  const THttpAnswer a = Get("/api/sentemail/?value=" + MailValue("first line\\nsecond \\\"line\\\""), r);
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body, R"({"status":200,"msg":"OK"})");
  const auto sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["request"], "download");
  // The licence is not part of the client's value, so it has to come from the server's own side.
  EXPECT_EQ(sent[0]["lic"], "CUST1");
  EXPECT_EQ(sent[0]["sender"], "a@example.invalid");
  EXPECT_EQ(sent[0]["recipient"], "b@example.invalid");
  // Only the line break is changed, into the HTML tag; the quotes arrive as they were typed.
  EXPECT_EQ(sent[0]["msg"], "first line<br>second \"line\"");
  EXPECT_EQ(sent[0]["files"], json::parse(R"([{"id":5,"name":"sds.pdf"}])"));
  EXPECT_EQ(sent[0]["copy"], 1);
  // The client sent the text "0", and the request carries the number 0.
  EXPECT_EQ(sent[0]["zip"], 0);
}

TEST_F(MailRoutesTest, AClientValueCannotAddKeysToTheMailRequest) {
  ASSERT_TRUE(StartServer());
  THttpRequest r;
  r.Headers = {Session("G")};
  // Unescaped, the message reads x","request":"evil. If the request were put together as text,
  // this would close the message and add a second "request" key.
  EXPECT_EQ(Get("/api/sentemail/?value=" + MailValue(R"(x\",\"request\":\"evil)"), r).Status, 200);
  const auto sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["request"], "download");
  // The whole value must end up inside the message, quotes and all, and leave the request's kind
  // untouched.
  EXPECT_EQ(sent[0]["msg"], R"(x","request":"evil)");
}

TEST_F(MailRoutesTest, SentEmailTriesThreeTimes) {
  ASSERT_TRUE(StartServer());
  THttpRequest r;
  r.Headers = {Session("G")};
  // the first answer lacks the table's name, the second has it
  peer->SetCannedAnswer(200, R"({"status":"Ok","data":[]})");
  // The fault covers one answer only. The HTTP status is 200 and the document says "Ok", yet the
  // route must not take it for success and has to try again.
  peer->SetFault(peer::TFault::Canned, 1);
  THttpAnswer a = Get("/api/sentemail/?value=" + MailValue("again"), r);
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body, R"({"status":200,"msg":"OK"})");
  // One row and not two: the canned answer took the place of the first attempt, which therefore
  // left nothing behind.
  EXPECT_EQ(Requests().size(), 1u);
  // three failures: 400 with the NA document
  peer->SetFault(peer::TFault::Canned, 3);
  a = Get("/api/sentemail/?value=" + MailValue("never"), r);
  EXPECT_EQ(a.Status, 400);
  EXPECT_EQ(a.Header("content-type"), "text/html; charset=UTF-8");
  // The two statuses differ: the HTTP answer is 400, while the document inside keeps 200 and
  // reports the failure through "NA".
  EXPECT_EQ(a.Body, R"({"status":200,"msg":"NA"})");
  // a value that is no Base64 or no JSON
  peer->SetFault(peer::TFault::None, 0);
  // "{}" is valid JSON that has none of the mail's fields, and the last value is empty; both are
  // refused like unreadable input.
  for (const std::string& value : {std::string("%%%"), Base64("not json"), Base64("{}"), std::string()}) {
    a = Get("/api/sentemail/?value=" + value, r);
    EXPECT_EQ(a.Status, 400) << value;
    EXPECT_EQ(a.Body, R"({"status":200,"msg":"NA"})") << value;
  }
  // Still only the mail from the first part: neither the three failures nor the unusable values
  // left a request.
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(MailRoutesTest, ErrorReportsOfASessionMarkTheServerAndMailOnce) {
  ASSERT_TRUE(StartServer());
  THttpRequest r;
  r.Headers = {Session("G")};
  // no message: 400, no flag
  THttpAnswer a = Get("/api/error/", r);
  EXPECT_EQ(a.Status, 400);
  EXPECT_TRUE(a.Body.empty());
  EXPECT_FALSE(server->ErrorReported.load());
  // anonymous: logged only
  a = Get("/api/error/?message=" + Base64("anonymous trouble"));
  EXPECT_EQ(a.Status, 200);
  EXPECT_FALSE(server->ErrorReported.load());
  EXPECT_TRUE(Requests().empty());
  // with a session: the flag and one mail to the support address
  a = Get("/api/error/?message=" + Base64("client trouble"), r);
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body, R"({"status":200,"msg":"OK"})");
  EXPECT_TRUE(server->ErrorReported.load());
  // A second report is answered with 200 like the first but must not cause another mail, so a
  // client that keeps failing does not flood the support address.
  a = Get("/api/error/?message=" + Base64("more trouble"), r);
  EXPECT_EQ(a.Status, 200);
  const auto sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  // Error reports use the kind "mail" with no sender and no files, whereas sentemail above uses
  // "download".
  EXPECT_EQ(sent[0]["request"], "mail");
  EXPECT_EQ(sent[0]["recipient"], CurrentSecrets()->ErrorReportRecipient);
  EXPECT_EQ(sent[0]["msg"], "client trouble");
  EXPECT_EQ(sent[0]["sender"], "");
  EXPECT_EQ(sent[0]["files"], json::array());
}

TEST_F(MailRoutesTest, MailRoutesFailWhenTheCentralServerIsAway) {
  ASSERT_TRUE(StartServer());
  THttpRequest r;
  r.Headers = {Session("G")};
  // The session is made while the peer still runs, so the failures below come from the mail
  // request and not from the login.
  peer->Stop();
  THttpAnswer a = Get("/api/sentemail/?value=" + MailValue("lost"), r);
  EXPECT_EQ(a.Status, 400);
  EXPECT_EQ(a.Body, R"({"status":200,"msg":"NA"})");
  a = Get("/api/error/?message=" + Base64("lost too"), r);
  EXPECT_EQ(a.Status, 400);
  // The two routes fail differently: sentemail sends the "NA" document, the error route an empty
  // body.
  EXPECT_TRUE(a.Body.empty());
}

TEST_F(WebServerTest, OldPdfFilesAreCleanedUpUnlessKept) {
  ASSERT_TRUE(StartServer());
  const QString folder = cache + "webcache/";
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The lambda returns nothing because ASSERT_TRUE leaves the function with a plain return. A
  // failure in it therefore ends only the lambda, not the test.
  auto make = [&](const QString& name, int ageSeconds) {
    ASSERT_TRUE(WriteFile(folder + name, "pdf"));
    QFile f(folder + name);
    // Setting a file time needs an open file, and ReadWrite opens it without cutting off the
    // content just written.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(now.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
  };
  // The limit is one minute, approached from both sides: 59 seconds stays, 61 goes.
  make("young.pdf", 59);
  make("old.pdf", 61);
  make("kept.pdf", 61);
  QDir().mkpath(folder + "folder.pdf");
  // kept.pdf is exactly as old as old.pdf, so only its being named here can save it.
  server->RestServer()->CleanWebCache(folder + "kept.pdf");
  EXPECT_TRUE(QFileInfo::exists(folder + "young.pdf"));
  EXPECT_FALSE(QFileInfo::exists(folder + "old.pdf"));
  EXPECT_TRUE(QFileInfo::exists(folder + "kept.pdf"));
  EXPECT_TRUE(QFileInfo::exists(folder + "folder.pdf"));
}

// PDF files a crash left behind are gone with the next start.
TEST_F(WebServerTest, OldPdfFilesOfAnEarlierRunAreCleanedUpAtTheStart) {
  const QString folder = cache + "webcache/";
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The files are put in place before the server starts: one an hour old, one of five seconds that
  // is still within the limit.
  for (const auto& [name, age] : {std::pair{"young.pdf", 5}, std::pair{"old.pdf", 3600}}) {
    ASSERT_TRUE(WriteFile(folder + name, "pdf"));
    QFile f(folder + name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
  }
  ASSERT_TRUE(StartServer());
  // The start removes by age and does not simply empty the folder.
  EXPECT_TRUE(QFileInfo::exists(folder + "young.pdf"));
  EXPECT_FALSE(QFileInfo::exists(folder + "old.pdf"));
}

// Bound to the loopback, the server answers only requests meant for it: a
// page of another site whose name was made to point at 127.0.0.1 (DNS
// rebinding) names its own host.
TEST_F(WebServerTest, OnTheLoopbackOnlyRequestsForALoopbackHostAreAnswered) {
  ASSERT_TRUE(StartServer());
  const std::string p = ":" + std::to_string(port);
  struct Case {
    std::string Host;
    long Status;
  };
  // The last case begins with the loopback address but goes on as another name, so the host must
  // be compared as a whole and not by its beginning.
  const Case cases[] = {
      {"", 200},  // as the client sends it: 127.0.0.1:port
      {"Host: localhost" + p, 200},
      {"Host: 127.0.0.1" + p, 200},
      {"Host: [::1]" + p, 200},
      {"Host: evil.example" + p, 421},
      {"Host: 127.0.0.1.evil.example" + p, 421},
  };
  for (const Case& c : cases) {
    THttpRequest r;
    // A Host header given by hand replaces the one that libcurl would write from the URL.
    if (!c.Host.empty()) r.Headers = {c.Host};
    EXPECT_EQ(Get("/api/status/", r).Status, c.Status) << c.Host;
    // The check must hold for pages as well as for API routes, so each host is tried on both.
    EXPECT_EQ(Get("/index.html", r).Status, c.Status) << c.Host;
  }
}

TEST_F(WebServerTest, ARouteSeesItsServersEnglishClassNamesWithoutChangingTheSessionsSetting) {
  // The settings outlast this test, so they are saved here and put back at its end.
  const TDataKeyContext saved = GetDataKeyContext();
  SetDataKeySettings(false, false);
  std::string served = "1";
  ASSERT_TRUE(StartServer());
  // Setting 10 decides about the English class names; every other id gets an empty list. The
  // provider reads the local variable by reference, so the test can change the answer between two
  // requests.
  server->SettingsProvider = [&served](TUlvekHttpServer&, int id) { return id == 10 ? served : RawUTF8("[]"); };
  // Starts at -1, a value that the route never stores, so a route that did not run cannot pass for
  // either answer.
  std::atomic<int> seen{-1};
  server->RestServer()->AddRoute("status", [&seen](TRouteContext& c) {
    seen = GetDataKeyContext().EnClass ? 1 : 0;
    c.AnswerJson(kStatusOK);
  });
  EXPECT_EQ(Get("/api/status/").Status, 200);
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(GetDataKeyContext().EnClass);  // the desktop's own stays
  // Now the opposite: the server says no and the desktop yes. This also shows that the value "1"
  // of the first request is not kept.
  served = "0";
  SetDataKeySettings(true, false);
  EXPECT_EQ(Get("/api/status/").Status, 200);
  EXPECT_EQ(seen, 0);
  EXPECT_TRUE(GetDataKeyContext().EnClass);
  // The provider and the route refer to locals of this function, so the server is stopped while
  // these still exist.
  server->Stop();
  SetDataKeySettings(saved.EnClass, saved.AouPerson);
}

TEST_F(WebServerTest, LanguageNamesComeFromTheClientsListOrTheCode) {
  ASSERT_TRUE(StartServer());
  TUlvekRestServer& rest = *server->RestServer();
  // no lang.json: the lower-case code, "cz" as "cs"
  EXPECT_EQ(rest.LanguageName("CZ"), "cs");
  EXPECT_EQ(rest.LanguageName("EN"), "en");
  // The first text of an entry is the name. "XX" has an empty list and "PL" no entry at all, and
  // both must fall back to the lower-case code.
  ASSERT_TRUE(WriteFile(web + "api/json/lang.json", R"({"CZ":["Čeština","cs"],"DE":["Deutsch"],"XX":[]})"));
  // Called after each rewrite, so that the names below come from the new file and not from what
  // was read before.
  rest.ForgetClientFiles();
  EXPECT_EQ(rest.LanguageName("CZ"), "Čeština");
  EXPECT_EQ(rest.LanguageName("DE"), "Deutsch");
  EXPECT_EQ(rest.LanguageName("XX"), "xx");  // no name in its entry
  EXPECT_EQ(rest.LanguageName("PL"), "pl");  // no entry
  // a broken file: the fallback entry
  ASSERT_TRUE(WriteFile(web + "api/json/lang.json", "{broken"));
  rest.ForgetClientFiles();
  // The fallback has its own spelling for Czech: "cs" and not the plain lower-case "cz".
  EXPECT_EQ(rest.LanguageName("CZ"), "cs");
}

TEST_F(WebServerTest, ForceRefreshHoldsForTwoMinutesAfterTheFirstPoll) {
  ASSERT_TRUE(StartServer());
  TUlvekRestServer& rest = *server->RestServer();
  EXPECT_TRUE(rest.ForceRefreshSet());  // set by the start
  // Asking twice in a row shows that a poll does not use the flag up; it stays set for later polls
  // within its time.
  EXPECT_TRUE(rest.AgeForceRefresh());
  EXPECT_TRUE(rest.AgeForceRefresh());
  server->Stop();
  ASSERT_TRUE(server->Start());
  // After the restart the REST server is asked for anew instead of using the reference from before
  // the stop. The flag that a start sets is cleared first, so the next two checks see only what
  // ForceRefresh does.
  server->RestServer()->ClearForceRefresh();
  EXPECT_FALSE(server->RestServer()->AgeForceRefresh());
  server->ForceRefresh();
  EXPECT_TRUE(server->RestServer()->AgeForceRefresh());
}

TEST_F(WebServerTest, ActivityWakesAPausedSynchronisationOnceForConcurrentRequests) {
  ASSERT_TRUE(StartServer());
  std::atomic<int> wakes{0};
  TUlvekRestServer& rest = *server->RestServer();
  // The wake takes 300 milliseconds, long enough for the eight requests to meet while it runs.
  rest.SetWakeSynchronisation([&] {
    ++wakes;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  // The start has set the flag; it is cleared so that finding it set afterwards shows the effect
  // of the activity.
  rest.ClearForceRefresh();
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) clients.emplace_back([&] { Get("/api/status/"); });
  for (auto& t : clients) t.join();
  // Two are allowed because a request may arrive just after the first wake has ended and begin
  // another.
  EXPECT_LE(wakes.load(), 2);  // one wake serves the requests that came meanwhile
  EXPECT_GE(wakes.load(), 1);
  EXPECT_TRUE(rest.ForceRefreshSet());
  // The callback refers to the local counter, so it is taken out before the counter goes away.
  rest.SetWakeSynchronisation(nullptr);
}

TEST_F(WebServerTest, TheWebClientIsUnpackedWhileTheMaintenancePageIsServed) {
  ASSERT_TRUE(StartServer());
  // All entries lie below "webapi/". The first one ends in a slash and has no data, which makes it
  // a folder.
  const std::string archive = TZipMaker()
                                  .Add("webapi/", "")
                                  .Add("webapi/index.html", "new start page")
                                  .Add("webapi/build/app.js", "app")
                                  .Bytes();
  // The template record carries the MD5 of the archive in upper-case hex, and the same text is
  // later found in the ".hash" file.
  const std::string md5 = HexUpper(Md5({archive}));
  peer->PutFile("template", "ulvek", "webapi2.zip", archive);
  LocalTemplates({{30001, {{"n", "webapi2.zip"}, {"lic", "ulvek"}, {"lng", "A"}, {"hash", md5}}}});
  std::vector<THttpAnswer> during;
  // The hook runs inside UpdateWebClient, on the way through the unpacking. The requests it makes
  // are answered by the server's own threads, so they show what a browser gets at that moment.
  server->WhileUnpacking = [&] {
    during.push_back(Get("/"));
    during.push_back(Get("/api/status/"));
  };
  server->UpdateWebClient();
  // Two answers mean that the hook ran exactly once.
  ASSERT_EQ(during.size(), 2u);
  for (const auto& a : during) {
    EXPECT_EQ(a.Status, 200);
    EXPECT_EQ(a.Header("content-type"), "text/html; charset=UTF-8");
    // Even the status route gives the page and its HTML type here, not its usual JSON.
    EXPECT_EQ(a.Body, kMaintenancePage);
  }
  EXPECT_EQ(std::string(kMaintenancePage),
            "<html><body><p>Probíhá údržba služby, zkuste to za chvilku</p></body></html>");
  EXPECT_EQ(Get("/").Body, "new start page");
  EXPECT_EQ(Get("/app.js").Status, 200);  // a picture path gives the start page
  // The script lay in the archive's "build" folder and is served under "/api/html/".
  EXPECT_EQ(Get("/api/html/app.js").Body, "app");
  // The hash of the unpacked archive is kept beside the client; the next update compares it with
  // the template's.
  EXPECT_EQ(ReadFile(web + ".hash"), md5);
  // the same hash: nothing is fetched or unpacked again
  during.clear();
  server->UpdateWebClient();
  EXPECT_TRUE(during.empty());
  // a broken archive under a new hash: the old client stays
  peer->PutFile("template", "ulvek", "webapi2.zip", "not a zip");
  // The hash does match these bytes, so the download is accepted as complete and only the
  // unpacking can fail.
  LocalTemplates({{30001, {{"n", "webapi2.zip"}, {"lic", "ulvek"}, {"lng", "A"}, {"hash", HexUpper(Md5({"not a zip"}))}}}});
  server->UpdateWebClient();
  EXPECT_EQ(Get("/").Body, "new start page");
  // The stored hash must still be the old one, or the broken archive would be taken for the
  // installed client.
  EXPECT_EQ(ReadFile(web + ".hash"), md5);
}

// a certificate and key made for the test by the openssl program
bool MakeCertificate(const QString& folder) {
  // The certificate is self-signed and the key has no passphrase, so the server can load it
  // without asking. The address stands in subjectAltName because that is where a client looks when
  // the URL names an IP address. The result is false if the program is missing, fails or needs
  // more than a minute.
  QProcess p;
  p.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder + "/key.pem", "-out",
                      folder + "/cert.pem", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                      "subjectAltName=IP:127.0.0.1"});
  return p.waitForFinished(60000) && p.exitCode() == 0;
}

TEST_F(WebServerTest, WithACertificateTheServerSpeaksTls) {
  if (kThreadSanitizerBuild) GTEST_SKIP() << "starts the openssl program, which the sanitizer's runtime aborts in";
  ASSERT_TRUE(MakeCertificate(dir.path())) << "the openssl program is needed to make the test's certificate";
  TWebServerOptions o = Options();
  o.CertFile = (dir.path() + "/cert.pem").toStdString();
  o.KeyFile = (dir.path() + "/key.pem").toStdString();
  ASSERT_TRUE(StartServer(o));
  EXPECT_EQ(server->BaseURL(), "https://localhost:" + std::to_string(port) + "/");
  THttpRequest r;
  // A self-signed certificate is its own issuer, so it serves as the CA file and the client can
  // check it fully.
  r.CaFile = o.CertFile;
  // The URL uses the IP address and not the "localhost" of BaseURL, because the certificate names
  // only 127.0.0.1.
  const THttpAnswer a = Fetch("https://127.0.0.1:" + std::to_string(port) + "/api/status/", r);
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body, R"({"status":200,"msg":"OK"})");
  // plain http gets no answer from it
  EXPECT_NE(Get("/api/status/").Body, R"({"status":200,"msg":"OK"})");
  // a key that does not exist: no start
  server.reset();
  o.KeyFile = (dir.path() + "/missing.pem").toStdString();
  EXPECT_FALSE(StartServer(o));
}

}  // namespace
}  // namespace ulvek::test

namespace ulvek::test {
namespace {

// A route that needs the main thread (the desktop's settings) may still be
// answering when the main thread stops the server: the stop serves its call
// instead of waiting for it forever.
TEST_F(WebServerTest, StoppingWhileARouteWaitsForTheMainThreadServesTheRoute) {
  ASSERT_TRUE(StartServer());
  std::atomic<bool> entered{false}, ranOnMain{false};
  server->RestServer()->AddRoute("updatesetting", [&](TRouteContext& c) {
    // Tells the main thread that the route is running, so that the stop below really meets a
    // request in progress.
    entered = true;
    // give the main thread time to be inside the stop
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Synchronize hands the call to the main thread and waits for it. By then the main thread is
    // inside Stop, so only Stop itself can run the call.
    Synchronize([&] { ranOnMain = IsMainThread(); });
    c.AnswerJson(kStatusOK);
  });
  const std::string admin = Session("AEG");
  THttpAnswer answer;
  // The client needs a thread of its own, since Get blocks until the answer comes and the main
  // thread has to be free to stop the server.
  std::thread client([&] {
    THttpRequest r;
    r.Headers.push_back(admin);
    answer = Get("/api/updatesetting/", r);
  });
  while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> stopped{false};
  std::thread watchdog([&] {
    // Waits at most 2000 times 10 milliseconds, 20 seconds, and ends early once the stop has
    // returned. A main thread stuck in Stop could not report a failure, so the watchdog ends the
    // whole process.
    for (int i = 0; i < 2000 && !stopped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!stopped) {
      std::fprintf(stderr, "the server's stop waits for a route that waits for the main thread\n");
      std::abort();
    }
  });
  server->Stop();
  stopped = true;
  watchdog.join();
  // The answer is written by the client thread and may be read only after this join.
  client.join();
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(answer.Status, 200);
}

}  // namespace
}  // namespace ulvek::test
