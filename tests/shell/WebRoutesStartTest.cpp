// The browser's start, login and register-file routes through the program's
// own start in HTML mode, against the stand-in central server's sample
// accounts and register files: what each kind of account may log in to and
// see, the rows of a register file, the change stamps, saving an item's
// workplaces and the web settings, and the refusals of every route.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <vector>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "data/settings/UserRights.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "shell/MainForm.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/webapi/WebLoginCookie.h"
#include "tests/webapi/WebTestSupport.h"

namespace ulvek::test {
namespace {

using rjson = nlohmann::ordered_json;

// A request from another thread while this one goes on handling events (the
// routes hand settings over to the main thread).
THttpAnswer RoutesFetch(const std::string& url, const THttpRequest& r = {}) {
  // The launch policy matters: a deferred task would make wait_for report deferred, never ready,
  // and the loop below would not end. The url and request are captured by copy, so the worker
  // thread shares nothing with the caller.
  auto f = std::async(std::launch::async, [url, r] { return Fetch(url, r); });
  // Waits up to 2 ms for the answer, then handles events for up to 5 ms. A plain get() here would
  // block the main thread, and a route waiting for that thread would never finish its answer.
  while (f.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // The future is ready here, so get() returns at once; an exception thrown in the worker is
  // rethrown on the calling thread.
  return f.get();
}
// The same wait as in RoutesFetch, around a whole login. The result holds the answer as well as
// the cookie, which goes into WithCookie for later requests; a refused login leaves the cookie
// empty.
TWebLogin RoutesLogIn(const std::string& base, const std::string& user, const std::string& password) {
  auto f = std::async(std::launch::async, [=] { return WebLogIn(base, user, password); });
  while (f.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return f.get();
}
// The cookie is added unchanged as one header entry. An empty one adds no header, so a failed
// login silently turns later requests into anonymous ones; that is why several tests assert that
// the cookie is not empty first.
THttpRequest WithCookie(const std::string& cookie) {
  THttpRequest r;
  if (!cookie.empty()) r.Headers.push_back(cookie);
  return r;
}
// The keys come in document order because rjson is the ordered variant. Comparing the result with
// a list therefore checks the order of the keys in the body as well as their presence; a plain
// json object would sort them.
std::vector<std::string> KeysOf(const rjson& doc) {
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  return keys;
}
// The names of secrets that no answer may carry.
bool HoldsSecret(const std::string& body) {
  // The search is case-sensitive and looks at the whole body, values included. The quote before
  // hash limits that entry to strings that begin with it, and the last entry is the ending shared
  // by the sample passwords, so an echoed password is found under whatever key it stands.
  for (const char* name : {"password", "\"hash", "salt", "token", "s2skey", "chcp", "sample-2026"})
    if (body.find(name) != std::string::npos) return true;
  return false;
}

// SetUp prepares the published client, the port, the desktop login and the switches. The tests
// then send their requests inside the callback of RunWithMainWindow, keep the answers in locals
// and check most of them after it has returned.
class WebRoutesStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    // The base goes first, since the lines below use members inherited from it, such as peer and
    // args.
    DesktopFixture::SetUp();
    peer->PublishWebClient();
    port = FreePort();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an
    // unusable port.
    ASSERT_GT(port, 0);
    LogInAsSampleAdministrator();
    // The switch and the base address must carry the same port: 40123 gives the arguments /html,
    // /port and 40123, and a base that ends in :40123.
    args << "/html" << "/port" << QString::number(port);
    base = "http://127.0.0.1:" + std::to_string(port);
  }
  int port = 0;
  // Has no trailing slash, so the routes appended to it begin with one.
  std::string base;
};

// Logs in with every row of the table in turn while the program runs, then compares the answers by
// index. A refusal is recognised by an empty body and no cookie, because its status is 200 like
// that of a success.
TEST_F(WebRoutesStartTest, EachAccountKindLogsInWithItsLettersAndNoSecret) {
  struct TCase {
    const char* User;
    const char* Password;
    // An array lists the letters expected in the answer, in order.
    rjson Typ;  // null: refused (empty body)
    bool Setup;
  };
  // The account webreader stands here twice, first with its right password and then with a wrong
  // one, so the second login shows that an earlier success does not help a later wrong password.
  const std::vector<TCase> cases = {
      {"spravce", "spravce-sample-2026", rjson::array({"A", "E", "G"}), true},
      {"ostrava", "ostrava-sample-2026", rjson::array({"E", "G"}), false},
      {"webeditor", "webeditor-sample-2026", rjson::array({"E", "G"}), false},
      {"webreader", "webreader-sample-2026", rjson::array({"G"}), false},
      {"skladnik", "skladnik-sample-2026", nullptr, false},  // no web right
      {"webreader", "wrong-password", nullptr, false},
  };
  std::vector<TWebLogin> answers;
  THttpAnswer broken;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul&) {
    for (const TCase& k : cases) answers.push_back(RoutesLogIn(base, k.User, k.Password));
    broken = RoutesFetch(base + "/api/login/?VALUE=not-base64!");
  }));
  // The loop below reads answers[i] for each case, so the two vectors must have the same length.
  ASSERT_EQ(answers.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& k = cases[i];
    const TWebLogin& a = answers[i];
    SCOPED_TRACE(k.User);
    EXPECT_EQ(a.Answer.Status, 200);
    // Stands before the branch for refusals, so refused logins are searched for secrets too.
    EXPECT_FALSE(HoldsSecret(a.Answer.Body)) << a.Answer.Body;
    if (k.Typ.is_null()) {
      EXPECT_EQ(a.Answer.Body, "");
      EXPECT_EQ(a.Cookie, "");
      continue;
    }
    // With exceptions switched off, a body that is not JSON gives a discarded value instead of a
    // throw; the assertion on is_object then stops the test and prints the body.
    const rjson doc = rjson::parse(a.Answer.Body, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << a.Answer.Body;
    EXPECT_EQ(doc["typ"], k.Typ);
    EXPECT_EQ(doc["username"], k.User);
    // The attributes are read from the raw header. HttpOnly keeps the cookie from page scripts,
    // SameSite=Strict keeps it off cross-site requests, and Path=/ makes it valid for all routes.
    const std::string cookie = a.Answer.Header("set-cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("Path=/"), std::string::npos) << cookie;
    // Checks both directions: the administrator must get the setup block, and the other accounts
    // must not.
    EXPECT_EQ(doc.contains("setup"), k.Setup);
    if (k.Setup) {
      const rjson& setup = doc["setup"][0];
      EXPECT_EQ(KeysOf(setup), (std::vector<std::string>{"ServerID", "Port", "WebColumns", "WebCompany", "WebFile",
                                                         "EnClass", "Active"}));
      EXPECT_EQ(setup["ServerID"], "Test");
      EXPECT_EQ(setup["Active"], true);
      ASSERT_TRUE(doc["company"].is_array());
      // Lower bounds rather than exact sizes, so added sample data does not break the test.
      EXPECT_GE(doc["company"].size(), 2u);
      EXPECT_GE(doc["file"].size(), 4u);
      EXPECT_GE(doc["webcolumns"].size(), 10u);
      for (const char* key : {"webcolumns", "setup", "file", "company"}) EXPECT_TRUE(doc.contains(key)) << key;
    }
  }
  EXPECT_EQ(broken.Status, 200);
  EXPECT_EQ(broken.Body, "");
}

// Calls the same route without and with a session. The answer after the login has 18 keys instead
// of 15: license, domain and urlprefix come in between timestamp and support.
TEST_F(WebRoutesStartTest, InitAnswersTheLoginPageBeforeALoginAndEverythingAfter) {
  THttpAnswer before, after;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul&) {
    before = RoutesFetch(base + "/api/init/");
    const TWebLogin login = RoutesLogIn(base, "webreader", "webreader-sample-2026");
    after = RoutesFetch(base + "/api/init/", WithCookie(login.Cookie));
  }));
  const rjson a = rjson::parse(before.Body, nullptr, false), b = rjson::parse(after.Body, nullptr, false);
  ASSERT_TRUE(a.is_object()) << before.Body;
  ASSERT_TRUE(b.is_object()) << after.Body;
  EXPECT_EQ(KeysOf(a), (std::vector<std::string>{"status", "locale", "translate", "columns", "files", "p", "h",
                                                  "copyright", "timestamp", "support", "ilno", "ghs", "verze", "server",
                                                  "smtp"}));
  EXPECT_EQ(KeysOf(b), (std::vector<std::string>{"status", "locale", "translate", "columns", "files", "p", "h",
                                                  "copyright", "timestamp", "license", "domain", "urlprefix", "support",
                                                  "ilno", "ghs", "verze", "server", "smtp"}));
  EXPECT_EQ(a["status"], 200);
  EXPECT_EQ(a["locale"], "cs");
  // Before a login the files and columns keys are present but hold empty arrays, so a client can
  // read them without testing for their absence.
  EXPECT_EQ(a["files"], rjson::array());
  EXPECT_EQ(a["columns"], rjson::array());
  EXPECT_EQ(a["verze"], "v#1.0.3");
  EXPECT_EQ(a["server"], "89");
  EXPECT_EQ(a["support"]["title"], "Registr chemických látek\nVzorová chemie");
  EXPECT_EQ(a["support"]["email"], "registr@example.invalid");
  EXPECT_TRUE(a["translate"].is_object());
  EXPECT_GT(a["timestamp"].get<int64_t>(), 1700000000);
  EXPECT_EQ(b["license"], "10001");
  // the reader sees the files of its own company only
  std::vector<std::string> names;
  // The names are collected in answer order, so the comparison below checks the order of the files
  // as well as the selection.
  for (const rjson& f : b["files"]) names.push_back(f["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Sklad Brno", "Sklad Praha"}));
  EXPECT_EQ(b["files"][0]["id"], 2000001);
  EXPECT_EQ(b["files"][0]["cid"], 2000001);
  EXPECT_EQ(b["files"][0]["company"], "Vzorová chemie s.r.o.");
  ASSERT_GE(b["columns"].size(), 2u);
  EXPECT_EQ(b["columns"][0]["key"], "nazev_prod");
  EXPECT_EQ(b["columns"][0]["width"], 220);
  EXPECT_EQ(b["columns"][1]["key"], "msds");
  EXPECT_GE(b["columns"][1]["width"].get<int>(), 110);
}

// The sample administrator works for his own company only: the web shows
// him the register files and documents the desktop shows him, no other.
TEST_F(WebRoutesStartTest, AnAdministratorOfOneCompanySeesOnTheWebWhatTheDesktopShowsHim) {
  // The expected set is worked out twice, from the desktop's own data and access check and from
  // the web's init route, and the two must agree.
  THttpAnswer init, otherFile, ownFile, otherCard;
  std::vector<int64_t> desktopFiles;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul& module) {
    const TUser user = module.State()->GetActiveUser();
    // Row numbers start at 1. If the data set or the query gives nothing, desktopFiles stays
    // empty, and the comparison with the fixed ids below reports it.
    if (auto files = module.AllData()->GetShared(ldFiles))
      if (auto rows = files->Select({}, "order by id", 0, {"no"}, {}))
        for (int r = 1; r <= rows->RowCount(); ++r)
          if (UserHasAccessTo(user, std::atoll(std::string(rows->GetU(r, "no")).c_str()))) desktopFiles.push_back(rows->GetID(r));
    const std::string admin = RoutesLogIn(base, "spravce", "spravce-sample-2026").Cookie;
    // Inside the lambda a failed assertion leaves only the lambda. The test goes on after
    // RunWithMainWindow, where the empty init body then fails to parse.
    ASSERT_FALSE(admin.empty());
    init = RoutesFetch(base + "/api/init/", WithCookie(admin));
    ownFile = RoutesFetch(base + "/api/files/2000001", WithCookie(admin));
    otherFile = RoutesFetch(base + "/api/files/3892002", WithCookie(admin));
    otherCard = RoutesFetch(base + "/api/scard/3892003/3911010", WithCookie(admin));
  }));
  const rjson doc = rjson::parse(init.Body, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << init.Body;
  std::vector<int64_t> webFiles;
  for (const rjson& f : doc["files"]) webFiles.push_back(f["id"].get<int64_t>());
  // The fixed ids come first, because comparing the two lists with each other alone would also
  // succeed if both were empty.
  EXPECT_EQ(desktopFiles, (std::vector<int64_t>{2000001, 3860101}));
  EXPECT_EQ(webFiles, desktopFiles);
  EXPECT_EQ(ownFile.Status, 200);
  // The status is 403 and not 401: the session is accepted, but the file or card is outside the
  // account's reach.
  EXPECT_EQ(otherFile.Status, 403);
  EXPECT_EQ(otherCard.Status, 403);
}

// Runs all requests in one program start and stores the answers under readable labels. The order
// matters: the first file listing is read before the column settings are saved and the second one
// after.
TEST_F(WebRoutesStartTest, FilesRefreshEditAndSettingsKeepToRightsAndCompanies) {
  std::map<std::string, THttpAnswer> a;
  // Both flags start at the opposite of what is expected, so a callback that stops early cannot
  // pass the checks.
  bool englishAfterZero = true, englishAfterTrue = false;
  std::string storedAou;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul& module) {
    const std::string reader = RoutesLogIn(base, "webreader", "webreader-sample-2026").Cookie;
    const std::string editor = RoutesLogIn(base, "webeditor", "webeditor-sample-2026").Cookie;
    const std::string admin = RoutesLogIn(base, "spravce", "spravce-sample-2026").Cookie;
    ASSERT_FALSE(reader.empty());
    a["files anonymous"] = RoutesFetch(base + "/api/files/2000001");
    a["files reader"] = RoutesFetch(base + "/api/files/2000001", WithCookie(reader));
    a["files other company"] = RoutesFetch(base + "/api/files/3892002", WithCookie(reader));
    a["files unknown"] = RoutesFetch(base + "/api/files/12345", WithCookie(reader));
    a["files not a number"] = RoutesFetch(base + "/api/files/abc", WithCookie(reader));
    a["refresh reader"] = RoutesFetch(base + "/api/refresh/", WithCookie(reader));
    // The edits for reader, editor, unknown row and refused save share this one value, so their
    // different answers come from the account, the row or the fault and not from the content.
    const std::string aou = WebValueParam(rjson::array({rjson::array({"2", "3", "4", "0"})}));
    a["edit reader"] = RoutesFetch(base + "/api/edititem/2000001/3300010?VALUE=" + aou, WithCookie(reader));
    a["edit editor"] = RoutesFetch(base + "/api/edititem/2000001/3300010?VALUE=" + aou, WithCookie(editor));
    a["edit unknown row"] = RoutesFetch(base + "/api/edititem/2000001/999?VALUE=" + aou, WithCookie(editor));
    a["edit not base64"] = RoutesFetch(base + "/api/edititem/2000001/3300010?VALUE=%%%", WithCookie(editor));
    // The fault is set after the successful edit and lifted right after one request, so that it
    // does not reach the settings saved further down.
    peer->SetFunctionFault("updatedata", 513, -1);
    a["edit refused"] = RoutesFetch(base + "/api/edititem/2000001/3300010?VALUE=" + aou, WithCookie(editor));
    peer->SetFunctionFault("updatedata", 0);
    // Only ENClass differs between the calls. It is sent once as the number 0 and once as the
    // boolean true, as both forms must be understood.
    const auto setting = [&](const rjson& enClass) {
      return WebValueParam(rjson{{"webcolumns", "[3919016,3919015,3919017,3919012]"},
                                 {"webcompany", "[]"},
                                 {"webfile", ""},
                                 {"ENClass", enClass}});
    };
    a["setting editor"] = RoutesFetch(base + "/api/updatesetting/?VALUE=" + setting(1), WithCookie(editor));
    a["setting zero"] = RoutesFetch(base + "/api/updatesetting/?VALUE=" + setting(0), WithCookie(admin));
    // Must be read before the next settings request, which changes the same field. Zero is sent
    // before true, so the second read has to show a change from false to true.
    englishAfterZero = module.AppSetting.EnClass;
    a["setting true"] = RoutesFetch(base + "/api/updatesetting/?VALUE=" + setting(true), WithCookie(admin));
    englishAfterTrue = module.AppSetting.EnClass;
    a["setting not json"] = RoutesFetch(base + "/api/updatesetting/?VALUE=bm90IGpzb24=", WithCookie(admin));
    a["files with columns"] = RoutesFetch(base + "/api/files/2000001", WithCookie(reader));
    // Read from the central server's side after all the edits, which shows what was stored there
    // rather than what the route answered.
    storedAou = peer->GetRow("sklad_brno", "10001", 3300010).dump();
  }));
  // An anonymous request gets 401, while a known account asking for another company's file gets
  // 403.
  EXPECT_EQ(a["files anonymous"].Status, 401);
  EXPECT_EQ(a["files other company"].Status, 403);
  const rjson files = rjson::parse(a["files reader"].Body, nullptr, false);
  ASSERT_TRUE(files.is_object()) << a["files reader"].Body;
  EXPECT_EQ(KeysOf(files), (std::vector<std::string>{"status", "rowcount", "id", "lmd", "name", "rows"}));
  EXPECT_EQ(files["status"], 200);
  EXPECT_EQ(files["id"], 2000001);
  EXPECT_EQ(files["name"], "Sklad Brno");
  EXPECT_TRUE(files["lmd"].is_string());
  ASSERT_GE(files["rows"].size(), 8u);
  EXPECT_EQ(files["rowcount"].get<size_t>(), files["rows"].size());
  const rjson& first = files["rows"][0];
  EXPECT_EQ(KeysOf(first), (std::vector<std::string>{"id", "nazev_prod", "msds", "addonbk", "addon", "aou", "aouvalues",
                                                      "jn", "baleni", "bcl"}));
  EXPECT_EQ(first["nazev_prod"], "Ethanol 96 %");
  EXPECT_EQ(first["aou"], rjson::array({"Sklad hořlavin"}));
  // Each entry of aouvalues holds five parts, and the one at index 1 is the name that aou lists.
  EXPECT_EQ(first["aouvalues"][0].size(), 5u);
  EXPECT_EQ(first["aouvalues"][0][1], "Sklad hořlavin");
  // An unknown id and a text that is no number are answered alike: 204 as the status inside the
  // JSON body, with an empty name and no rows.
  for (const char* key : {"files unknown", "files not a number"}) {
    const rjson d = rjson::parse(a[key].Body, nullptr, false);
    EXPECT_EQ(d["status"], 204) << key << a[key].Body;
    EXPECT_EQ(d["name"], "") << key;
    EXPECT_EQ(d["rows"], rjson::array()) << key;
  }
  const rjson refresh = rjson::parse(a["refresh reader"].Body, nullptr, false);
  ASSERT_TRUE(refresh.is_object()) << a["refresh reader"].Body;
  EXPECT_EQ(KeysOf(refresh),
            (std::vector<std::string>{"status", "forcerefresh", "refresh", "timestamp", "columns", "locale", "verze"}));
  // The refresh member is an object keyed by register file id, hence the ids as strings.
  EXPECT_TRUE(refresh["refresh"].contains("2000001")) << refresh.dump();
  EXPECT_FALSE(refresh["refresh"].contains("3892002")) << refresh.dump();  // another company's file
  EXPECT_EQ(a["edit reader"].Status, 403);
  EXPECT_EQ(a["edit editor"].Body, R"({"status":200,"msg":"OK"})");
  // The backslashes are expected: the dumped row holds the workplaces as JSON text within a JSON
  // string, so its quotes appear escaped.
  EXPECT_NE(storedAou.find(R"(\"aou\":[[\"2\",\"3\",\"4\",\"0\"]])"), std::string::npos) << storedAou;
  // An edit that saves nothing still answers 200, with NA as its message, whether the row is
  // unknown, the value unreadable or the central server refuses. A missing right is different and
  // gives 403.
  EXPECT_EQ(a["edit unknown row"].Body, R"({"status":200,"msg":"NA"})");
  EXPECT_EQ(a["edit not base64"].Body, R"({"status":200,"msg":"NA"})");
  EXPECT_EQ(a["edit refused"].Body, R"({"status":200,"msg":"NA"})");
  EXPECT_EQ(a["setting editor"].Status, 403);
  EXPECT_EQ(a["setting zero"].Body, R"({"status":200,"msg":"OK"})");
  EXPECT_FALSE(englishAfterZero);
  EXPECT_TRUE(englishAfterTrue);
  EXPECT_EQ(a["setting not json"].Body, R"({"status":200,"msg":"NA"})");
  // the configured columns follow the fixed keys in table order; "jn" twice
  const std::string body = a["files with columns"].Body;
  // Works on the raw text, because a parsed object keeps one value per key and would hide the
  // second jn.
  const size_t row = body.find("\"nazev_prod\":\"Ethanol 96 %\"");
  ASSERT_NE(row, std::string::npos) << body.substr(0, 600);
  // Cuts the row from its product name to the first closing brace after bcl. If either is missing,
  // substr takes the rest of the body and the failure message shows it.
  const std::string ethanol = body.substr(row, body.find('}', body.find("\"bcl\"", row)) - row);
  // The same quantity appears twice on purpose: baleni carries it as the text "25" and bcl as the
  // number 25. The configured columns begin right after bcl.
  EXPECT_NE(ethanol.find(R"("jn":"l","baleni":"25","bcl":25,"adrun":)"), std::string::npos) << ethanol;
  EXPECT_NE(ethanol.find(R"("package":"25 l","jn":"l","adr":true)"), std::string::npos) << ethanol;
}

// Headless Chromium on pages, one after the other: the DOM of each page
// after its scripts ran, and a screenshot of a page into the file given.
// Each browser keeps its profile in a folder of its own under profiles,
// which the test removes. Chromium binds its singleton socket in a folder
// it makes in TMPDIR; from a deep checkout that address is longer than a
// socket's address holds and the browser does not start, so TMPDIR is the
// profiles' folder reached through an open descriptor, a short path at any
// depth.
struct TChromiumPage {
  std::string Url;
  // Empty means that no screenshot is taken.
  QString Screenshot;
};
// Returns one DOM for each page, in the order given, so callers may index the result by page. A
// browser that fails to start gives an empty string, not a missing entry.
std::vector<std::string> RoutesChromium(const QString& chromium, const QString& profiles,
                                        const std::vector<TChromiumPage>& pages) {
  std::vector<std::string> doms;
  // Opened without O_CLOEXEC, so the browser inherits the descriptor. That is needed because
  // /proc/self in the path means the browser's own process: descriptor 17 becomes /proc/self/fd/17
  // there. If the open fails, TMPDIR stays as the system has it.
  const int folder = ::open(QFile::encodeName(profiles).constData(), O_RDONLY | O_DIRECTORY);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (folder >= 0) env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/proc/self/fd/%1").arg(folder));
  for (size_t i = 0; i < pages.size(); ++i) {
    // The numbered profile folders (chromium-0, chromium-1 and so on) keep a session cookie set on
    // one page from being sent by the next. The time budget is in virtual milliseconds, and
    // --dump-dom writes the finished DOM to standard output.
    QStringList a = {"--headless", "--no-sandbox", "--disable-gpu", "--virtual-time-budget=10000",
                     "--user-data-dir=" + profiles + "/chromium-" + QString::number(i), "--dump-dom"};
    if (!pages[i].Screenshot.isEmpty()) a << "--screenshot=" + pages[i].Screenshot << "--window-size=900,700";
    a << QString::fromStdString(pages[i].Url);
    // The process object is created, waited for and read in the worker, since waitForFinished
    // blocks and the main thread must keep handling events for the server. After 60 seconds the
    // wait ends with whatever was printed, and the destructor kills a browser still running.
    auto f = std::async(std::launch::async, [chromium, a, env] {
      QProcess p;
      p.setProcessEnvironment(env);
      p.start(chromium, a);
      p.waitForFinished(60000);
      return p.readAllStandardOutput().toStdString();
    });
    while (f.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    doms.push_back(f.get());
  }
  // Closed only after the last browser has finished, as every one of them reaches its temporary
  // folder through this descriptor.
  if (folder >= 0) ::close(folder);
  return doms;
}

// Resumes one character after each hit, so overlapping matches count too: "aa" is found twice in
// "aaa". The markers searched for here cannot overlap themselves.
size_t RoutesCount(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Loads the start page three times: without credentials, with the right ones and with a wrong
// password, the credentials passed in the URL fragment. It then fetches a safety card directly,
// with and without a session.
TEST_F(WebRoutesStartTest, TheBrowserClientShowsTheFirstFilesRowsOnlyAfterItsLogin) {
  const QString chromium = QStandardPaths::findExecutable("chromium");
  if (chromium.isEmpty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps.sh installs it)";
  std::string anonymous, loggedIn, refused;
  THttpAnswer card, cardWithoutSession;
  const QString shot = ArtefactsDir() + "/web-client-logged-in.png";
  // Removes the picture of an earlier run, so that the size check at the end can only be met by a
  // new one.
  QFile::remove(shot);
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul&) {
    const std::vector<std::string> doms =
        RoutesChromium(chromium, dir.path(),
                       {{base + "/", {}},
                        {base + "/#user=webreader&password=webreader-sample-2026", shot},
                        {base + "/#user=webreader&password=wrong", {}}});
    anonymous = doms[0];
    loggedIn = doms[1];
    refused = doms[2];
    // the safety card the client links to, fetched with the cookie the login set
    const TWebLogin login = RoutesLogIn(base, "webreader", "webreader-sample-2026");
    ASSERT_FALSE(login.Cookie.empty());
    THttpRequest slow = WithCookie(login.Cookie);
    // The card request gets two minutes instead of the default timeout; the request without a
    // session keeps the default.
    slow.TimeoutMs = 120000;
    card = RoutesFetch(base + "/api/scard/2000001/1", slow);
    cardWithoutSession = RoutesFetch(base + "/api/scard/2000001/1");
  }));
  EXPECT_EQ(card.Status, 200);
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // body begins with the PDF signature.
  EXPECT_EQ(card.Body.rfind("%PDF", 0), 0u) << card.Body.substr(0, 200);
  EXPECT_EQ(cardWithoutSession.Status, 401);
  // without a login: the form, no rows, no register files
  EXPECT_NE(anonymous.find("id=\"login\""), std::string::npos) << anonymous;
  // The form's id is present even when the form is hidden, so the hidden attribute has to be ruled
  // out separately.
  EXPECT_EQ(anonymous.find("<form id=\"login\" hidden"), std::string::npos) << anonymous;
  EXPECT_EQ(RoutesCount(anonymous, "class=\"item\""), 0u) << anonymous;
  EXPECT_EQ(anonymous.find("Sklad Brno"), std::string::npos) << anonymous;
  EXPECT_NE(anonymous.find("version: v#1.0.3"), std::string::npos) << anonymous;
  EXPECT_EQ(RoutesCount(refused, "class=\"item\""), 0u) << refused;
  EXPECT_NE(refused.find("Přihlášení se nezdařilo"), std::string::npos) << refused;
  // logged in: the rows of the first register file with their safety card links
  EXPECT_GE(RoutesCount(loggedIn, "class=\"item\""), 8u) << loggedIn;
  EXPECT_NE(loggedIn.find("Ethanol 96 %"), std::string::npos) << loggedIn;
  // The link names the same card that was fetched above, so the page is known to point at a route
  // that delivers a PDF.
  EXPECT_NE(loggedIn.find("href=\"api/scard/2000001/1\""), std::string::npos) << loggedIn;
  EXPECT_NE(loggedIn.find("Sklad Brno: "), std::string::npos) << loggedIn;
  // QFileInfo reports size 0 for a missing file, so this covers both an absent and an empty
  // screenshot.
  EXPECT_TRUE(QFileInfo(shot).size() > 0) << shot.toStdString();
}

}  // namespace
}  // namespace ulvek::test
