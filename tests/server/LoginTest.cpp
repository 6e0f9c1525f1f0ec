// Login and session against the stand-in server.

#include "server/Login.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/codec/Digests.h"
#include "data/codec/Secrets.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "server/Ufi.h"
#include "server/UpdateThread.h"
#include "tests/peer/PeerImpl.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/PrivateSlapd.h"
#include "tests/support/ServerSeamFakes.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The id sits beside the data, not inside it; a login takes the user's Id from there and the other
// fields from the data.
json UserRow(int64_t id, json data) { return json{{"id", id}, {"data", std::move(data)}}; }

class LoginTest : public PeerFixture {
 protected:
  void SetUp() override {
    // The base fixture goes first because state and all, whose raw pointers are registered next,
    // come from it.
    PeerFixture::SetUp();
    SetAppState(state.get());
    SetAllData(all.get());
    StartServerServices();
    // Only the kind and the show flag are kept; they are what the tests compare.
    requestErrors->OnReportError = [this](int kind, const QObject*, const QString&, bool show, bool) {
      errors.push_back({kind, show});
    };
    peer->PutAccount(
        "CUST1", "reader", "pw-reader",
        UserRow(2000003,
                {{"username", "reader"}, {"mail", "reader@example.invalid"}, {"userlevel", 5}, {"firmy", {7, 8}}}));
  }
  void TearDown() override {
    // Services stop while the state and the store are still registered; then the pointers are
    // cleared, and the base fixture tears down last.
    StopServerServices();
    SetAllData(nullptr);
    SetAppState(nullptr);
    PeerFixture::TearDown();
  }
  // Counting by path keeps other traffic to the same server out of the result.
  int LoginRequests() {
    int n = 0;
    for (const auto& r : peer->Requests())
      if (r.Path == "/api/login/") ++n;
    return n;
  }
  struct Error {
    int Kind;
    bool Show;
  };
  std::vector<Error> errors;
  // Declared after errors and so destroyed before it, which means the callback cannot write into a
  // list that is already gone.
  test::TFaked<test::TFakeRequestErrors> requestErrors;
};

TEST_F(LoginTest, LoginAppliesTheUserRow) {
  QObject form;
  ASSERT_TRUE(RequestLogin(&form, "reader", "pw-reader"));
  const TUser u = state->GetActiveUser();
  EXPECT_TRUE(u.Active);
  EXPECT_EQ(u.RightsKind, 0);
  EXPECT_EQ(u.Id, 2000003);
  EXPECT_EQ(u.UserName, "reader");
  EXPECT_EQ(u.Mail, "reader@example.invalid");
  // The level 5 is 4 + 1, the bits of urReport and urLogin.
  EXPECT_EQ(u.UserRights, (TUserRights{urLogin, urReport}));
  EXPECT_EQ(u.Companies, (std::vector<int32_t>{7, 8}));
  // The first entry of firmy becomes the active company.
  EXPECT_EQ(state->ActiveCompany.load(), 7);
  // No request may stay behind in the pool once the call has returned.
  EXPECT_EQ(pool->Count(), 0);
  ASSERT_EQ(LoginRequests(), 1);
  EXPECT_EQ(peer->Requests().back().Function, "login");
}

TEST_F(LoginTest, RefusedLoginsChangeNothing) {
  struct Case {
    const char* User;
    const char* Password;
  };
  // Both name and password are case-sensitive, as the second and fourth cases show.
  const Case cases[] = {{"reader", "wrong"}, {"reader", "PW-READER"}, {"nobody", "pw-reader"}, {"READER", "pw-reader"}};
  QObject form;
  for (const auto& c : cases) {
    EXPECT_FALSE(RequestLogin(&form, c.User, c.Password)) << c.User << " " << c.Password;
    EXPECT_FALSE(state->GetActiveUser().Active);
  }
  // Each refusal comes from the server, so all four attempts must have reached it.
  EXPECT_EQ(LoginRequests(), 4);
  EXPECT_EQ(pool->Count(), 0);
  // another customer's account of the same name is not this one
  state->SetCustomerId("CUST2");
  // The name and password are right for CUST1, so the refusal comes from the customer id alone.
  EXPECT_FALSE(RequestLogin(&form, "reader", "pw-reader"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(LoginTest, EmptyPasswordSendsNothing) {
  EXPECT_FALSE(RequestLogin(nullptr, "reader", ""));
  EXPECT_EQ(RequestWebLogin(nullptr, "reader", ""), "");
  // The total is checked, not just the login path: both calls must give up before sending
  // anything.
  EXPECT_EQ(peer->RequestCount(), 0);
}

TEST_F(LoginTest, UnreachableServerShowsNoConnection) {
  peer->Stop();
  // A full update pass is awaited so that the lost server is already recorded as status 503 when
  // the login starts.
  update->TriggerAndWait(true, 10000);
  ASSERT_EQ(update->GetHTTPStatus(), 503);
  EXPECT_FALSE(RequestLogin(nullptr, "reader", "pw-reader"));
  // Checked before the web login below, so the single error belongs to RequestLogin.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Kind, Err_no_connection);
  EXPECT_TRUE(errors[0].Show);
  EXPECT_EQ(RequestWebLogin(nullptr, "reader", "pw-reader"), "");
  EXPECT_FALSE(state->GetActiveUser().Active);
  EXPECT_EQ(pool->Count(), 0);
}

TEST_F(LoginTest, TokenClaimsHashTheTextEvenWhenItNamesAFile) {
  // PBKDF2-HMAC-SHA256 reference (RFC 7914): "passwd", "salt", one round
  EXPECT_EQ(PasswordHash("passwd", "salt", 1), "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5");
  // Zero rounds give an empty text instead of a hash.
  EXPECT_EQ(PasswordHash("x", "salt", 0), "");

  QTemporaryDir dir;
  const QString path = dir.filePath("secret.txt");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("the content of a file");
  f.close();
  // The password is the path of an existing file, so a digest routine that opens paths would hash
  // the file's content instead of the text.
  const RawUTF8 password = path.toStdString();
  const json c = LoginClaims("CUST1", "reader", password);
  // The exact count makes sure no further claim, such as the plain password, slips into the token.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c["lic"], "CUST1");
  EXPECT_EQ(c["user"], "reader");
  EXPECT_EQ(c["md5"], TextMD5(path));
  // The two digests differ because the file's content is not its path; without this the check
  // above would prove little.
  EXPECT_NE(c["md5"], FileMD5(path));
  EXPECT_EQ(c["password"], PasswordHash(password, CurrentSecrets()->PasswordHashSalt));
  // SHA-256 gives 32 bytes, written as 64 hex digits.
  EXPECT_EQ(c["password"].get<std::string>().size(), 64u);

  // the server, which knows only the text, accepts it
  peer->PutAccount("CUST1", "filer", password, UserRow(9, {{"username", "filer"}, {"userlevel", 1}}));
  EXPECT_TRUE(RequestLogin(nullptr, "filer", password));
}

TEST_F(LoginTest, TransportOfTheLoginToken) {
  struct Case {
    const char* Url;
    bool Allowed;
  };
  // HTTPS may go to any host, with the scheme in either case. Plain HTTP is limited to the local
  // machine: localhost, ::1 and the whole 127 range. The host 127.0.0.1.example.invalid only
  // begins like a local address, so comparing prefixes would wrongly let it through.
  const Case cases[] = {{"https://api.example.invalid/", true},
                        {"HTTPS://api.example.invalid:8443/x/", true},
                        {"http://127.0.0.1:8080/", true},
                        {"http://127.1.2.3/", true},
                        {"http://localhost/", true},
                        {"http://[::1]:81/", true},
                        {"http://api.example.invalid/", false},
                        {"http://10.0.0.1/", false},
                        {"http://127.0.0.1.example.invalid/", false},
                        {"ftp://127.0.0.1/", false},
                        {"", false},
                        {"nonsense", false}};
  for (const auto& c : cases) EXPECT_EQ(LoginTransportAllowed(c.Url), c.Allowed) << c.Url;
  // an unprotected address: nothing is sent
  peer->ClearRequests();
  state->SetSettings(json{{"URL", "http://login.example.invalid/"}});
  EXPECT_FALSE(RequestLogin(nullptr, "reader", "pw-reader"));
  EXPECT_EQ(pool->Count(), 0);
}

TEST_F(LoginTest, UserRowsAreAppliedAsFarAsValid) {
  struct Case {
    const char* Row;
    uint16_t Rights;
    std::vector<int32_t> Companies;
  };
  // Levels are masked with 0x07FF: 65535 becomes 2047, and 4294967297, which is 2^32 + 1, leaves
  // 1. Negative, text and fractional levels give no rights at all. From the mixed firmy list only
  // 1 and 3 survive, as the others are not positive whole numbers that fit into 32 bits. A bad
  // field never stops the login itself.
  const Case cases[] = {
      {R"({"username":"a","userlevel":5,"firmy":[3]})", 0x0005, {3}},
      {R"({"username":"a","userlevel":2047,"firmy":[]})", 0x07FF, {}},
      {R"({"username":"a","userlevel":65535})", 0x07FF, {}},       // unknown bits dropped
      {R"({"username":"a","userlevel":4294967297})", 0x0001, {}},  // only the known bits
      {R"({"username":"a","userlevel":-1})", 0, {}},
      {R"({"username":"a","userlevel":"5"})", 0, {}},
      {R"({"username":"a","userlevel":2.5})", 0, {}},
      {R"({"username":"a","firmy":[1,"2",2.5,-3,0,4294967296,3,null,[4]]})", 0, {1, 3}},
      {R"({"username":"a","firmy":"1,2"})", 0, {}},
      {R"({"username":"a","firmy":{"a":1}})", 0, {}},
  };
  for (const auto& c : cases) {
    // The kind 2 and the id 11 come from the arguments, not from the row.
    ApplyLoginUser(json::parse(c.Row), 2, 11);
    const TUser u = state->GetActiveUser();
    EXPECT_TRUE(u.Active) << c.Row;
    EXPECT_EQ(u.RightsKind, 2);
    EXPECT_EQ(u.Id, 11);
    EXPECT_EQ(u.UserRights.Bits, c.Rights) << c.Row;
    EXPECT_EQ(u.Companies, c.Companies) << c.Row;
  }
}

TEST_F(LoginTest, RowWithoutMailLeavesTheMailEmpty) {
  ApplyLoginUser(json{{"username", "a"}, {"mail", "a@example.invalid"}}, 0, 1);
  EXPECT_EQ(state->GetActiveUser().Mail, "a@example.invalid");
  // The second row has no mail, so the address of the previous user must not linger.
  ApplyLoginUser(json{{"username", "b"}}, 0, 2);
  EXPECT_EQ(state->GetActiveUser().UserName, "b");
  EXPECT_EQ(state->GetActiveUser().Mail, "");
  ApplyLoginUser(json{{"username", 5}, {"mail", 7}}, 0, 3);  // wrong types read as empty
  EXPECT_EQ(state->GetActiveUser().UserName, "");
  EXPECT_EQ(state->GetActiveUser().Mail, "");
}

TEST_F(LoginTest, DefaultCompany) {
  // A value other than zero, so that an unwanted reset would show.
  state->SetActiveCompany(42);
  // no company table: the current company stays
  ApplyLoginUser(json{{"username", "a"}}, 0, 1);
  EXPECT_EQ(state->ActiveCompany.load(), 42);
  // an empty company table: it stays as well
  TBasicData* companies = Open(ldCompany);
  ASSERT_NE(companies, nullptr);
  companies->EnsureTable();
  SelectDefaultCompany();
  EXPECT_EQ(state->ActiveCompany.load(), 42);
  // the first row of the company table
  for (int64_t id : {2000005, 2000003}) {
    state->Database()->Execute("insert into " + companies->TableName +
                                   "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,'A','{}',0,'',0)",
                               {id});
  }
  SelectDefaultCompany();
  // 2000005 was inserted first, so "first" means the lowest ID and not the oldest row.
  EXPECT_EQ(state->ActiveCompany.load(), 2000003);
  EXPECT_EQ(state->GetActiveUser().Company, 2000003);
  // the user's own first company wins
  ApplyLoginUser(json{{"username", "a"}, {"firmy", {9, 4}}}, 0, 1);
  // Here the order of the list counts, not the size: 9 stands before 4.
  EXPECT_EQ(state->ActiveCompany.load(), 9);
}

TEST_F(LoginTest, WebServiceAndLogout) {
  LoginAsWebService();
  TUser u = state->GetActiveUser();
  EXPECT_TRUE(u.Active);
  EXPECT_EQ(u.Id, 0);
  EXPECT_EQ(u.UserName, "WebService");
  EXPECT_EQ(u.Mail, "");
  EXPECT_EQ(u.UserRights, (TUserRights{urLogin, urReport}));
  EXPECT_TRUE(u.Companies.empty());
  EXPECT_TRUE(state->HasRight({urReport}));

  // Rights and a company are filled in first, so that the logout has something to clear.
  ApplyLoginUser(json{{"username", "a"}, {"userlevel", 255}, {"firmy", {1}}}, 0, 5);
  EXPECT_TRUE(ClearLogin());
  u = state->GetActiveUser();
  EXPECT_FALSE(u.Active);
  EXPECT_EQ(u.UserName, "");
  EXPECT_TRUE(u.UserRights.Empty());
  EXPECT_TRUE(u.Companies.empty());
  EXPECT_FALSE(state->HasRight({urLogin}));
}

TEST_F(LoginTest, WebLoginAnswersTheRowAndChangesNothing) {
  const RawUTF8 row = RequestWebLogin(nullptr, "reader", "pw-reader");
  ASSERT_FALSE(row.empty());
  // The answer is the data part alone, with username at the top level and no id around it.
  const json doc = json::parse(row);
  EXPECT_EQ(doc["username"], "reader");
  EXPECT_EQ(doc["userlevel"], 5);
  EXPECT_FALSE(state->GetActiveUser().Active);
  // The row lists company 7 first, yet the active company stays 0 because the web login only hands
  // the row back.
  EXPECT_EQ(state->ActiveCompany.load(), 0);
  EXPECT_EQ(RequestWebLogin(nullptr, "reader", "wrong"), "");
  EXPECT_EQ(pool->Count(), 0);
}

TEST_F(LoginTest, LostPassword) {
  QObject form;
  EXPECT_TRUE(RequestLostPassword(&form, "reader", "reader@example.invalid"));
  // Name and mail must belong to the same account; one match is not enough.
  EXPECT_FALSE(RequestLostPassword(&form, "reader", "other@example.invalid"));
  EXPECT_FALSE(RequestLostPassword(&form, "nobody", "reader@example.invalid"));
  EXPECT_EQ(LoginRequests(), 3);
  EXPECT_EQ(pool->Count(), 0);
  // A lost password travels to the same path and under the same function name as a login.
  for (const auto& r : peer->Requests()) EXPECT_EQ(r.Function, "login");
}

TEST_F(LoginTest, SampleAccountsLogIn) {
  peer::LoadSampleAccounts(*peer);
  // Accounts are looked up per customer, so the id must change before the sample accounts can be
  // found.
  state->SetCustomerId(peer::SampleCustomerId);
  const auto secrets = CurrentSecrets();
  ASSERT_TRUE(RequestLogin(nullptr, secrets->GuestUser, secrets->GuestPassword));
  EXPECT_EQ(state->GetActiveUser().UserName, secrets->GuestUser);
  EXPECT_EQ(state->GetActiveUser().UserRights, TUserRights{urLogin});
  ASSERT_TRUE(RequestLogin(nullptr, "spravce", "spravce-sample-2026"));
  EXPECT_TRUE(state->GetActiveUser().UserRights.Has(urAdmin));
  ASSERT_TRUE(RequestLogin(nullptr, "skladnik", "skladnik-sample-2026"));
  EXPECT_EQ(state->GetActiveUser().UserRights, (TUserRights{urLogin, urReport}));
  EXPECT_EQ(state->GetActiveUser().Companies, std::vector<int32_t>{2000001});
  // The password is valid, but for the other account.
  EXPECT_FALSE(RequestLogin(nullptr, "skladnik", "spravce-sample-2026"));
}

// Adds a local user table to the login fixture. Counting rights and finding directory ids read
// these rows, not the server's accounts, so a directory login needs an entry on both sides.
class UserTableTest : public LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    users = Open(ldUser);
    ASSERT_NE(users, nullptr);
    users->EnsureTable();
    // The levels 255, 5 and 1 overlap so that the rights get different counts. The last row has no
    // level and a text as ldapid, to see that both read as nothing.
    Put(2000001, {{"username", "admin"}, {"userlevel", 255}});
    Put(2000002, {{"username", "CORP\\jan"}, {"userlevel", 5}, {"ldapid", 12}});
    Put(2000003, {{"username", "guest"}, {"userlevel", 1}});
    Put(2000004, {{"username", "nolevel"}, {"ldapid", "x"}});
  }
  void Put(int64_t id, const json& data) {
    // The dump writes the backslash of a domain name doubled, as JSON requires, so a search has to
    // compare the decoded name, not the raw text.
    state->Database()->Execute(
        "insert into " + users->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,'A',?,0,'',0)",
        {id, data.dump()});
  }
  TBasicData* users = nullptr;
};

TEST_F(UserTableTest, CountsUsersWithARight) {
  struct Case {
    int Right;
    int Count;
  };
  // urLogin is in 255, 5 and 1, urReport in 255 and 5, urAdmin in 255 only. Numbers outside the
  // known rights must count nobody; -1 and 64 would not even be valid shifts of a 64-bit value.
  const Case cases[] = {{urLogin, 3}, {urReport, 2}, {uRedit, 1}, {urAdmin, 1}, {urWebEdit, 0},
                        {15, 0},      {16, 0},       {-1, 0},     {64, 0}};
  for (const auto& c : cases) EXPECT_EQ(CountUsersWithRight(c.Right), c.Count) << c.Right;
}

TEST_F(UserTableTest, DirectoryIds) {
  // Zero means no directory user: the name is compared with its case, and a missing or non-numeric
  // ldapid reads as zero too.
  EXPECT_EQ(UserLdapId("CORP\\jan"), 12);
  EXPECT_EQ(UserLdapId("corp\\jan"), 0);
  EXPECT_EQ(UserLdapId("admin"), 0);
  EXPECT_EQ(UserLdapId("nolevel"), 0);
  EXPECT_EQ(UserLdapId(""), 0);
  TDomainUser u;
  u.UserLoginName = "CORP\\jan";
  EXPECT_TRUE(IsLdapUser(u));
  u.UserLoginName = "CORP\\eva";
  EXPECT_FALSE(IsLdapUser(u));
}

TEST_F(UserTableTest, ADirectoryAccountLogsInOnlyOnceProved) {
  // no directory configured: this computer is in no domain
  state->SetCustomerId("4711");
  EXPECT_FALSE(LoginWithWindowsAccount(nullptr, true, [] { return RawUTF8("anything"); }));
  EXPECT_EQ(LoginRequests(), 0);

  test::TPrivateSlapd slapd(test::FixtureDir() + "/ldap", false);
  ASSERT_TRUE(slapd.Start()) << slapd.Error();
  // The current settings are read and extended, so that entries already there are kept.
  json settings = state->GetSettings();
  settings["ldapurl"] = slapd.Url();
  settings["ldapbase"] = test::TPrivateSlapd::kBase;
  settings["ldapbinddn"] = test::TPrivateSlapd::kReader;
  settings["ldapstarttls"] = false;
  state->SetSettings(settings);
  // the bind password, a secret of keys.json
  QTemporaryDir keysDir;
  {
    QFile keys(keysDir.filePath("keys.json"));
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
    keys.write(QByteArray("{\"DirectoryBindPassword\":\"") + test::TPrivateSlapd::kReaderPassword + "\"}");
    keys.close();
    keys.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  // The destructor restores the secrets on every way out, including a failed ASSERT, which returns
  // at once; otherwise later tests would run with this bind password.
  struct TDefaultsAfter {
    ~TDefaultsAfter() { ResetSecrets(); }
  } defaults;
  ASSERT_TRUE(LoadSecrets(keysDir.path()));
  const std::string name = "ALPHA\\" + slapd.SessionUser();
  // not a directory user of the register yet: no request
  EXPECT_FALSE(LoginWithWindowsAccount(nullptr, true, [] { return RawUTF8(test::TPrivateSlapd::kSessionPassword); }));
  // The typed password is right, so what holds the request back is the missing row in the user
  // table.
  EXPECT_EQ(LoginRequests(), 0);

  Put(2000010, {{"username", name}, {"ldapid", 77}});
  // The account password is not the directory one: it is derived from the customer number, padded
  // to eight digits as CZ00004711, and the ldapid 77 stored above.
  const QString password = GenerateUFI("CZ00004711", 77);
  ASSERT_FALSE(password.startsWith('{'));
  peer->PutAccount("4711", name, password.toStdString(), UserRow(2000010, {{"username", name}, {"userlevel", 3}}));
  // A Kerberos ticket could prove the account without any password, so these refusals are only
  // certain without one.
  if (!SessionHasKerberosTicket()) {
    // unproved: no password asked for (the start-up), a wrong one, none typed
    EXPECT_FALSE(LoginWithWindowsAccount(nullptr, true));
    EXPECT_FALSE(LoginWithWindowsAccount(nullptr, true, [] { return RawUTF8("guessed"); }));
    EXPECT_FALSE(LoginWithWindowsAccount(nullptr, true, [] { return RawUTF8(); }));
    EXPECT_EQ(LoginRequests(), 0);
  }
  ASSERT_TRUE(LoginWithWindowsAccount(nullptr, false, [] { return RawUTF8(test::TPrivateSlapd::kSessionPassword); }));
  EXPECT_EQ(state->GetActiveUser().UserName, name);
  EXPECT_EQ(state->GetActiveUser().Id, 2000010);
  EXPECT_TRUE(errors.empty());
}

class SessionTest : public LoginTest {};

TEST_F(SessionTest, ReloadEmptiesAndRefetchesCustomerRows) {
  TBasicData* company = Open(ldCompany);
  TBasicData* producer = Open(ldProducer);
  ASSERT_TRUE(company && producer);
  company->EnsureTable();
  producer->EnsureTable();
  auto insert = [&](TBasicData* ds, int64_t id, const char* n) {
    state->Database()->Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,'A',?,0,'',0)",
        {id, json{{"n", n}}.dump()});
  };
  insert(company, 2000001, "old customer's company");
  // Both producers share a table, but only the one with the high id belongs to the customer; the
  // reload must keep 5 and drop 2000001.
  insert(producer, 5, "reference producer");
  insert(producer, 2000001, "old customer's producer");
  EXPECT_EQ(company->GetSchema(1), "CUST1");
  peer->PutRow("company", "CUST2", 2000007, json{{"n", "new customer's company"}});
  peer->PutRow("producer", "CUST2", 2000002, json{{"n", "new customer's producer"}});

  // The new customer must be set before the reload, which takes the schema and the claims from it.
  state->SetCustomerId("CUST2");
  ReloadSessionData();

  // The pointer is fetched again because the reload may have replaced the object; for the producer
  // table the same object is required to stay.
  company = all->GetObject(ldCompany);
  ASSERT_NE(company, nullptr);
  EXPECT_EQ(company->GetSchema(1), "CUST2");
  EXPECT_EQ(LocalCount(company), 1);
  EXPECT_NE(LocalData(company, 2000007).find("new customer's company"), std::string::npos);
  EXPECT_EQ(all->GetObject(ldProducer), producer);
  EXPECT_EQ(producer->GetSchema(1), "CUST2");
  EXPECT_NE(LocalData(producer, 5), "");
  EXPECT_EQ(LocalData(producer, 2000001), "");
  EXPECT_NE(LocalData(producer, 2000002).find("new customer's producer"), std::string::npos);
  // Parsed before comparing, so spacing does not matter.
  EXPECT_EQ(json::parse(update->GetClaims()), json::parse(R"({"lic":"CUST2"})"));
  EXPECT_TRUE(update->IsEnabled());
}

TEST_F(SessionTest, ResetClearsTheClaims) {
  Open(ldUser);
  ASSERT_NE(all->GetObject(ldUser), nullptr);
  ResetSessionTables();
  // The table object itself is gone, not just its rows, so a pointer from Open must not be used
  // after this call.
  EXPECT_EQ(all->GetObject(ldUser), nullptr);
  EXPECT_EQ(update->GetClaims(), "");
}

TEST_F(SessionTest, ClearCacheDeletesTheCacheFile) {
  QTemporaryDir dir;
  // The trailing slash is needed because the file name "cache" is appended directly.
  state->CachePath = (dir.path() + "/").toStdString();
  const QString file = dir.filePath("cache");
  // A missing file counts as success.
  EXPECT_TRUE(ClearCache(false, true));  // nothing to delete
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  EXPECT_TRUE(ClearCache(true, true));
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(SessionTest, ClearCacheEmptiesTheSelectedTables) {
  TBasicData* adr = Open(ldAdr);            // a language table (0x0008)
  TBasicData* producer = Open(ldProducer);  // synchronised, not a language table
  TBasicData* local = Open(ldLocalIni);     // never synchronised
  ASSERT_TRUE(adr && producer && local);
  for (TBasicData* ds : {adr, producer, local}) {
    ds->EnsureTable();
    state->Database()->Execute("insert into " + ds->TableName +
                               "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(1,'A','{}',9,'',0)");
    // The row and the date 9 are marks: whatever the call clears loses both, whatever it skips
    // keeps both.
    ds->SetLastModifiedDate(0, "9");
  }
  // With true as the first argument only language tables are emptied, so the producer table keeps
  // its row and date.
  EXPECT_TRUE(ClearCache(true, false));
  EXPECT_EQ(LocalCount(adr), 0);
  EXPECT_EQ(adr->GetLastModifieddate(0), "0");
  EXPECT_EQ(LocalCount(producer), 1);
  EXPECT_EQ(producer->GetLastModifieddate(0), "9");
  EXPECT_TRUE(update->IsEnabled());

  EXPECT_TRUE(ClearCache(false, false));
  EXPECT_EQ(LocalCount(producer), 0);
  EXPECT_EQ(producer->GetLastModifieddate(0), "0");
  // This table is never synchronised, so a deleted row could not be fetched again; even the wider
  // clearing must leave it.
  EXPECT_EQ(LocalCount(local), 1);
  EXPECT_TRUE(update->IsEnabled());
}

}  // namespace
}  // namespace ulvek::test
