#pragma once
// The program's own desktop start against the stand-in central server (with
// its sample data and reference packages), in folders of its own: the
// settings folder with a keys.json naming the server, the data folder and the
// single-instance folder. The home folder is one of the test's too, so that
// reports going to the desktop (the program's default report folder) stay
// in it. Tests run the start with Options() and act once the main window is
// ready.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <nlohmann/json.hpp>

#include "data/base/UlvekLog.h"
#include "data/codec/Secrets.h"
#include "platform/SeamOverride.h"
#include "server/DataModule.h"
#include "shell/MainForm.h"
#include "shell/ProgramBlock.h"
#include "shell/SplashForm.h"
#include "tests/peer/PeerServer.h"

namespace ulvek::test {

class DesktopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome_ = qgetenv("HOME");
    qunsetenv("ULVEK_PASS");
    ASSERT_TRUE(dir.isValid());
    ini = dir.path() + "/ini/";
    data = dir.path() + "/data/";
    run = dir.path() + "/run/";
    home = dir.path() + "/home/";
    ASSERT_TRUE(QDir().mkpath(ini));
    ASSERT_TRUE(QDir().mkpath(home));
    qputenv("HOME", QFile::encodeName(home));
    peer::TPeerOptions peerOptions;
    peerOptions.SampleData = true;
    peer = std::make_unique<peer::TPeerServer>(peerOptions);
    peer->PublishPackages({"CZ", "EN"});
    ASSERT_GT(peer->Start(), 0);
    UseServer(peer->URL());
    args = {"--inipath", ini, "--temppath", data};
  }
  void TearDown() override {
    ResetSecrets();
    TUlvekLog::Family().Close();
    peer.reset();
    qputenv("HOME", savedHome_);
  }

  // The sample company's administrator (every right) logs in at the start.
  void LogInAsSampleAdministrator() { args << "/user" << "spravce" << "/pass" << "spravce-sample-2026"; }

  // The central server of the installation (keys.json, owner only), with the
  // sample customer.
  void UseServer(const std::string& url) {
    QFile keys(ini + "keys.json");
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keys.write(QByteArray::fromStdString(
        nlohmann::ordered_json{{"CentralServerUrl", url}, {"CustomerId", peer::SampleCustomerId}}.dump()));
    keys.close();
    keys.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }

  // No service running (unless serviceState says so), the folders of this
  // test, the messages and splashes counted.
  TDesktopOptions Options() {
    TDesktopOptions o;
    TServiceProbe probe;
    probe.Systemctl = [this](const QStringList&) { return serviceState; };
    o.ServiceProbe = probe;
    o.InstanceFolder = run;
    o.ShowMessage = [this](const QString& text) { messages << text; };
    o.SplashShown = [this](TSplashForm&) { ++splashes; };
    return o;
  }

  // Starts the desktop program and runs the action once its main window is
  // ready; the program then ends in order. False when the window never came.
  bool RunWithMainWindow(const std::function<void(TMainForm&, TDataModul&)>& action) {
    TDesktopOptions o = Options();
    bool ready = false;
    o.MainFormReady = [&](TMainForm& form, TDataModul& module) {
      ready = true;
      action(form, module);
      QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    };
    EXPECT_EQ(RunDesktop(args, o), 0);
    return ready;
  }

  QString CacheFile() const { return data + "cache/cache"; }

  // the start connects every seam: each test's seams are restored after it
  TSeamsSnapshot seams;
  QTemporaryDir dir;
  QString ini, data, run, home;
  QStringList args;
  std::unique_ptr<peer::TPeerServer> peer;
  QString serviceState = "inactive\ninactive\n";
  QStringList messages;
  int splashes = 0;

 private:
  QByteArray savedHome_;
};

}  // namespace ulvek::test
