// ulvek-peer: the stand-in central server as a program.
//   ulvek-peer [--port N] [--db FILE [--reset]] [--no-sample] [--no-token]
// Prints its address and serves until it is stopped (SIGINT, SIGTERM).
// With --db its rows and files are kept in FILE from run to run (the sample
// data set goes in when the file is new); --reset starts FILE anew.

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/peer/PeerServer.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }
}  // namespace

int main(int argc, char** argv) {
  ulvek::peer::TPeerOptions options;
  options.SampleData = true;
  int port = 0;
  bool reset = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (a == "--db" && i + 1 < argc) options.DatabaseFile = argv[++i];
    else if (a == "--reset") reset = true;
    else if (a == "--no-sample") options.SampleData = false;
    else if (a == "--no-token") options.RequireToken = false;
    else {
      std::fprintf(stderr, "usage: ulvek-peer [--port N] [--db FILE [--reset]] [--no-sample] [--no-token]\n");
      return 2;
    }
  }
  if (reset && !options.DatabaseFile.empty())
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((options.DatabaseFile + suffix).c_str());
  ulvek::peer::TPeerServer server(options);
  if (server.Start(port) < 0) {
    std::fprintf(stderr, "ulvek-peer: cannot listen on port %d\n", port);
    return 1;
  }
  // a first run of the program fetches its reference tables as packages
  server.PublishPackages({"CZ", "EN"});
  // and the browser client of HTML mode
  server.PublishWebClient();
  std::printf("%s\n", server.URL().c_str());
  std::fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!gStop) pause();
  server.Stop();
  return 0;
}
