// The safety card of one item as a PDF through the program's own web server:
// the desktop program runs offscreen against the stand-in server with its
// sample data, serves HTML mode on a loopback port, and a browser (libcurl)
// fetches "scard" of the sample item with a sheet, workplaces and ADR entry:
// the card document, the template run, the PDF export and the answer, all
// inside the request. BM_ScardPdf is one request at a time; BM_ScardPdf4 four
// at once (the report engine runs them side by side in the server's threads).
//
//   build/bench/web_documents_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "bench/support/DesktopBench.h"
#include "server/DataModule.h"
#include "tests/peer/PeerServer.h"
#include "tests/webapi/WebTestSupport.h"
#include "webapi/server/HttpServer.h"
#include "webapi/server/RestServer.h"

namespace {

using namespace ulvek;

std::string g_url;     // the card of the sample item
std::string g_cookie;  // a session with the download right

// Runs the browser's work in a thread while the main thread serves events.
void WhileProgramRuns(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
}

bool FetchCard() {
  test::THttpRequest r;
  r.Headers.push_back(g_cookie);
  r.TimeoutMs = 120000;
  const test::THttpAnswer a = test::Fetch(g_url, r);
  return a.Status == 200 && a.Body.rfind("%PDF", 0) == 0;
}

void BM_ScardPdf(benchmark::State& state) {
  for (auto _ : state) {
    bool ok = false;
    WhileProgramRuns([&] { ok = FetchCard(); });
    if (!ok) state.SkipWithError("no PDF");
  }
}
BENCHMARK(BM_ScardPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScardPdf4(benchmark::State& state) {
  for (auto _ : state) {
    std::atomic<int> ok{0};
    WhileProgramRuns([&] {
      std::vector<std::thread> browsers;
      for (int i = 0; i < 4; ++i) browsers.emplace_back([&] { ok += FetchCard() ? 1 : 0; });
      for (auto& b : browsers) b.join();
    });
    if (ok != 4) state.SkipWithError("not every PDF");
  }
}
BENCHMARK(BM_ScardPdf4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  peer::TPeerOptions options;
  options.SampleData = true;
  peer::TPeerServer server(options);
  server.PublishPackages({"CZ"});
  server.PublishWebClient();
  if (server.Start() <= 0) return 1;
  const int port = test::FreePort();
  g_url = "http://127.0.0.1:" + std::to_string(port) + "/api/scard/3860101/3920010";
  return bench::RunBenchDesktop(
      server, {},
      [](TMainForm&, bench::TDialogCloser&) {
        auto* web = DataModul ? dynamic_cast<TUlvekHttpServer*>(DataModul->WebServer()) : nullptr;
        if (!web || !web->RestServer()) {
          std::fprintf(stderr, "the web server did not start\n");
          return 1;
        }
        TWebSession session;
        session.User = "bench";
        session.Rights = "G";
        session.Companies = {2000001};
        g_cookie = "Cookie: " + std::string(kSessionCookie) + "=" + web->RestServer()->Sessions().Create(session);
        // the register file opened and the template fetched once
        bool warm = false;
        WhileProgramRuns([&] { warm = FetchCard(); });
        if (!warm) {
          std::fprintf(stderr, "no safety card from %s\n", g_url.c_str());
          return 1;
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
      },
      {"/user", "spravce", "/pass", "spravce-sample-2026", "/html", "/port", QString::number(port)});
}
