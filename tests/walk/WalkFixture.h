#pragma once
// The program's own desktop start on real windows against the stand-in
// central server run as its own program (ulvek-peer, with its sample data),
// in folders of the test inside the build folder: settings with a keys.json
// naming the server, data, single-instance folder and the home whose desktop
// takes the reports. The walk runs on a thread of its own while the main
// thread runs the program; the program ends once the walk has ended.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QPointer>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "data/base/UlvekLog.h"
#include "data/codec/Secrets.h"
#include "platform/SeamOverride.h"
#include "shell/ProgramBlock.h"
#include "tests/support/Artefacts.h"
#include "tests/support/RealWindows.h"
#include "tests/walk/Walker.h"

namespace ulvek::test {

class WalkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OnRealWindows()) << "the walk runs on the xcb platform (tests/support/on-xvfb.sh)";
    savedHome_ = qgetenv("HOME");
    qunsetenv("ULVEK_PASS");
    const QString runs = BuildDir() + "/walk";
    ASSERT_TRUE(QDir().mkpath(runs));
    dir = std::make_unique<QTemporaryDir>(runs + "/run-XXXXXX");
    ASSERT_TRUE(dir->isValid());
    root = dir->path() + "/";
    ini = root + "ini/";
    data = root + "data/";
    run = root + "run/";
    home = root + "home/";
    for (const QString& d : {ini, data, run, home}) ASSERT_TRUE(QDir().mkpath(d));
    qputenv("HOME", QFile::encodeName(home));
    StartPeer();
    ASSERT_FALSE(peerUrl.isEmpty()) << peerErrors.toStdString();
    QFile keys(ini + "keys.json");
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keys.write(QByteArray::fromStdString(
        nlohmann::ordered_json{{"CentralServerUrl", peerUrl.toStdString()}, {"CustomerId", "10001"}}.dump()));
    keys.close();
    keys.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    args = {"--inipath", ini, "--temppath", data};
  }

  void TearDown() override {
    ResetSecrets();
    TUlvekLog::Family().Close();
    if (peer.state() != QProcess::NotRunning) {
      peer.terminate();
      if (!peer.waitForFinished(10000)) peer.kill();
      peer.waitForFinished(5000);
    }
    qputenv("HOME", savedHome_);
    // a failed walk leaves its folders for a look
    if (HasFailure()) dir->setAutoRemove(false);
  }

  // The stand-in server as the program tools/run.sh starts: it prints its
  // address once it listens.
  void StartPeer() {
    const QString own = QCoreApplication::applicationDirPath();
    QString program;
    for (const QString& p : {own + "/peer/ulvek-peer", own + "/../peer/ulvek-peer"})
      if (QFileInfo(p).isExecutable()) program = p;
    if (program.isEmpty()) {
      peerErrors = "ulvek-peer is not built beside " + own;
      return;
    }
    peer.start(program, {"--port", "0"});
    if (!peer.waitForStarted(10000)) {
      peerErrors = peer.errorString();
      return;
    }
    QElapsedTimer t;
    t.start();
    while (!peer.canReadLine() && peer.state() == QProcess::Running && t.elapsed() < 30000)
      peer.waitForReadyRead(1000);
    peerUrl = QString::fromUtf8(peer.readLine()).trimmed();
    if (peerUrl.isEmpty()) peerErrors = QString::fromUtf8(peer.readAllStandardError());
  }

  // No service, the instance folder of the test, notices kept.
  TDesktopOptions Options() {
    TDesktopOptions o;
    TServiceProbe probe;
    probe.Systemctl = [](const QStringList&) { return QStringLiteral("inactive\ninactive\n"); };
    o.ServiceProbe = probe;
    o.InstanceFolder = run;
    o.ShowMessage = [this](const QString& text) { messages << text; };
    return o;
  }

  // Runs the program on the main thread and the walk on its own; the
  // program is asked to end when the walk has ended, and the main thread
  // serves the walk's looks until then, also when the program ended first.
  // The program's exit code.
  int RunWalk(const std::function<void(TWalker&)>& walk) {
    std::atomic<bool> walked{false};
    std::thread hands([&] {
      walk(walker);
      // a walk that stopped half-way leaves windows open: closed from the
      // top down, so that their modal loops end before the program does
      for (int k = 0; k < 20 && !programEnded; ++k) {
        QPointer<QWidget> top = walker.Gui([]() -> QWidget* {
          return QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
        });
        if (!top) break;
        // closed from its own event (a close that asks runs a loop of its own)
        QMetaObject::invokeMethod(
            qApp,
            [top] {
              if (!top) return;
              if (BeforeTeardownClose) BeforeTeardownClose(top);
              top->close();
            },
            Qt::QueuedConnection);
        walker.Until([&] { return !top || !top->isVisible() || QApplication::activeModalWidget() != top; }, 5000);
      }
      walked = true;
      QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    const int code = RunDesktop(args, Options());
    programEnded = true;
    while (!walked) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    hands.join();
    return code;
  }

  // Called on a window before the walk's end closes it (an editor told to
  // drop its changes without asking).
  static inline std::function<void(QWidget*)> BeforeTeardownClose;

  // every seam the start connects is restored after the test
  TSeamsSnapshot seams;
  std::unique_ptr<QTemporaryDir> dir;
  QString root, ini, data, run, home;
  QStringList args, messages;
  QProcess peer;
  QString peerUrl, peerErrors;
  TWalker walker;
  std::atomic<bool> programEnded{false};

 private:
  QByteArray savedHome_;
};

}  // namespace ulvek::test
