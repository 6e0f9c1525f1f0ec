// The service through the program's own start, against the stand-in central
// server, in private folders: run in the foreground as systemd runs it, asked
// over its control channel, its servers added, moved and deleted and read
// with a browser, stopped by SIGTERM; /install with a stand-in systemctl; the
// configuration window of /config over a stand-in channel.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <nlohmann/json.hpp>
#include <thread>

#include "controls/UlvekComboList.h"
#include "shell/ServiceMode.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/PrintedText.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TestSupport.h"
#include "tests/webapi/WebTestSupport.h"
#include "webapi/config/WebApiConfigForm.h"
#include "webapi/server/HttpServer.h"
#include "webapi/server/RestServer.h"
#include "webapi/service/ControlChannel.h"
#include "webapi/service/ServiceNames.h"
#include "webapi/service/UlvekDaemon.h"

namespace ulvek::test {
namespace {

using sjson = nlohmann::ordered_json;

// The environment belongs to the whole process, so the fixture saves the variables it touches,
// points the service at folders under the test's own directory and puts the old values back
// afterwards. The service itself runs inside the test process.
class ServiceStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    runtime = dir.path() + "/runtime/";
    units = dir.path() + "/units/";
    // All four values are saved before any is changed, including INVOCATION_ID, which the tests
    // set or remove themselves. A variable added to a test belongs in this list too, or its value
    // leaks into the tests that follow.
    for (const char* name : {"INVOCATION_ID", "RUNTIME_DIRECTORY", "XDG_RUNTIME_DIR", "NOTIFY_SOCKET"})
      saved_.emplace_back(name, qgetenv(name));
    qputenv("RUNTIME_DIRECTORY", QFile::encodeName(runtime));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path() + "/xdg"));
    qunsetenv("NOTIFY_SOCKET");
  }
  void TearDown() override {
    // qgetenv gives a null array for a variable that was not set and an empty one for a variable
    // set to nothing, so isNull() decides between removing the variable and restoring its value.
    for (const auto& [name, value] : saved_)
      if (value.isNull()) qunsetenv(name);
      else qputenv(name, value);
    DesktopFixture::TearDown();
  }
  // The machine's programs, recorded instead of run.
  TServiceMachine Machine() {
    TServiceMachine m;
    // With System off, the install test expects every systemctl call to carry --user.
    m.System = false;
    m.UnitFolder = units;
    // The lambda keeps a pointer to the fixture, so the machine must not outlive the test. It
    // records one line per call, the program and its arguments joined by spaces, and reports
    // success with 0.
    m.Run = [this](const QString& program, const QStringList& a, QString*) {
      calls << program + " " + a.join(' ');
      return 0;
    };
    m.AccountExists = [](const QString&) { return true; };
    return m;
  }
  // The command line of the foreground service as systemd runs it after an
  // install on the port, with the browser client published.
  QStringList ForegroundService(int installedPort) {
    peer->PublishWebClient();
    // systemd sets INVOCATION_ID for the units it starts. With it "/service" runs the service;
    // without it the same switch only prints the help, as the test of a start by hand shows.
    qputenv("INVOCATION_ID", "0123456789abcdef");
    return QStringList{"/service", QString("/IS:%1").arg(installedPort)} + args;
  }
  static std::string ConfigData(const TServiceWebRecords& list, const std::string& id, const std::string& operation) {
    return sjson{{"data", ServiceWebRecordsToJSON(list)}, {"id", id}, {"operation", operation}}.dump();
  }

  QString runtime, units;
  QStringList calls;

 private:
  std::vector<std::pair<const char*, QByteArray>> saved_;
};

// RunServiceMode blocks this thread until the service ends, so the client's side runs in a worker
// thread that finishes by sending SIGTERM to the own process. The worker writes its results into
// locals of the test, which are read only after the join.
TEST_F(ServiceStartTest, TheServiceRunsUnderSystemdAnswersItsChannelAndEndsOnSigterm) {
  const int installed = FreePort();
  const QStringList a = ForegroundService(installed);
  TServiceModeOptions o;
  o.Machine = Machine();
  std::thread worker;
  TServiceState first, last;
  std::string added, moved, afterDelete, movedAway;
  bool pidWritten = false, channelThere = false;
  const int port = FreePort(), port2 = FreePort();
  o.Started = [&](TUlvekDaemon&) {
    // the event loop runs, with its signal handlers, once this queued call comes
    QTimer::singleShot(0, [&] {
      // The commands and fetches wait for answers, so they run outside the thread that
      // RunServiceMode keeps busy with its event loop.
      worker = std::thread([&] {
        QFile pid(runtime + "service.pid");
        pidWritten = pid.open(QIODevice::ReadOnly) && pid.readAll().trimmed().toLongLong() == ::getpid();
        channelThere = QFile::exists(runtime + ServiceNameOf(0, TServiceNameKind::snChannel));
        ServiceStateFromJSON(first, SendServiceCommand("status", ""));
        TServiceWebRecords list;
        // The list starts from the running configuration, so the installed server stays in it when
        // the list is sent back with a second record.
        ServiceWebRecordsFromJSON(list, first.Config);
        AddServiceWeb(list, std::to_string(port), "[]", "[]", "1", "0002");
        list.back().Active = true;
        SendServiceCommand("serviceconfig", ConfigData(list, "0002", "update"));
        added = Fetch("http://127.0.0.1:" + std::to_string(port) + "/api/status/").Body;
        // The record keeps its id 0002 and changes only its port, which makes this update a move:
        // the new port must answer and the old one must fall silent.
        list.back().Port = std::to_string(port2);
        SendServiceCommand("serviceconfig", ConfigData(list, "0002", "update"));
        moved = Fetch("http://127.0.0.1:" + std::to_string(port2) + "/api/status/").Body;
        movedAway = Fetch("http://127.0.0.1:" + std::to_string(port) + "/api/status/").Body;
        // The reply to the delete carries the state after it; its configuration is compared with
        // service.ini once the service has stopped.
        ServiceStateFromJSON(last, SendServiceCommand("serviceconfig", ConfigData(list, "0002", "delete")));
        afterDelete = Fetch("http://127.0.0.1:" + std::to_string(port2) + "/api/status/").Body;
        ::kill(::getpid(), SIGTERM);
      });
    });
  };
  EXPECT_EQ(RunServiceMode(a, o), 0);
  // If the start callback never ran, the worker holds no thread and join() would throw. A worker
  // that did start must be joined before it is destroyed, or the program terminates.
  if (worker.joinable()) worker.join();
  EXPECT_TRUE(pidWritten);
  EXPECT_TRUE(channelThere);
  EXPECT_EQ(first.Temp, data);
  EXPECT_FALSE(first.Cache.isEmpty());
  TServiceWebRecords records;
  ASSERT_TRUE(ServiceWebRecordsFromJSON(records, first.Config)) << first.Config;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Port, std::to_string(installed));
  EXPECT_EQ(added, R"({"status":200,"msg":"OK"})");
  EXPECT_EQ(moved, R"({"status":200,"msg":"OK"})");
  // A fetch that reaches no server leaves the body empty, so an empty text here means that nothing
  // answered on the old port.
  EXPECT_EQ(movedAway, "");
  EXPECT_EQ(afterDelete, "");
  // stopped: no server, no pid file, no channel; the last configuration kept
  EXPECT_EQ(Fetch("http://127.0.0.1:" + std::to_string(installed) + "/api/status/").Status, 0);
  EXPECT_FALSE(QFile::exists(runtime + "service.pid"));
  EXPECT_FALSE(QFile::exists(runtime + ServiceNameOf(0, TServiceNameKind::snChannel)));
  QFile ini(data + "service/service.ini");
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_EQ(ini.readAll().toStdString(), last.Config);
  ServiceWebRecordsFromJSON(records, last.Config);
  // Record 0002 was added and deleted again, so only the installed server's record is left.
  EXPECT_EQ(records.size(), 1u);
}

TEST_F(ServiceStartTest, TheServicesWebServerAnswersASafetyCardPdfNamedAfterTheServer) {
  LogInAsSampleAdministrator();
  const int installed = FreePort();
  const QStringList a = ForegroundService(installed);
  TServiceModeOptions o;
  o.Machine = Machine();
  std::thread worker;
  THttpAnswer card, refused;
  RawUTF8 serverId;
  QStringList pdfs;
  o.Started = [&](TUlvekDaemon& daemon) {
    QTimer::singleShot(0, [&] {
      // With no server the worker is not started and SIGTERM is sent at once, so the run ends and
      // the empty serverId fails the test instead of leaving it hanging.
      const auto servers = daemon.Servers();
      TUlvekHttpServer* server = servers.empty() ? nullptr : daemon.Server(servers.front().ServerId);
      if (server && server->RestServer()) {
        serverId = servers.front().ServerId;
        TWebSession s;
        s.User = "browser";
        s.Rights = "G";
        s.Companies = {2000001};
        // The session is put straight into the server's own store, which spares the test a login
        // over HTTP. The cookie and the PDF folder are copied into the worker, because this
        // callback returns while the worker still runs.
        const std::string cookie = "Cookie: " + std::string(kSessionCookie) + "=" + server->RestServer()->Sessions().Create(s);
        worker = std::thread([&, cookie, pdfFolder = server->RestServer()->PdfFolder()] {
          THttpRequest r;
          r.TimeoutMs = 120000;
          const std::string url = "http://127.0.0.1:" + std::to_string(installed) + "/api/scard/3860101/3920010";
          // The first request goes out without the cookie and must get 401; the same request
          // object then gains the cookie for the second.
          refused = Fetch(url, r);
          r.Headers.push_back(cookie);
          card = Fetch(url, r);
          // The folder is listed before SIGTERM, while the service still runs.
          pdfs = QDir(pdfFolder).entryList({"*.pdf"}, QDir::Files);
          ::kill(::getpid(), SIGTERM);
        });
      } else {
        ::kill(::getpid(), SIGTERM);
      }
    });
  };
  EXPECT_EQ(RunServiceMode(a, o), 0);
  if (worker.joinable()) worker.join();
  ASSERT_FALSE(serverId.empty());
  EXPECT_EQ(refused.Status, 401);
  EXPECT_EQ(card.Status, 200);
  EXPECT_EQ(card.Body.substr(0, 4), "%PDF") << card.Body.substr(0, 300);
  {
    QFile f(dir.path() + "/service-card.pdf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(card.Body.data(), qint64(card.Body.size()));
  }
  // The last argument "-" makes pdftotext write the text to its standard output, where the product
  // name is looked for.
  const TProgramRun text = RunProgram("pdftotext", {"-enc", "UTF-8", dir.path() + "/service-card.pdf", "-"});
  EXPECT_TRUE(QString::fromUtf8(text.Out).contains(QStringLiteral("Ředidlo S 6300"))) << text.Out.toStdString();
  EXPECT_TRUE(PrintedTextIsClean(dir.path() + "/service-card.pdf"));
  // Two requests were made but one PDF is expected, so the refused one must leave no file.
  ASSERT_EQ(pdfs.size(), 1) << pdfs.join(",").toStdString();
  EXPECT_TRUE(pdfs[0].startsWith(QString::fromStdString(serverId))) << pdfs[0].toStdString();
  // The name is 40 characters longer than the server's id, the last four being ".pdf"; an id of
  // four characters gives a name of 44.
  EXPECT_EQ(pdfs[0].size(), int(serverId.size()) + 36 + 4) << pdfs[0].toStdString();
}

TEST_F(ServiceStartTest, AServiceStartedByHandShowsTheServiceHelp) {
  qunsetenv("INVOCATION_ID");
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunServiceMode({"/service"}, {Machine(), {}}), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Try with one of the switches:"), std::string::npos) << out;
  // Showing the help must not touch systemd, so no command may have been recorded.
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ServiceStartTest, InstallWritesAUnitThatSystemdAcceptsAndStartsIt) {
  TServiceModeOptions o;
  o.Machine = Machine();
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunServiceMode({"/install", "/port", "8092", "/v"}, o), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Služba byla nainstalována\nStatus: Služba běží"), std::string::npos) << out;
  // The order matters: systemd has to reload its units before it knows the new file, and only then
  // can the unit be enabled and started.
  EXPECT_EQ(calls, QStringList({"systemctl --user daemon-reload", "systemctl --user enable UlvekService.service",
                                "systemctl --user start UlvekService.service"}));
  QFile unit(units + "UlvekService.service");
  ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(unit.readAll());
  // The port given as "/port 8092" comes back in the unit's command line as "/IS:8092", and "/v"
  // is passed on.
  EXPECT_TRUE(text.contains(" /service /v /IS:8092\n")) << text.toStdString();
  const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
  // findExecutable returns an empty text where systemd-analyze is not installed; the unit is then
  // checked by its text alone.
  if (!analyze.isEmpty()) {
    const TProgramRun run = RunProgram(analyze, {"verify", unit.fileName()});
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
  }
  // a failing systemctl: exit code 1 and the error line
  o.Machine->Run = [](const QString&, const QStringList&, QString*) { return 1; };
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunServiceMode({"/stop"}, o), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("occured with \"/stop\" (Stop)"), std::string::npos);
}

TEST_F(ServiceStartTest, ConfigOpensTheWindowOverTheChannel) {
  TServiceWebRecords records;
  AddServiceWeb(records, "8080", "[]", "[]", "1", "0001");
  records[0].Active = true;
  TConfigModeOptions o;
  o.ServiceRunning = [] { return true; };
  o.AdjustLinks = [&](TWebApiConfigLinks& links) {
    links.Send = [&](const std::string& command, const std::string&) -> std::string {
      if (command == "temp") return "/var/lib/ulvek/";
      if (command != "status") return {};
      TServiceState s;
      s.Temp = "/var/lib/ulvek/";
      s.Config = ServiceWebRecordsToJSON(records);
      s.Start = QDateTime(QDate(2026, 12, 16), QTime(7, 0));
      return ServiceStateToJSON(s);
    };
  };
  bool shown = false;
  o.Shown = [&](TWebApiConfigForm& form, TDataModul&) {
    shown = true;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.cmb_label->Items(), QStringList({"0001"}));
    EXPECT_TRUE(SaveScreenshot(&form, "webapi-config-program-start"));
    // The close is queued so that this callback returns first; with the form as context, the timer
    // is dropped if the form is destroyed earlier.
    QTimer::singleShot(0, &form, [&form] { form.close(); });
  };
  args << "/config";
  EXPECT_EQ(RunConfigMode(args, o), 0);
  // The expectations inside the callback count only if it ran, which this flag proves.
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace ulvek::test
