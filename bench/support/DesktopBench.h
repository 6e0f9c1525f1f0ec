#pragma once
// The desktop program's start for benchmarks that run in it, offscreen,
// against the stand-in server: the settings folder with its keys.json, no
// service running, and a closer of every message shown meanwhile, so that a
// failure ends a benchmark instead of waiting for a user.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

#include "controls/UlvekDialog.h"
#include "server/DataModule.h"
#include "shell/MainForm.h"
#include "shell/ProgramBlock.h"
#include "tests/peer/PeerServer.h"

namespace ulvek::bench {

class TDialogCloser {
 public:
  TDialogCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<TUlvekQuery*>(w);
        if (!d || !d->isVisible()) continue;
        const QString text = (d->HeaderLabel ? d->HeaderLabel->text() : QString()) + " | " +
                             (d->TextLabel ? d->TextLabel->text() : QString());
        std::fprintf(stderr, "dialog closed: %s\n", qPrintable(text));
        ++Closed;
        d->close();
      }
    });
    timer_.start(50);
  }
  int Closed = 0;

 private:
  QTimer timer_;
};

// Runs the program against the server with keys.json holding its address,
// the sample customer and extraKeys (and the switches extraArgs); ready runs
// once the main window is there (with dialogs closed) and gives the exit
// status. 1 when the window never came.
inline int RunBenchDesktop(peer::TPeerServer& server, const nlohmann::ordered_json& extraKeys,
                           const std::function<int(TMainForm&, TDialogCloser&)>& ready,
                           const QStringList& extraArgs = {}) {
  QTemporaryDir dir;
  const QString ini = dir.path() + "/ini/", data = dir.path() + "/data/", run = dir.path() + "/run/";
  QDir().mkpath(ini);
  nlohmann::ordered_json keysDoc{{"CentralServerUrl", server.URL()}, {"CustomerId", peer::SampleCustomerId}};
  for (const auto& [key, value] : extraKeys.items()) keysDoc[key] = value;
  QFile keys(ini + "keys.json");
  keys.open(QIODevice::WriteOnly);
  keys.write(QByteArray::fromStdString(keysDoc.dump()));
  keys.close();
  keys.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  TDesktopOptions o;
  TServiceProbe probe;
  probe.Systemctl = [](const QStringList&) { return QStringLiteral("inactive\ninactive\n"); };
  o.ServiceProbe = probe;
  o.InstanceFolder = run;
  o.HandleSignals = false;
  o.ShowMessage = [](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); };
  int status = 1;
  o.MainFormReady = [&](TMainForm& form, TDataModul&) {
    TDialogCloser dialogs;
    status = ready(form, dialogs);
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  };
  RunDesktop(QStringList{"--inipath", ini, "--temppath", data} + extraArgs, o);
  return status;
}

// The stand-in server with the sample data (changed first by prepare; false
// ends the run with 1), the program against it, and the benchmarks run once
// its main window is there (after ready, which may make the window current).
inline int RunSampleDesktopBenchmarks(const std::function<bool(peer::TPeerServer&)>& prepare,
                                      const std::function<void(TMainForm&)>& ready) {
  peer::TPeerOptions options;
  options.SampleData = true;
  peer::TPeerServer server(options);
  server.PublishPackages({"CZ"});
  if (server.Start() <= 0) return 1;
  if (prepare && !prepare(server)) return 1;
  return RunBenchDesktop(server, {}, [&ready](TMainForm& form, TDialogCloser&) {
    if (ready) ready(form);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  });
}

}  // namespace ulvek::bench
