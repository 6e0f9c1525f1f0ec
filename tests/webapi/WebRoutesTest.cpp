// The browser's start and register-file routes on a web server over a store
// of the test's own, with a stand-in central server behind it: "init" under
// the combinations of the exposed files and companies, "files" and "refresh"
// of an empty register file, eight requests for a file at once, and a
// refused login asked only once.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/webapi/WebLoginCookie.h"
#include "tests/webapi/WebServerFixture.h"

namespace ulvek::test {
namespace {

using ojson = nlohmann::ordered_json;

class WebRoutesTest : public WebServerFixture {
 protected:
  void SetUp() override {
    WebServerFixture::SetUp();
    LoadSampleRows({{ldFiles, "files"}, {ldCompany, "company"}});
    Open(ldWebColumns)->EnsureTable();
    Open(ldWebTitle)->EnsureTable();
    Open(ldGHSHP)->EnsureTable();
    Open(ldTranslator)->EnsureTable();
  }
  // Serves with these web settings (ids: 10, 21, 87, 88).
  bool StartWith(const std::map<int, std::string>& settings) {
    server = std::make_unique<TUlvekHttpServer>();
    server->SetOptions(Options());
    server->SetPort(std::to_string(port));
    // set before the worker threads start
    server->SettingsProvider = [settings](TUlvekHttpServer&, int id) {
      auto it = settings.find(id);
      return RawUTF8(it == settings.end() ? "[]" : it->second);
    };
    return server->Start();
  }
  // The same request sent by several clients at once.
  std::vector<THttpAnswer> GetAtOnce(const std::string& path, const THttpRequest& r, size_t clients) {
    std::vector<THttpAnswer> answers(clients);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < clients; ++i) threads.emplace_back([&, i] { answers[i] = Get(path, r); });
    for (auto& t : threads) t.join();
    return answers;
  }
  std::vector<int64_t> FileIds(const THttpAnswer& a) {
    const ojson doc = ojson::parse(a.Body, nullptr, false);
    std::vector<int64_t> ids;
    if (doc.is_object() && doc["files"].is_array())
      for (const ojson& f : doc["files"]) ids.push_back(f["id"].get<int64_t>());
    return ids;
  }
};

TEST_F(WebRoutesTest, InitListsTheFilesOfTheExposedFilesAndCompanies) {
  struct TCase {
    const char* WebFile;
    const char* WebCompany;
    std::set<int64_t> Companies;  // the session's
    std::vector<int64_t> Files;
  };
  const std::vector<TCase> cases = {
      {"[]", "[]", {2000001, 3892001}, {2000001, 3860101, 3892002, 3892003}},
      {"[\"sklad_praha\"]", "[]", {2000001, 3892001}, {3860101}},
      {"[\"sklad_praha\"]", "[3892001]", {2000001, 3892001}, {3860101}},  // the files decide
      {"[]", "[3892001]", {2000001, 3892001}, {3892002, 3892003}},
      {"[]", "3892001", {2000001, 3892001}, {3892002, 3892003}},
      {"[]", "[]", {3892001}, {3892002, 3892003}},  // only what the session may see
      {"[\"no_such_file\"]", "[]", {2000001, 3892001}, {}},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(std::string(k.WebFile) + " " + k.WebCompany);
    ASSERT_TRUE(StartWith({{88, k.WebFile}, {87, k.WebCompany}}));
    const std::string cookie = Session("G", k.Companies);
    THttpRequest r;
    r.Headers.push_back(cookie);
    EXPECT_EQ(FileIds(Get("/api/init/", r)), k.Files);
    server.reset();
  }
}

TEST_F(WebRoutesTest, InitWithoutTheClientsTranslationListAnswersAnEmptyArray) {
  ASSERT_TRUE(StartWith({}));
  const ojson without = ojson::parse(Get("/api/init/").Body, nullptr, false);
  ASSERT_TRUE(without.is_object());
  EXPECT_EQ(without["translate"], ojson::array());
  EXPECT_EQ(without["status"], 200);
  EXPECT_FALSE(without.contains("license"));
  EXPECT_EQ(without["support"], (ojson{{"title", "-"}, {"email", "-"}, {"tel", "-"}}));
  EXPECT_EQ(without["verze"], "v#");
  ASSERT_TRUE(WriteFile(web + "api/json/translate.json", R"(["web_unknown_key"])"));
  ASSERT_TRUE(WriteFile(web + "version", " 2.4.1\n"));
  const ojson with = ojson::parse(Get("/api/init/").Body, nullptr, false);
  EXPECT_EQ(with["translate"], ojson::object());
  EXPECT_EQ(with["verze"], "v#2.4.1");
}

TEST_F(WebRoutesTest, AnEmptyRegisterFileAnswersNoRowsAndRefreshMinusOne) {
  ASSERT_EQ(all->CreateObject(ldtable0, 2000001), ldtable0);
  Open(ldtable0)->EnsureTable();
  ASSERT_TRUE(StartWith({}));
  THttpRequest r;
  r.Headers.push_back(Session("G", {2000001}));
  const ojson files = ojson::parse(Get("/api/files/2000001", r).Body, nullptr, false);
  ASSERT_TRUE(files.is_object());
  EXPECT_EQ(files["status"], 200);
  EXPECT_EQ(files["rowcount"], 0);
  EXPECT_EQ(files["name"], "Sklad Brno");
  EXPECT_EQ(files["rows"], ojson::array());
  const ojson refresh = ojson::parse(Get("/api/refresh/", r).Body, nullptr, false);
  ASSERT_TRUE(refresh.is_object());
  EXPECT_EQ(refresh["refresh"]["2000001"], -1) << refresh.dump();
  EXPECT_EQ(refresh["status"], 200);
}

// A workplace value nested far deeper than any document is refused as an
// invalid value: the server answers it and the next request.
TEST_F(WebRoutesTest, AWorkplaceValueNestedTooDeepIsRefusedAndTheServerLivesOn) {
  ASSERT_EQ(all->CreateObject(ldtable0, 2000001), ldtable0);
  TBasicData* items = Open(ldtable0);
  items->EnsureTable();
  state->Database()->Execute("insert into " + items->TableName +
                                 "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(1,'A',?,0,'',0)",
                             {ojson{{"nazev_prod", "Výrobek"}, {"prod_id", "1"}}.dump()});
  items->UpdateRowCount();
  ASSERT_TRUE(StartWith({}));
  THttpRequest r;
  r.Headers.push_back(Session("GE", {2000001}));
  r.Headers.push_back("Content-Type: text/plain");  // a form body is limited to 8 KB by the library
  r.Method = "POST";
  r.Body = QByteArray::fromStdString("[" + std::string(60000, '[') + std::string(60000, ']') + "]").toBase64().toStdString();
  const THttpAnswer a = Get("/api/edititem/2000001/1", r);
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body, kStatusNA);
  THttpRequest g;
  g.Headers.push_back(Session("G", {2000001}));
  const ojson files = ojson::parse(Get("/api/files/2000001", g).Body, nullptr, false);
  ASSERT_TRUE(files.is_object());
  EXPECT_EQ(files["rowcount"], 1);
}

TEST_F(WebRoutesTest, ConcurrentFileRequestsAnswerTheSameRows) {
  ASSERT_EQ(all->CreateObject(ldtable0, 2000001), ldtable0);
  TBasicData* items = Open(ldtable0);
  items->EnsureTable();
  for (int64_t id = 1; id <= 200; ++id)
    state->Database()->Execute("insert into " + items->TableName +
                                   "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,'A',?,0,'',0)",
                               {id, ojson{{"nazev_prod", "Výrobek " + std::to_string(id)}, {"jn", "kg"},
                                          {"baleni", "2"}, {"class", {"H225"}}}
                                        .dump()});
  items->UpdateRowCount();
  ASSERT_TRUE(StartWith({}));
  THttpRequest r;
  r.Headers.push_back(Session("G", {2000001}));
  const std::vector<THttpAnswer> answers = GetAtOnce("/api/files/2000001", r, 8);
  for (const THttpAnswer& a : answers) {
    const ojson doc = ojson::parse(a.Body, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << a.Body.substr(0, 200);
    EXPECT_EQ(doc["rows"].size(), 200u);
    EXPECT_EQ(a.Body, answers[0].Body);
  }
}

// A file large enough to be made in parts by several threads: every row in
// the table's order, each row's text as a file of that row alone answers it,
// rows that do not parse left out, also with requests running beside it.
TEST_F(WebRoutesTest, ALargeFileIsAnsweredInTheTablesOrderAsItsRowsOneByOne) {
  ASSERT_EQ(all->CreateObject(ldtable0, 2000001), ldtable0);
  TBasicData* items = Open(ldtable0);
  items->EnsureTable();
  const std::string insert =
      "insert into " + items->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,'A',?,0,'',0)";
  constexpr int kRows = 9000;
  std::vector<int64_t> kept;
  std::vector<std::string> data;
  state->Database()->Execute("begin");
  for (int i = 0; i < kRows; ++i) {
    // ids out of their insertion order: the table keeps them by id
    const int64_t id = (int64_t(i) * 7919) % 100003 + 1;
    std::string doc = ojson{{"nazev_prod", "Výrobek " + std::to_string(id)}, {"jn", i % 2 ? "kg" : "l"},
                            {"baleni", std::to_string(i % 9)}, {"class", {"H225"}}}
                          .dump();
    if (i % 1000 == 999) doc = "{\"nazev_prod\":";  // does not parse
    else kept.push_back(id);
    state->Database()->Execute(insert, {id, doc});
    data.push_back(doc);
  }
  state->Database()->Execute("commit");
  std::sort(kept.begin(), kept.end());
  items->UpdateRowCount();
  ASSERT_TRUE(StartWith({}));
  THttpRequest r;
  r.Headers.push_back(Session("G", {2000001}));
  const std::vector<THttpAnswer> answers = GetAtOnce("/api/files/2000001", r, 3);
  const ojson doc = ojson::parse(answers[0].Body, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << answers[0].Body.substr(0, 200);
  EXPECT_EQ(doc["rowcount"], kRows);
  ASSERT_EQ(doc["rows"].size(), kept.size());
  std::vector<int64_t> ids;
  for (const ojson& row : doc["rows"]) ids.push_back(row["id"].get<int64_t>());
  EXPECT_EQ(ids, kept);
  for (const THttpAnswer& a : answers) EXPECT_EQ(a.Body, answers[0].Body);
  // each row as the file of that row alone answers it
  for (const size_t i : {size_t(0), size_t(2500), size_t(4499), size_t(6001), kept.size() - 1}) {
    SCOPED_TRACE(i);
    state->Database()->Execute("delete from " + items->TableName);
    const size_t at = size_t(std::find(ids.begin(), ids.end(), kept[i]) - ids.begin());
    int source = 0;
    while ((int64_t(source) * 7919) % 100003 + 1 != kept[i]) ++source;
    state->Database()->Execute(insert, {kept[i], data[size_t(source)]});
    items->UpdateRowCount();
    const ojson one = ojson::parse(Get("/api/files/2000001", r).Body, nullptr, false);
    ASSERT_TRUE(one.is_object());
    ASSERT_EQ(one["rows"].size(), 1u);
    EXPECT_EQ(one["rows"][0].dump(), doc["rows"][at].dump());
  }
}

TEST_F(WebRoutesTest, ARefusedLoginIsAskedOnceAndAFailedOneAgain) {
  peer->PutAccount("CUST1", "anna", "anna-password-1",
                   ojson{{"id", 3919030}, {"data", {{"username", "anna"}, {"userlevel", 513}, {"firmy", {2000001}}}}});
  ASSERT_TRUE(StartWith({}));
  const std::string base = Url("");
  auto logins = [&] {
    int n = 0;
    for (const auto& q : peer->Requests()) n += q.Function == "login";
    return n;
  };
  peer->ClearRequests();
  const TWebLogin refused = WebLogIn(base, "anna", "wrong");
  EXPECT_EQ(refused.Answer.Body, "");
  EXPECT_EQ(logins(), 1);
  const TWebLogin accepted = WebLogIn(base, "anna", "anna-password-1");
  ASSERT_FALSE(accepted.Cookie.empty()) << accepted.Answer.Body;
  EXPECT_EQ(ojson::parse(accepted.Answer.Body)["typ"], ojson::array({"G"}));
  peer->ClearRequests();
  peer->SetFunctionFault("login", peer::TPeerServer::kFunctionDrop, 1);
  // no answer: asked again (at most three times in all)
  const TWebLogin retried = WebLogIn(base, "anna", "anna-password-1");
  EXPECT_LE(logins(), 3);  // the peer logs the answered ones
  EXPECT_FALSE(retried.Cookie.empty()) << retried.Answer.Body;
  // the session of the accepted login sees its company's files only
  THttpRequest r;
  r.Headers.push_back(accepted.Cookie);
  EXPECT_EQ(FileIds(Get("/api/init/", r)), (std::vector<int64_t>{2000001, 3860101}));
}

// Guesses sent at once are counted before any is answered: the central
// server is asked five times, and a login of another account in between
// gives the guesser no new ones.
TEST_F(WebRoutesTest, GuessesSentAtOnceReachTheCentralServerFiveTimes) {
  peer->PutAccount("CUST1", "anna", "anna-password-1",
                   ojson{{"id", 3919030}, {"data", {{"username", "anna"}, {"userlevel", 513}, {"firmy", {2000001}}}}});
  peer->PutAccount("CUST1", "mallory", "mallory-password",
                   ojson{{"id", 3919031}, {"data", {{"username", "mallory"}, {"userlevel", 513}, {"firmy", {2000001}}}}});
  ASSERT_TRUE(StartWith({}));
  const std::string base = Url("");
  auto logins = [&] {
    int n = 0;
    for (const auto& q : peer->Requests()) n += q.Function == "login";
    return n;
  };
  peer->ClearRequests();
  std::vector<std::thread> threads;
  for (int i = 0; i < 60; ++i) threads.emplace_back([&, i] { WebLogIn(base, "anna", "guess" + std::to_string(i)); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(logins(), 5);
  EXPECT_FALSE(WebLogIn(base, "mallory", "mallory-password").Cookie.empty());
  EXPECT_EQ(logins(), 6);
  EXPECT_TRUE(WebLogIn(base, "anna", "anna-password-1").Cookie.empty());  // still refused for a while
  EXPECT_EQ(logins(), 6);
}

}  // namespace
}  // namespace ulvek::test
