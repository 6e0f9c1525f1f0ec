#pragma once
// A local web server of the benchmarks on a free loopback port, with its
// data and cache folders in a temporary folder.

#include <QDir>
#include <QTemporaryDir>
#include <string>

#include "tests/webapi/WebTestSupport.h"
#include "webapi/server/HttpServer.h"

namespace ulvek::bench {

// The port it listens on; 0 when it did not start.
inline int StartBenchWebServer(TUlvekHttpServer& server, const QTemporaryDir& dir) {
  TWebServerOptions o;
  o.DataFolder = dir.path() + "/data/";
  o.CacheFolder = dir.path() + "/cache/";
  QDir().mkpath(o.DataFolder + "webapi");
  server.SetOptions(o);
  const int port = test::FreePort();
  server.SetPort(std::to_string(port));
  return server.Start() ? port : 0;
}

}  // namespace ulvek::bench
