// Server requests and checks, and proxy detection.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QObject>
#include <cstdlib>

#include "server/ProxyDetection.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/ServerSeamFakes.h"

namespace ulvek::test {
namespace {

// Checks client requests against a server peer that the base fixture runs, and proxy detection
// against real loopback sockets. The request tests work through shared state: the service record,
// the active settings and user, and a hook that stores every reported request error in a vector. A
// test prepares the peer or the settings, calls one request function, then compares its result
// with what the peer received and what was reported. An update thread takes part only after a test
// has put one into the service record. The proxy tests use no fixture; they open their own ports
// and set environment variables.
class ServerRequestsTest : public PeerFixture {
 protected:
  // The base fixture comes up before the services and goes down after them, so the services have
  // its objects for their whole life.
  void SetUp() override {
    PeerFixture::SetUp();
    StartServerServices(false);
    // Only the kind and the two flags are kept; tests judge how an error was reported, not its
    // wording.
    requestErrors->OnReportError = [this](int kind, const QObject*, const QString&, bool show, bool log) {
      errors.push_back({kind, show, log});
    };
  }
  void TearDown() override {
    StopServerServices();
    PeerFixture::TearDown();
  }
  struct Error {
    int Kind;
    bool Show, Log;
  };
  std::vector<Error> errors;
  // Declared after the vector and so destroyed before it, since its hook writes there through the
  // captured this pointer.
  test::TFaked<test::TFakeRequestErrors> requestErrors;
};

TEST_F(ServerRequestsTest, ConnectionTest) {
  QObject owner;
  // A second thread under the same owner, there to show that the connection test does not clear
  // everything the owner has registered.
  auto other = std::make_shared<THTTPStaticThread>(all.get(), rkDb, 30000, -1);
  pool->RegisterThread(other, &owner);
  // Comparing parsed values makes spacing and member order in the answer irrelevant.
  EXPECT_EQ(nlohmann::json::parse(TestServerConnection(&owner, true)),
            nlohmann::json::parse(R"({"http":"Connected","db":"Connected"})"));
  EXPECT_EQ(pool->Count(), 1);  // only its own entry is removed
  state->SetSettings(nlohmann::ordered_json{{"URL", "nonsense"}});
  // With an unusable URL the second argument decides the result: false gives the fixed offline
  // answer, true gives an empty text.
  EXPECT_EQ(TestServerConnection(&owner, false), OfflineTestAnswer);
  EXPECT_EQ(TestServerConnection(&owner, true), "");
  peer->Stop();
}

TEST_F(ServerRequestsTest, AvailabilityFollowsTheUpdateThread) {
  QObject owner;
  // No update thread is in the service record yet, so the answer is no, and with true as second
  // argument nothing is reported.
  EXPECT_FALSE(CheckServerAvailable(&owner, true));
  EXPECT_TRUE(errors.empty());
  auto upd = std::make_shared<THTTPUpdateThread>(all.get(), 30000, -1);
  upd->SetClaims(R"({"lic":"CUST1"})");
  // The record is copied, changed in one member and set again, which leaves the other services as
  // they were.
  auto s = ServerServices();
  s.UpdateThread = upd;
  SetServerServices(s);
  // Blocks until the round is done or 5000 ms have passed, so the check below sees a finished
  // request.
  upd->TriggerAndWait(true, 5000);
  EXPECT_TRUE(CheckServerAvailable(&owner, false));
  peer->SetFault(peer::TFault::Status503);
  // The second round makes the thread meet the fault; the check then has a failed request to go
  // by.
  upd->TriggerAndWait(true, 5000);
  EXPECT_FALSE(CheckServerAvailable(&owner, false));
  // Exactly one error also proves that the successful check before it, made with the same
  // arguments, reported nothing.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Kind, Err_no_connection);
  EXPECT_TRUE(errors[0].Show);
}

// A request that got no answer at all (the TLS handshake refused: the
// stand-in speaks plain HTTP) leaves status 0: the server was not reached.
TEST_F(ServerRequestsTest, AvailabilityAfterARequestWithoutAnswer) {
  QObject owner;
  const std::string url = peer->URL();
  state->SetSettings(nlohmann::ordered_json{{"URL", "https" + url.substr(url.find(':'))}});
  auto upd = std::make_shared<THTTPUpdateThread>(all.get(), 30000, -1);
  upd->SetClaims(R"({"lic":"CUST1"})");
  auto s = ServerServices();
  s.UpdateThread = upd;
  SetServerServices(s);
  // nothing asked yet: nothing failed either
  EXPECT_TRUE(CheckServerAvailable(&owner, true));
  EXPECT_NE(upd->TriggerAndWait(true, 10000), rsOk);
  EXPECT_EQ(upd->GetHTTPStatus(), 0);
  EXPECT_FALSE(CheckServerAvailable(&owner, false));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Kind, Err_no_connection);
  // the server reached again
  state->SetSettings(nlohmann::ordered_json{{"URL", url}});
  // The same thread object is triggered again, so the restored URL must take effect without
  // building a new thread.
  EXPECT_EQ(upd->TriggerAndWait(true, 10000), rsOk);
  EXPECT_TRUE(CheckServerAvailable(&owner, true));
}

TEST_F(ServerRequestsTest, MailAndServiceCommand) {
  QObject owner;
  EXPECT_TRUE(SendMail("a@example.invalid", "b@example.invalid", "hi", 1, true, &owner, false, "text"));
  // the server has it, as sent
  const auto mails = peer->Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Sender, "a@example.invalid");
  EXPECT_EQ(mails[0].Recipient, "b@example.invalid");
  EXPECT_EQ(mails[0].Subject, "hi");
  EXPECT_EQ(mails[0].Kind, 1);
  EXPECT_FALSE(mails[0].Confirmation);
  EXPECT_EQ(mails[0].Content, "text");
  EXPECT_EQ(mails[0].Lic, "CUST1");
  // a mail the server could not send (no recipient): error 46, logged, shown unless silent
  EXPECT_FALSE(SendMail("a@example.invalid", "", "hi", 1, false, &owner, false, "text"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Kind, Err_mail_notsent);
  EXPECT_TRUE(errors[0].Show);
  EXPECT_TRUE(errors[0].Log);
  // Emptied so that the count after the 503 below starts from zero.
  errors.clear();
  // Still the first mail only: the refused one was not stored.
  EXPECT_EQ(peer->Mails().size(), 1u);
  RawUTF8 answer;
  EXPECT_TRUE(RequestServiceCommand(&owner, "echo", R"({"k":[1,2]})", answer, true));
  EXPECT_EQ(nlohmann::json::parse(answer), nlohmann::json::parse(R"({"k":[1,2]})"));
  // The text is no JSON, so it is compared as it stands, where the call above compares parsed
  // values.
  EXPECT_TRUE(RequestServiceCommand(&owner, "echo", "plain", answer));
  EXPECT_EQ(answer, "plain");
  peer->SetFault(peer::TFault::Status503);
  EXPECT_FALSE(SendMail("a", "b", "hi", 1, true, &owner, false, "text"));
  ASSERT_EQ(errors.size(), 1u);
  // A 503 counts as a lost connection, not as an unsent mail. The true passed as fifth argument
  // keeps it from being shown, and it is not logged either.
  EXPECT_EQ(errors[0].Kind, Err_no_connection);
  EXPECT_FALSE(errors[0].Show);
  EXPECT_FALSE(errors[0].Log);
  EXPECT_EQ(pool->Count(), 0);
}

TEST_F(ServerRequestsTest, UpdateDataNeedsTheServerAndKeepsRowTextIntact) {
  QObject owner;
  RawUTF8 answer;
  EXPECT_FALSE(RequestUpdateData(&owner, "producer", "ulvek", answer, "A", 1, 0, "a\"b\\c", 5, {{"n", "x"}}));
  // The refusal comes before anything is sent, so the peer has counted no request.
  EXPECT_EQ(peer->RequestCount(), 0);
  auto upd = std::make_shared<THTTPUpdateThread>(all.get(), 30000, -1);
  auto s = ServerServices();
  s.UpdateThread = upd;
  SetServerServices(s);
  // The thread was never triggered; having one with no failed request behind it is enough for the
  // call to go out.
  EXPECT_TRUE(RequestUpdateData(&owner, "producer", "ulvek", answer, "A", 1, 0, "a\"b\\c", 5, {{"n", "x"}}));
  // The text is a"b\c, whose quote and backslash both need escaping in JSON; it must come back
  // with neither lost nor doubled.
  EXPECT_EQ(peer->GetRow("producer", "ulvek", 5)["indexchar"], "a\"b\\c");
  EXPECT_NE(answer.find("\"rows\""), std::string::npos);
}

TEST_F(ServerRequestsTest, MultiOperationNotifiesTheWindow) {
  peer->SetJobPlan(1);
  QObject form;
  MessageSink sink;
  auto t = RequestMultiOperation(&form, sink.target, {{"ids", {1, 2}}}, 30, "-x");
  ASSERT_TRUE(t);
  // Polls for up to 5 seconds and does not fail by itself; the size check below catches a timeout.
  WaitMs(5000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); });
  auto msgs = sink.Of(WM_PENDING_CALLBACK);
  ASSERT_EQ(msgs.size(), 1u);
  // The last argument of the request, "-x", is appended to the operation's name in the message.
  EXPECT_EQ(std::any_cast<TThreadProgressInfo>(msgs[0].WParam).Text, "multioperation-x");
  pool->TerminateOwner(&form);
  EXPECT_TRUE(t->Terminated());
}

TEST_F(ServerRequestsTest, EditRightsByTable) {
  struct Case {
    TUserRights Rights;
    LoadData Table;
    bool Expected;
  };
  // Rights do not simply add up to everything: urCiselnik opens the code lists but not ldCompany,
  // and even urAdmin does not open ldTranslator.
  const Case cases[] = {
      {{urCiselnik}, ldEccs, true}, {{urCiselnik}, ldaou49, true},    {{urCiselnik}, ldCompany, false},
      {{uRedit}, ldFilter, true},   {{urAdmUsers}, ldUser, true},     {{urAdmUsers}, ldCompany, true},
      {{urFiles}, ldAddon, true},   {{urFiles}, ldAdr, false},        {{urAdmin}, ldAdr, true},
      {{urLogin}, ldEccs, false},   {{urLogin}, ldTranslator, false}, {{urAdmin}, ldTranslator, false},
  };
  for (const auto& c : cases) {
    // A new user in each round, so no right is carried over from the case before.
    TUser u;
    u.Active = true;
    u.UserRights = c.Rights;
    state->SetActiveUser(u);
    EXPECT_EQ(CanEditTable(c.Table), c.Expected) << LoadDataName(c.Table) << " rights " << c.Rights.Bits;
  }
}

TEST_F(ServerRequestsTest, LanguageFlags) {
  TBasicData* lang = Open(ldLang);
  state->Database()->Execute("insert into " + lang->TableName + "(ID,Lang,Data) values(1,'A',?)",
                             {R"({"n":"CZ","web":"1","pdf":0})"});
  // The row holds web as the text "1" and pdf as the number 0; only the first counts as set.
  EXPECT_TRUE(LanguageFlagSet("CZ", "web"));
  EXPECT_FALSE(LanguageFlagSet("CZ", "pdf"));
  EXPECT_FALSE(LanguageFlagSet("EN", "web"));
  // The name must be looked up as plain text. Pasted into a query, its quote would end the literal
  // and 1=1 would match every row.
  EXPECT_FALSE(LanguageFlagSet("CZ", "web' or 1=1 --"));
}

// --- proxy detection ----------------------------------------------------

int ListeningPort(int& fd) {
  // Port 0 in the zeroed address lets the system choose a free port, which getsockname then reads
  // back. Listening is enough for a probe to connect, as the backlog completes connections without
  // accept. The caller has to close fd.
  fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  listen(fd, 4);
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// Takes a port the system has just given out and frees it again, so a connection to it is refused.
int ClosedPort() {
  int fd;
  const int port = ListeningPort(fd);
  close(fd);
  return port;
}

TEST(ProxyTest, ListIsProbedInOrder) {
  int fd;
  const int open = ListeningPort(fd);
  TProxyInfo info;
  // The open port is still held while ClosedPort asks for another, so the two entries differ. The
  // first fails, and the second, index 1, becomes active.
  info.ProxyList = QString("127.0.0.1:%1;127.0.0.1:%2").arg(ClosedPort()).arg(open);
  EXPECT_EQ(ParseProxyList(info), 0);
  EXPECT_EQ(info.ActiveProxy, 1);
  EXPECT_EQ(info.ProxyCount, 1);
  EXPECT_EQ(info.ProxyURL, "127.0.0.1");
  EXPECT_EQ(info.Port, QString::number(open));
  close(fd);
}

TEST(ProxyTest, EntryWithoutColonAndEmptyProbe) {
  TProxyInfo info;
  info.ProxyList = "justaport";
  EXPECT_EQ(ParseProxyList(info), ProxyProbeFailed);
  EXPECT_EQ(info.ProxyURL, "");
  // Without a colon the whole entry is taken as the port and the host stays empty.
  EXPECT_EQ(info.Port, "justaport");
  EXPECT_EQ(ProbeProxy("", ""), 0);
}

TEST(ProxyTest, EnvironmentAndBypass) {
  int fd;
  const int open = ListeningPort(fd);
  // User, password and trailing slash must all be cut off, leaving only host and port.
  const std::string proxy = "http://user:pw@127.0.0.1:" + std::to_string(open) + "/";
  setenv("https_proxy", proxy.c_str(), 1);
  setenv("no_proxy", "localhost,.internal.example", 1);
  TProxyInfo info;
  EXPECT_EQ(DetectProxyForUrl("central.example", "https", info, {}, "443"), 0);
  EXPECT_TRUE(info.Valid);
  EXPECT_EQ(info.ProxyURL, "127.0.0.1");
  EXPECT_EQ(info.Port, QString::number(open));
  // The leading dot in no_proxy matches by suffix. The same info is passed again, so the proxy
  // found before must be cleared from it.
  EXPECT_EQ(DetectProxyForUrl("db.internal.example", "https", info, {}, "443"), 0);
  EXPECT_FALSE(info.Valid);  // direct
  EXPECT_TRUE(info.ProxyList.isEmpty());
  unsetenv("https_proxy");
  unsetenv("no_proxy");
  // Having no proxy at all is a success: the result is 0 and Valid is false, meaning a direct
  // connection.
  EXPECT_EQ(DetectProxyForUrl("central.example", "https", info, {}, "443"), 0);
  EXPECT_FALSE(info.Valid);
  EXPECT_EQ(DetectProxyForUrl("central.example", "https", info, "http://wpad/x.pac", "443"),
            ProxyAutoConfigUnavailable);
  close(fd);
}

TEST(ProxyTest, SettingsComeFirst) {
  int fd;
  const int open = ListeningPort(fd);
  setenv("https_proxy", "http://10.255.255.1:9", 1);
  auto info = DetectProxy(nlohmann::ordered_json{{"URL", "https://central.example/"},
                                                 {"useproxy", true},
                                                 {"proxy", "127.0.0.1"},
                                                 {"proxyport", std::to_string(open)}});
  // The variable belongs to the whole process and would otherwise reach later tests.
  unsetenv("https_proxy");
  EXPECT_TRUE(info.Valid);
  EXPECT_EQ(info.ProxyURL, "127.0.0.1");
  close(fd);
}

}  // namespace
}  // namespace ulvek::test
