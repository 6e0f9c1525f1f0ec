// The service's daemon with its own clock and status check: the first start
// after /install, the night and forced restarts, the saving of changed web
// settings and the status check, and the control channel's commands with
// their refusals, over the channel's real socket in the test's folder.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "data/settings/State.h"
#include "tests/webapi/WebTestSupport.h"
#include "webapi/server/HttpServer.h"
#include "webapi/server/RestServer.h"
#include "platform/SocketPath.h"
#include "webapi/service/ControlChannel.h"
#include "webapi/service/ServiceNames.h"
#include "webapi/service/UlvekDaemon.h"

namespace ulvek::test {
namespace {

using ojson = nlohmann::ordered_json;

class ServiceDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    state.TempPath = (dir.path() + "/data/").toStdString();
    state.CachePath = (dir.path() + "/cache/").toStdString();
    state.ServicePath = (dir.path() + "/service/").toStdString();
    state.IniPath = (dir.path() + "/ini/").toStdString();
    SetAppState(&state);
    now = QDateTime(QDate(2026, 3, 2), QTime(14, 0));
  }
  void TearDown() override {
    daemon.reset();
    SetAppState(nullptr);
  }
  TDaemonOptions Options(QStringList args) {
    TDaemonOptions o;
    o.Args = std::move(args);
    o.Version = "2.0.7";
    o.Now = [this] { return now; };
    o.Ticks = [this] { return ticks; };
    o.StatusCheck = [this](const std::string& url) {
      checked.push_back(url);
      return statusAnswer;
    };
    o.NewServer = [this] {
      auto s = std::make_unique<TUlvekHttpServer>();
      TWebServerOptions w;
      w.DataFolder = dir.path() + "/data/";
      w.CacheFolder = dir.path() + "/cache/";
      s->SetOptions(w);
      return s;
    };
    o.DataModule = false;
    o.Timers = false;
    o.Channel = false;
    o.RuntimeFolder = dir.path() + "/run/";
    o.Event = [this](const QString& line) { events << line; };
    return o;
  }
  void StartDaemon(QStringList args, bool channel = false) {
    TDaemonOptions o = Options(std::move(args));
    o.Channel = channel;
    daemon = std::make_unique<TUlvekDaemon>(o);
    daemon->Start();
  }
  QString ServiceIni() const { return dir.path() + "/service/service.ini"; }
  std::string Records() const {
    QFile f(ServiceIni());
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }
  bool Logged(const QString& part) const { return daemon->LogLines().join('\n').contains(part); }
  // the "serviceconfig" data of the window: the whole list, the record asked for and the operation
  static std::string ConfigData(const TServiceWebRecords& list, const std::string& id, const std::string& operation) {
    return ojson{{"data", ServiceWebRecordsToJSON(list)}, {"id", id}, {"operation", operation}}.dump();
  }
  std::string Command(const std::string& command, const std::string& data = {}) {
    return daemon->ExecuteCommand(ServiceCommandRequest(command, data));
  }

  QTemporaryDir dir;
  tState state;
  QDateTime now;
  qint64 ticks = 1000000;
  std::string statusAnswer = R"({"status":200,"msg":"OK"})";
  std::vector<std::string> checked;
  QStringList events;
  std::unique_ptr<TUlvekDaemon> daemon;
};

TEST_F(ServiceDaemonTest, TheFirstStartTakesTheInstalledPortOnceAndLaterStartsAddNothing) {
  const int port = FreePort();
  const QString is = QString("/IS:%1").arg(port);
  StartDaemon({"/service", is});
  TServiceWebRecords records = daemon->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ServerID, "0001");
  EXPECT_EQ(records[0].Port, std::to_string(port));
  EXPECT_TRUE(records[0].Active);
  EXPECT_EQ(Records(), ServiceWebRecordsToJSON(records));
  ASSERT_EQ(daemon->Servers().size(), 1u);
  EXPECT_TRUE(daemon->Servers()[0].Running);
  EXPECT_EQ(Fetch("http://127.0.0.1:" + std::to_string(port) + "/api/status/").Body, R"({"status":200,"msg":"OK"})");

  // a restart in the same process adds nothing
  ticks += 600000;
  daemon->Server("0001")->ErrorReported = true;
  daemon->RestartTick();
  EXPECT_EQ(daemon->Records().size(), 1u);

  // the window moves the server to another port; the next start keeps it
  const int moved = FreePort();
  records[0].Port = std::to_string(moved);
  ASSERT_FALSE(daemon->ApplyServiceConfig(ConfigData(records, "0001", "update")).empty());
  daemon.reset();
  StartDaemon({"/service", is});
  ASSERT_EQ(daemon->Records().size(), 1u);
  EXPECT_EQ(daemon->Records()[0].Port, std::to_string(moved));
  EXPECT_TRUE(daemon->Servers()[0].Running);
}

TEST_F(ServiceDaemonTest, AnUnreadableConfigurationIsKeptAsideAndOneServerOn8080Runs) {
  QDir().mkpath(dir.path() + "/service");
  for (const char* bad : {"not json at all", R"({"ServerID":"0001"})"}) {
    QFile f(ServiceIni());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bad);
    f.close();
    StartDaemon({"/service", "/IS:9"});
    ASSERT_EQ(daemon->Records().size(), 1u) << bad;
    EXPECT_EQ(daemon->Records()[0].Port, "8080");
    QFile invalid(ServiceIni() + ".invalid");
    ASSERT_TRUE(invalid.open(QIODevice::ReadOnly));
    EXPECT_EQ(invalid.readAll().toStdString(), bad);
    daemon.reset();
    QFile::remove(ServiceIni());
  }
}

TEST_F(ServiceDaemonTest, TheNightRestartWaitsTenMinutesAndAnErrorReportForcesOne) {
  StartDaemon({"/service", QString("/IS:%1").arg(FreePort())});
  // 14:00, no error: nothing
  daemon->RestartTick();
  EXPECT_TRUE(Logged("AutoRestart Routine entered: AutoStart Routine 2026-03-02 14:00:00"));
  EXPECT_FALSE(Logged("Restarting"));
  // 01:05, but the last restart is younger than 600,000 ms
  now = QDateTime(QDate(2026, 3, 3), QTime(1, 5));
  ticks += 599999;
  daemon->RestartTick();
  EXPECT_FALSE(Logged("Restarting"));
  ticks += 1;
  daemon->RestartTick();
  EXPECT_TRUE(Logged("AutoRestart: Restarting 2026-03-03 01:05:00\n"));
  EXPECT_TRUE(Logged("AutoRestart: Restarted 2026-03-03 01:05:00"));
  EXPECT_TRUE(daemon->Servers()[0].Running);
  // a browser's error report at 14:00 restarts at the next tick, forced
  daemon->ClearLog();
  now = QDateTime(QDate(2026, 3, 3), QTime(14, 0));
  ticks += 1000;
  daemon->Server("0001")->ErrorReported = true;
  daemon->RestartTick();
  EXPECT_TRUE(Logged("AutoRestart: Restarting 2026-03-03 14:00:00, forced"));
  EXPECT_FALSE(daemon->Server("0001")->ErrorReported.load());
}

TEST_F(ServiceDaemonTest, ChangedSettingsAreSavedEachTickAndTheStatusIsCheckedEveryThirtiethTick) {
  const int port = FreePort();
  StartDaemon({"/service", QString("/IS:%1").arg(port)});
  ASSERT_EQ(daemon->Servers()[0].Port, std::to_string(port));
  QFile::remove(ServiceIni());
  daemon->Server("0001")->SettingsChanged = true;
  daemon->ConfigTick();
  EXPECT_TRUE(Logged("HTTP Config Changed"));
  EXPECT_TRUE(QFile::exists(ServiceIni()));
  EXPECT_FALSE(daemon->Server("0001")->SettingsChanged.load());
  for (int i = 2; i < 30; ++i) daemon->ConfigTick();
  EXPECT_TRUE(checked.empty());
  statusAnswer = R"({"status":500})";
  daemon->ConfigTick();
  ASSERT_EQ(checked.size(), 1u);
  EXPECT_EQ(checked[0], "http://localhost:" + std::to_string(port) + "/api/status/");
  EXPECT_TRUE(Logged("HTTP Service not available"));
  // the failed check forces the next restart, whatever the hour
  daemon->RestartTick();
  EXPECT_TRUE(Logged(", forced"));
  for (int i = 0; i < 30; ++i) daemon->ConfigTick();
  EXPECT_EQ(checked.size(), 2u);
}

TEST_F(ServiceDaemonTest, TheBrowsersSettingsGoToItsServersRecordAndAreSavedOnTheNextTick) {
  const int port = FreePort();
  StartDaemon({"/service", QString("/IS:%1").arg(port)});
  TUlvekHttpServer* server = daemon->Server("0001");
  ASSERT_TRUE(server);
  TWebSession admin;
  admin.User = "spravce";
  admin.Rights = "AEG";
  THttpRequest r;
  r.Headers.push_back("Cookie: " + std::string(kSessionCookie) + "=" + server->RestServer()->Sessions().Create(admin));
  const std::string value =
      QByteArray(R"({"WebColumns":"[3919016]","webcompany":"[2000001]","WEBFILE":"[\"sklad_brno\"]","ENClass":1})")
          .toBase64()
          .toStdString();
  const THttpAnswer a = Fetch("http://127.0.0.1:" + std::to_string(port) + "/api/updatesetting/?VALUE=" + value, r);
  EXPECT_EQ(a.Body, R"({"status":200,"msg":"OK"})");
  EXPECT_TRUE(server->SettingsChanged.load());
  daemon->ConfigTick();
  const TServiceWebRecords records = daemon->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].WebColumns, "[3919016]");
  EXPECT_EQ(records[0].WebCompany, "[2000001]");
  EXPECT_EQ(records[0].WebFile, R"(["sklad_brno"])");
  EXPECT_EQ(records[0].EnClass, "1");
  EXPECT_NE(Records().find("sklad_brno"), std::string::npos) << Records();
}

TEST_F(ServiceDaemonTest, TheTimerThreadRunsBothTicksAndStopsWithTheService) {
  TDaemonOptions o = Options({"/service", QString("/IS:%1").arg(FreePort())});
  o.Timers = true;
  o.ConfigIntervalMs = 20;
  o.RestartIntervalMs = 50;
  daemon = std::make_unique<TUlvekDaemon>(o);
  daemon->Start();
  daemon->Server("0001")->SettingsChanged = true;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 5000 && !(Logged("HTTP Config Changed") && Logged("AutoRestart Routine entered")))
    QThread::msleep(10);
  EXPECT_TRUE(Logged("HTTP Config Changed"));
  EXPECT_TRUE(Logged("AutoRestart Routine entered"));
  daemon->Stop();
  const qsizetype lines = daemon->LogLines().size();
  QThread::msleep(150);
  EXPECT_EQ(daemon->LogLines().size(), lines);
}

TEST_F(ServiceDaemonTest, APortInUseStopsOnlyItsServerAndItsFailedCheckForcesARestart) {
  // another program holds the first port
  const int busy = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof a;
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  ASSERT_EQ(::getsockname(busy, reinterpret_cast<sockaddr*>(&a), &length), 0);
  const int taken = ntohs(a.sin_port), free = FreePort();
  TServiceWebRecords records;
  AddServiceWeb(records, std::to_string(taken), "[]", "[]", "1", "0001");
  AddServiceWeb(records, std::to_string(free), "[]", "[]", "1", "0002");
  records[0].Active = records[1].Active = true;
  QDir().mkpath(dir.path() + "/service");
  QFile ini(ServiceIni());
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(QByteArray::fromStdString(ServiceWebRecordsToJSON(records)));
  ini.close();
  TDaemonOptions o = Options({"/service"});
  o.StatusCheck = [](const std::string& url) {
    THttpRequest r;
    r.TimeoutMs = 1000;
    return Fetch(url, r).Body;
  };
  daemon = std::make_unique<TUlvekDaemon>(o);
  daemon->Start();
  EXPECT_EQ(daemon->StatusText(), "ServiceStart: HTTPServer not running ID:0001");
  EXPECT_TRUE(Logged("HTTP Server not running: ID:0001 port " + QString::number(taken)));
  ASSERT_EQ(daemon->Servers().size(), 2u);
  EXPECT_FALSE(daemon->Servers()[0].Running);
  EXPECT_TRUE(daemon->Servers()[1].Running);
  EXPECT_EQ(daemon->Records().size(), 2u);  // the record stays
  for (int i = 0; i < 30; ++i) daemon->ConfigTick();
  EXPECT_TRUE(Logged("HTTP Service not available"));
  daemon->RestartTick();
  EXPECT_TRUE(Logged(", forced"));
  ::close(busy);
}

TEST_F(ServiceDaemonTest, TheChannelCommandsChangeTheServersAndRefuseWhatTheyMustNot) {
  StartDaemon({"/service", QString("/IS:%1").arg(FreePort())});
  // status: all five fields, Config the records' JSON
  TServiceState s;
  ASSERT_TRUE(ServiceStateFromJSON(s, Command("status")));
  EXPECT_EQ(s.Temp.toStdString(), state.TempPath);
  EXPECT_EQ(s.Cache.toStdString(), state.CachePath);
  EXPECT_EQ(s.Service.toStdString(), state.ServicePath);
  EXPECT_EQ(s.Config, ServiceWebRecordsToJSON(daemon->Records()));
  EXPECT_EQ(s.Start, now);
  const auto doc = ojson::parse(Command("status"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Cache", "Temp", "Service", "Config", "Start"}));

  TServiceWebRecords list = daemon->Records();
  // deleting the last record is refused and keeps the server
  EXPECT_EQ(Command("serviceconfig", ConfigData(list, "0001", "delete")), "");
  EXPECT_EQ(daemon->Servers().size(), 1u);
  // a new inactive server: added, not started
  const int second = FreePort();
  AddServiceWeb(list, std::to_string(second), "[]", "[]", "1", "0002");
  EXPECT_NE(Command("serviceconfig", ConfigData(list, "0002", "update")), "");
  ASSERT_EQ(daemon->Servers().size(), 2u);
  EXPECT_FALSE(daemon->Servers()[1].Running);
  // started by the window's start button
  list[1].Active = true;
  EXPECT_NE(Command("serviceconfig", ConfigData(list, "0002", "update")), "");
  EXPECT_TRUE(daemon->Servers()[1].Running);
  EXPECT_EQ(Fetch("http://127.0.0.1:" + std::to_string(second) + "/api/status/").Status, 200);
  // refusals: a port that is no port, an unknown record, no JSON, an unknown command
  for (const char* port : {"abc", "0", "65536", "80.5", ""}) {
    TServiceWebRecords bad = list;
    bad[1].Port = port;
    EXPECT_EQ(Command("serviceconfig", ConfigData(bad, "0002", "update")), "") << port;
  }
  EXPECT_EQ(daemon->Records()[1].Port, std::to_string(second));
  EXPECT_EQ(Command("serviceconfig", ConfigData(list, "0009", "update")), "");
  EXPECT_EQ(Command("serviceconfig", "{not json"), "");
  EXPECT_EQ(daemon->ExecuteCommand("not json"), "");
  EXPECT_EQ(Command("reboot"), "");
  // a record whose server went missing gets one again
  daemon->RemoveServer("0002");
  EXPECT_NE(Command("serviceconfig", ConfigData(list, "0002", "update")), "");
  EXPECT_EQ(daemon->IndexOfServer("0002"), 1);
  EXPECT_TRUE(daemon->Servers()[1].Running);
  // deleted
  EXPECT_NE(Command("serviceconfig", ConfigData(list, "0002", "delete")), "");
  EXPECT_EQ(daemon->Servers().size(), 1u);
  EXPECT_EQ(Records(), ServiceWebRecordsToJSON(daemon->Records()));
  // the log: empty data writes nothing
  daemon->ClearLog();
  EXPECT_EQ(Command("log", ""), "OK");
  EXPECT_TRUE(daemon->LogLines().isEmpty());
  EXPECT_EQ(Command("log", R"({"m":"config","t":"Temp: x"})"), "OK");
  EXPECT_EQ(daemon->LogLines(), QStringList({"config: Temp: x"}));
  EXPECT_EQ(Command("temp"), state.TempPath);
  EXPECT_EQ(Command("serverreload", "Change WebApi Title"), "OK");
  // the provider answers the record's web settings
  TServiceWebRecord r;
  r.WebColumns = "[1,2]";
  r.EnClass = "0";
  EXPECT_EQ(ServerSettingProvider(r, 21), "[1,2]");
  EXPECT_EQ(ServerSettingProvider(r, 10), "0");
  EXPECT_EQ(ServerSettingProvider(r, 87), "[]");
  EXPECT_EQ(ServerSettingProvider(r, 5), "[]");
}

TEST_F(ServiceDaemonTest, TheChannelAnswersOverItsSocketAndEmptyWhenNoServiceListens) {
  StartDaemon(
      {"/service", QString("/IS:%1").arg(FreePort()), "/clone", "2", "/v", "--pass=secret-1", "/pass", "secret-2"},
      true);
  // the events name the switches, never their values
  EXPECT_TRUE(events.value(0).contains("Param: /service /IS /clone /v --pass /pass")) << events.value(0).toStdString();
  EXPECT_FALSE(events.join('\n').contains("secret"));
  const QString path = daemon->ChannelPath();
  EXPECT_TRUE(path.endsWith("ZEW-2"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TServiceState s;
  ASSERT_TRUE(ServiceStateFromJSON(s, SendControlRequest(path, ServiceCommandRequest("status", ""))));
  EXPECT_EQ(s.Config, ServiceWebRecordsToJSON(daemon->Records()));
  EXPECT_TRUE(events.join('\n').contains("UlvekService2: IPCRequst: Status"));
  // the window's way: the channel found in the runtime folder by the clone's name
  qputenv("RUNTIME_DIRECTORY", QFile::encodeName(dir.path() + "/run"));
  EXPECT_EQ(SendServiceCommand("temp", "", 2), state.TempPath);
  EXPECT_EQ(SendServiceCommand("temp", "", 3, 200, 200), "");
  qunsetenv("RUNTIME_DIRECTORY");
  daemon->Stop();
  EXPECT_FALSE(QFile::exists(path));
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(SendControlRequest(path, ServiceCommandRequest("status", ""), 300, 300), "");
  EXPECT_LT(t.elapsed(), 3000);
}

// A runtime folder deeper than a socket's address holds (a long
// XDG_RUNTIME_DIR, a checkout of the sources in a deep folder): the channel
// still listens there, with its mode, and answers.
TEST_F(ServiceDaemonTest, TheChannelListensAndAnswersInAFolderDeeperThanASocketAddressHolds) {
  QString folder = dir.path() + "/run";
  while (QFile::encodeName(folder).size() < 130) folder += "/a-deeper-folder";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + '/' + ServiceNameOf(0, TServiceNameKind::snChannel);
  TControlServer server;
  ASSERT_TRUE(server.Start(path, [](const std::string& request) { return "answer to " + request; }));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << "no socket in the folder itself";
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(SendControlRequest(path, "status"), "answer to status");
  server.Stop();
  EXPECT_FALSE(QFile::exists(path));
}

// Whether another account may pass every folder from the root down to this one.
bool OthersCanPass(const QString& folder) {
  QDir d(folder);
  for (;;) {
    struct stat st {};
    if (::stat(QFile::encodeName(d.absolutePath()).constData(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    if (d.isRoot()) return true;
    d.cdUp();
  }
}

TEST_F(ServiceDaemonTest, APeerOfAnotherAccountIsDisconnectedEvenWhenTheSocketIsOpenToAll) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to the nobody account needs root";
  TDaemonOptions o = Options({"/service", QString("/IS:%1").arg(FreePort())});
  o.Channel = true;
  o.ChannelMode = 0666;  // the socket alone would let everyone in
  // The nobody account must reach the socket. A build inside a private home
  // folder (a clone in /root) lets no other account pass: the socket's
  // folder then lies in the system's temporary folder, for this test only,
  // and goes with it.
  ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
  std::optional<QTemporaryDir> reachable;
  QString base = dir.path();
  if (!OthersCanPass(base)) {
    reachable.emplace(QStringLiteral("/tmp/ulvek-channel-XXXXXX"));
    ASSERT_TRUE(reachable->isValid());
    base = reachable->path();
    ::chmod(QFile::encodeName(base).constData(), 0755);
  }
  ASSERT_TRUE(OthersCanPass(base)) << base.toStdString();
  o.RuntimeFolder = base + "/run/";
  daemon = std::make_unique<TUlvekDaemon>(o);
  daemon->Start();
  ::chmod(QFile::encodeName(base + "/run").constData(), 0755);
  const QByteArray path = QFile::encodeName(daemon->ChannelPath());
  const std::string request = ServiceCommandRequest("status", "");
  const pid_t child = ::fork();
  if (child == 0) {
    // the child: nobody, asks for the status; exit 0 only when no answer came
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string answer = SendControlRequest(QString::fromLocal8Bit(path), request, 2000, 2000);
    ::_exit(answer.empty() ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the nobody account got an answer";
  EXPECT_TRUE(Logged("IPC refused: uid 65534"));
  // root itself is served
  EXPECT_FALSE(SendControlRequest(QString::fromLocal8Bit(path), request).empty());
  daemon.reset();  // before its socket's folder goes
}

}  // namespace
}  // namespace ulvek::test

namespace ulvek::test {
namespace {

// Raw frames to a channel: what a client that is not ours might send.
std::string RawChannelExchange(const QString& path, const std::string& bytes) {
  // a deep test folder is reached through its descriptor, as the program does
  const TSocketPath usable(path);
  if (!usable.Ok()) return {};
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const QByteArray p = QFile::encodeName(usable.Path());
  std::memcpy(a.sun_path, p.constData(), static_cast<size_t>(p.size()));
  std::string got;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
    char buffer[256];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) got.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return got;
}

std::string ChannelFrame(const std::string& body) {
  const uint32_t length = htonl(static_cast<uint32_t>(body.size()));
  return std::string(reinterpret_cast<const char*>(&length), 4) + body;
}

TEST(ControlChannelTest, OversizedOrForeignMessagesGetAnEmptyAnswerOrNone) {
  QTemporaryDir dir;
  TControlServer server;
  std::vector<std::string> handled;
  ASSERT_TRUE(server.Start(dir.path() + "/channel", [&](const std::string& r) {
    handled.push_back(r);
    return std::string("answer to ") + r;
  }));
  const QString path = server.Path();
  EXPECT_EQ(SendControlRequest(path, "ping"), "answer to ping");
  // longer than the limit: disconnected without an answer
  EXPECT_EQ(RawChannelExchange(path, std::string("\xff\xff\xff\xff", 4)), "");
  // not JSON, or JSON without a request: an empty answer, the handler not called
  EXPECT_EQ(RawChannelExchange(path, ChannelFrame("not json")), ChannelFrame(R"({"response":""})"));
  EXPECT_EQ(RawChannelExchange(path, ChannelFrame(R"({"command":"status"})")), ChannelFrame(R"({"response":""})"));
  EXPECT_EQ(handled, std::vector<std::string>{"ping"});
  server.Stop();
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace ulvek::test
