#pragma once
// The program's own desktop start against the stand-in central server (with
// its sample data and reference packages), in folders of its own; the test
// acts once the main window is ready.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <nlohmann/json.hpp>

#include "data/Secrets.h"
#include "data/UlvekLog.h"
#include "server/DataModule.h"
#include "shell/MainForm.h"
#include "shell/ProgramBlock.h"
#include "tests/peer/PeerServer.h"

namespace ulvek::test {

class DesktopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    qunsetenv("ULVEK_PASS");
    ASSERT_TRUE(dir.isValid());
    ini = dir.path() + "/ini/";
    data = dir.path() + "/data/";
    run = dir.path() + "/run/";
    ASSERT_TRUE(QDir().mkpath(ini));
    peer::TPeerOptions peerOptions;
    peerOptions.SampleData = true;
    peer = std::make_unique<peer::TPeerServer>(peerOptions);
    peer->PublishPackages({"CZ", "EN"});
    ASSERT_GT(peer->Start(), 0);
    QFile keys(ini + "keys.json");
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
    keys.write(QByteArray::fromStdString(
        nlohmann::ordered_json{{"CentralServerUrl", peer->URL()}, {"CustomerId", peer::SampleCustomerId}}.dump()));
    keys.close();
    keys.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    args = {"--inipath", ini, "--temppath", data};
  }
  void TearDown() override {
    ResetSecrets();
    TUlvekLog::Family().Close();
    peer.reset();
  }

  // Starts the desktop program and runs the action once its main window is
  // ready; the program then ends in order. False when the window never came.
  bool RunWithMainWindow(const std::function<void(TMainForm&, TDataModul&)>& action) {
    TDesktopOptions o;
    TServiceProbe probe;
    probe.Systemctl = [](const QStringList&) { return QStringLiteral("inactive\ninactive\n"); };
    o.ServiceProbe = probe;
    o.InstanceFolder = run;
    o.ShowMessage = [this](const QString& text) { messages << text; };
    bool ready = false;
    o.MainFormReady = [&](TMainForm& form, TDataModul& module) {
      ready = true;
      action(form, module);
      QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    };
    EXPECT_EQ(RunDesktop(args, o), 0);
    return ready;
  }

  QTemporaryDir dir;
  QString ini, data, run;
  QStringList args;
  std::unique_ptr<peer::TPeerServer> peer;
  QStringList messages;
};

}  // namespace ulvek::test
