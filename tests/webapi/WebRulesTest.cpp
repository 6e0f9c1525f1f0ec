// The rules the web server's dispatch is made of: the rewrite of page paths,
// the route parameter list, the table of who may call a route, the path
// helper that keeps answers inside their folders, sessions and the
// throttling of logins.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

#include "tests/webapi/WebTestSupport.h"
#include "webapi/server/RouteParams.h"
#include "webapi/server/WebPaths.h"
#include "webapi/server/WebSessions.h"

namespace ulvek::test {
namespace {

TEST(RequestPathTest, PagePathsGoToThePageRouteAndApiPathsStay) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "api/html/index.html"},
      {"/a.png", "api/html/index.html"},
      {"/x/page.html", "api/html/x/page.html"},
      {"/API/x", "api/html/index.html"},  // the prefix is case-sensitive
      {"/api/x", "/api/x"},
      {"api/x", "api/x"},
      {"/folder/", "api/html/index.html"},
      {"/page.html?x=1", "api/html/page.html?x=1"},
      // the dot must lie within the last 17 characters
      {"/abcdefghijklmnop.html", "api/html/abcdefghijklmnop.html"},      // ".html" + 11 before: found
      {"/a.html0123456789012", "api/html/index.html"},                   // no dot in the last 17
      {"/a.b/page", "api/html/index.html"},                               // the search stops at "/"
      {"/x.html/y", "api/html/index.html"},
      {"/api", "api/html/index.html"},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(FilterRequestPath(url), expected) << url;
}

TEST(RequestPathTest, OnlyTheHtmlExtensionKeepsThePath) {
  // a dot found near the end gives an extension of the rest; ".html" alone passes
  EXPECT_EQ(FilterRequestPath("/deep/path/to/some.html"), "api/html/deep/path/to/some.html");
  EXPECT_EQ(FilterRequestPath("/some.htmlx"), "api/html/index.html");
}

TEST(SplitURITest, PiecesAndQueryItemsBecomeNamedParameters) {
  struct Case {
    const char* Rest;
    const char* Query;
    std::map<std::string, std::string> Expected;
  };
  const Case cases[] = {
      {"/12//34", "", {{"ID0", "12"}, {"ID1", "34"}, {"BODY", ""}}},
      {"", "abc", {{"VALUE", "abc"}, {"BODY", ""}}},
      {"", "value=abc", {{"VALUE", "abc"}, {"BODY", ""}}},
      {"", "Message=x", {{"MESSAGE", "x"}, {"BODY", ""}}},
      {"", "message", {{"VALUE", "message"}, {"BODY", ""}}},
      {"", "a=1&a=2", {{"A", "2"}, {"BODY", ""}}},                    // a repeated name: the last one
      {"", "&&b=2&", {{"B", "2"}, {"BODY", ""}}},                     // empty items are skipped
      {"", "c=", {{"VALUE", "c="}, {"BODY", ""}}},                    // no value: the whole item
      {"", "d=x%3Dy%20z", {{"D", "x=y z"}, {"BODY", ""}}},             // decoded, split at the first "="
      {"/", "e%3D1", {{"E", "1"}, {"BODY", ""}}},                     // decoded before the split
      {"/a/b/c", "", {{"ID0", "a"}, {"ID1", "b"}, {"ID2", "c"}, {"BODY", ""}}},
  };
  for (const Case& c : cases) {
    const TRouteParams p = SplitURI(c.Rest, c.Query, "");
    const std::map<std::string, std::string> got(p.begin(), p.end());
    EXPECT_EQ(got, c.Expected) << c.Rest << "?" << c.Query;
  }
  EXPECT_EQ(SplitURI("", "", "{\"a\":1}").at("BODY"), "{\"a\":1}");
}

TEST(SplitURITest, ValuesAreStandardBase64OrNothing) {
  EXPECT_EQ(DecodeBase64Value("eyJhIjoxfQ=="), "{\"a\":1}");
  EXPECT_EQ(DecodeBase64Value("eyJhIjoxfQ"), "{\"a\":1}");  // what a browser may leave off
  EXPECT_EQ(DecodeBase64Value("eyJhIjo-fQ=="), "");             // the URL alphabet is not this one
  EXPECT_EQ(DecodeBase64Value("not base64!"), "");
  EXPECT_EQ(DecodeBase64Value(""), "");
}

TEST(RoutePolicyTest, OneTableSaysWhoMayCallEachRoute) {
  using C = TRouteCaller;
  struct Case {
    const char* Route;
    C Caller;
    bool Company, ChangesState;
  };
  const Case cases[] = {
      {"html", C::Anyone, false, false},         {"fonts", C::Anyone, false, false},
      {"images", C::Anyone, false, false},       {"static", C::Anyone, false, false},
      {"css", C::Anyone, false, false},          {"json", C::Anyone, false, false},
      {"init", C::Anyone, false, false},         {"login", C::Anyone, false, true},
      {"status", C::Anyone, false, false},       {"live", C::Anyone, false, false},
      {"error", C::Anyone, false, true},         {"files", C::Session, true, false},
      {"refresh", C::Session, false, false},     {"edititem", C::EditRight, true, true},
      {"updatesetting", C::AdminRight, false, true}, {"msds", C::DownloadRight, true, false},
      {"addon", C::DownloadRight, true, false},  {"scard", C::DownloadRight, true, false},
      {"adr", C::DownloadRight, true, false},    {"ilno", C::DownloadRight, true, false},
      {"ilno2", C::DownloadRight, true, false},  {"sentemail", C::DownloadRight, false, true},
  };
  for (const Case& c : cases) {
    const TRoutePolicy* p = RoutePolicy(c.Route);
    ASSERT_NE(p, nullptr) << c.Route;
    EXPECT_EQ(p->Caller, c.Caller) << c.Route;
    EXPECT_EQ(p->CompanyBound, c.Company) << c.Route;
    EXPECT_EQ(p->ChangesState, c.ChangesState) << c.Route;
  }
  EXPECT_TRUE(RoutePolicy("login")->ThrottledLogin);
  EXPECT_EQ(RoutePolicy("nosuchroute"), nullptr);
  EXPECT_EQ(RoutePolicy(""), nullptr);
  EXPECT_EQ(RoutePolicy("STATUS"), nullptr);  // names arrive in lower case
}

class PathHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.path() + "/web";
    ASSERT_TRUE(WriteFile(root + "/api/fonts/a/b.woff", "font"));
    ASSERT_TRUE(WriteFile(root + "/api/fonts/x y.woff", "spaced"));
    ASSERT_TRUE(WriteFile(dir.path() + "/secret.txt", "secret"));
    ASSERT_TRUE(QFile::link(dir.path() + "/secret.txt", root + "/api/fonts/out.woff"));
    ASSERT_TRUE(QFile::link(root + "/api/fonts/a/b.woff", root + "/api/fonts/in.woff"));
    QDir().mkpath(root + "/api/fonts/sub");
  }
  QTemporaryDir dir;
  QString root;
};

TEST_F(PathHelperTest, OnlyFilesInsideTheFolderAreFound) {
  const QString fonts = root + "/api/fonts";
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b.woff", "a/b.woff"},
      {"a/b.woff", "a/b.woff"},
      {"/x%20y.woff", "x y.woff"},
      {"/in.woff", "a/b.woff"},  // a link that stays inside
      {"/../../secret.txt", nullptr},
      {"/%2e%2e/%2e%2e/secret.txt", nullptr},
      {"/%2E%2E/%2E%2E/secret.txt", nullptr},
      {"/a/../a/b.woff", nullptr},
      {"/out.woff", nullptr},  // a link out of the folder
      {"//etc/passwd", nullptr},
      {"/a%00/b.woff", nullptr},
      {"/a%5Cb.woff", nullptr},
      {"/a\\b.woff", nullptr},
      {"/%252e%252e/secret.txt", nullptr},  // decoded once: "%2e%2e" is a name here, and none exists
      {"/missing.woff", nullptr},
      {"/sub", nullptr},  // a folder is no file
      {"/", nullptr},
      {"/a/b.woff%", nullptr},
  };
  const QString canonical = QFileInfo(fonts).canonicalFilePath() + "/";
  for (const auto& [relative, expected] : cases) {
    const auto found = ResolveInside(fonts, relative);
    if (!expected) {
      EXPECT_FALSE(found.has_value()) << relative << " gave " << found.value_or("").toStdString();
    } else {
      ASSERT_TRUE(found.has_value()) << relative;
      EXPECT_EQ(*found, canonical + expected) << relative;
    }
  }
}

TEST(EntryPathTest, ArchiveNamesStayInsideTheirFolder) {
  EXPECT_EQ(EntryPathInside("/t/w", "a/b.txt").value_or(""), "/t/w/a/b.txt");
  for (const char* bad : {"/abs.txt", "../x", "a/../../x", "a\\b", "c:/x", "", "./"})
    EXPECT_FALSE(EntryPathInside("/t/w", bad).has_value()) << bad;
}

TEST(MimeTypeTest, CommonExtensionsHaveTheirTypes) {
  EXPECT_EQ(MimeTypeOf("a/index.html"), "text/html; charset=UTF-8");
  EXPECT_EQ(MimeTypeOf("x.CSS"), "text/css");
  EXPECT_EQ(MimeTypeOf("f.woff"), "font/woff");
  EXPECT_EQ(MimeTypeOf("p.png"), "image/png");
  EXPECT_EQ(MimeTypeOf("noext"), "application/octet-stream");
}

struct TFakeClock {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
  std::function<std::chrono::steady_clock::time_point()> Fn() {
    return [this] { return now; };
  }
};

TEST(WebSessionsTest, ASessionEndsAfterItsIdleTimeOrItsLifetime) {
  TFakeClock clock;
  TWebSessionStore store;
  store.SetClock(clock.Fn());
  store.IdleTime = std::chrono::minutes(30);
  store.Lifetime = std::chrono::hours(8);
  TWebSession s;
  s.User = "reader";
  s.Rights = "G";
  const std::string token = store.Create(s);
  EXPECT_EQ(token.size(), 64u);
  EXPECT_NE(store.Create(s), token);  // a fresh random token each time
  // used every 29 minutes it lives until its lifetime ends
  for (int i = 0; i < 16; ++i) {
    clock.now += std::chrono::minutes(29);
    ASSERT_TRUE(store.Find(token).has_value()) << "after " << (i + 1) * 29 << " minutes";
  }
  clock.now += std::chrono::minutes(29);  // 493 minutes > 8 hours
  EXPECT_FALSE(store.Find(token).has_value());
  const std::string idle = store.Create(s);
  clock.now += std::chrono::minutes(30);
  EXPECT_FALSE(store.Find(idle).has_value());
  EXPECT_FALSE(store.Find("").has_value());
  EXPECT_FALSE(store.Find(std::string(64, '0')).has_value());
}

TEST(WebSessionsTest, TheStoreIsBoundedAndTheOldestGoFirst) {
  TFakeClock clock;
  TWebSessionStore store;
  store.SetClock(clock.Fn());
  store.MaxSessions = 3;
  std::vector<std::string> tokens;
  for (int i = 0; i < 5; ++i) {
    tokens.push_back(store.Create({}));
    clock.now += std::chrono::seconds(1);
  }
  EXPECT_EQ(store.Count(), 3u);
  EXPECT_FALSE(store.Find(tokens[0]).has_value());
  EXPECT_FALSE(store.Find(tokens[1]).has_value());
  EXPECT_TRUE(store.Find(tokens[4]).has_value());
}

TEST(WebSessionsTest, TheCookieIsHttpOnlyStrictAndSecureUnderTls) {
  EXPECT_EQ(TWebSessionStore::CookieOf("abc", false), "ulveksession=abc; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(TWebSessionStore::CookieOf("abc", true), "ulveksession=abc; Path=/; HttpOnly; SameSite=Strict; Secure");
  EXPECT_EQ(TWebSessionStore::TokenOfCookie("a=1; ulveksession=tok; b=2"), "tok");
  EXPECT_EQ(TWebSessionStore::TokenOfCookie("xulveksession=tok"), "");
  EXPECT_EQ(TWebSessionStore::TokenOfCookie(""), "");
}

TEST(LoginThrottleTest, FiveRefusalsOfAnAccountRefuseThatAccountForFiveMinutes) {
  TFakeClock clock;
  TLoginThrottle throttle;
  throttle.SetClock(clock.Fn());
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(throttle.Begin("anna", "10.0.0.1"));  // refused by the central server
    clock.now += std::chrono::seconds(10);
  }
  EXPECT_FALSE(throttle.Begin("anna", "10.0.0.1"));
  EXPECT_FALSE(throttle.Begin("ANNA", "10.0.0.2"));  // from anywhere, in any case
  EXPECT_TRUE(throttle.Begin("bert", "10.0.0.1"));   // others behind the address go on
  clock.now += std::chrono::minutes(4);
  EXPECT_FALSE(throttle.Begin("anna", "10.0.0.1"));
  clock.now += std::chrono::seconds(20);  // the first refusal is now more than 5 minutes old
  const TLoginThrottle::TAttempt right = throttle.Begin("anna", "10.0.0.1");
  ASSERT_TRUE(right);
  throttle.Succeeded(right);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(throttle.Begin("anna", "10.0.0.3")) << i;
}

// An attacker with an account of his own logs in between his guesses.
TEST(LoginThrottleTest, AnotherAccountsSuccessDoesNotResetTheCount) {
  TFakeClock clock;
  TLoginThrottle throttle;
  throttle.SetClock(clock.Fn());
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(throttle.Begin("anna", "10.0.0.1")) << i;
    throttle.Succeeded(throttle.Begin("mallory", "10.0.0.1"));
    clock.now += std::chrono::seconds(1);
  }
  EXPECT_FALSE(throttle.Begin("anna", "10.0.0.1"));
  // an unanswered attempt does not count
  throttle.Unanswered(throttle.Begin("bert", "10.0.0.1"));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(throttle.Begin("bert", "10.0.0.9")) << i;
}

// One office behind a proxy: the address is slowed down, never shut out.
TEST(LoginThrottleTest, RefusalsFromAnAddressSlowItDownWithoutLockingItOut) {
  TFakeClock clock;
  TLoginThrottle throttle;
  throttle.SetClock(clock.Fn());
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(throttle.Begin("user" + std::to_string(i), "10.0.0.1")) << i;
  struct Step {
    int WaitMs;
    bool Allowed;
  };
  // after each further refusal the pause doubles: 1 s, 2 s, 4 s ... at most 30 s
  const Step steps[] = {{0, false},     {999, false},   {1, true},     {1999, false}, {1, true},
                        {3999, false},  {1, true},      {8000, true},  {16000, true}, {29999, false},
                        {1, true},      {29999, false}, {1, true}};
  int n = 100;
  for (const Step& s : steps) {
    clock.now += std::chrono::milliseconds(s.WaitMs);
    EXPECT_EQ(bool(throttle.Begin("user" + std::to_string(n++), "10.0.0.1")), s.Allowed) << s.WaitMs;
  }
  EXPECT_TRUE(throttle.Begin("anna", "10.0.0.2"));  // other addresses are not slowed
  clock.now += std::chrono::minutes(5);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(throttle.Begin("late" + std::to_string(i), "10.0.0.1")) << i;
}

TEST(LoginThrottleTest, AttemptsSentAtOnceAreCountedBeforeAnyIsAnswered) {
  TLoginThrottle throttle;
  std::atomic<int> granted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 60; ++i)
    threads.emplace_back([&, i] { granted += bool(throttle.Begin("anna", "10.0.0." + std::to_string(i))); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(granted.load(), 5);
}

}  // namespace
}  // namespace ulvek::test
