// The local web server's dispatch against a bare cpp-httplib handler: both
// answer the same fixed 2 KB JSON document on a loopback port, driven by the
// same load of 8 keep-alive clients in the same run. The dispatch side goes
// through everything a request passes: the request filter, the route
// parameters, the session check with a valid cookie, the route context and
// the answer headers. Also the cost of deflating an answer of 1 MB.
//
// Compare items_per_second of BM_WebServerDispatch with BM_BareHandler.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <zlib.h>

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <random>
#include <thread>

#include "bench/support/WebBenchServer.h"
#include "tests/webapi/WebTestSupport.h"
#include "webapi/server/HttpServer.h"
#include "webapi/server/RestServer.h"

using namespace ulvek;

namespace {

constexpr int kClients = 8;
constexpr int kRequestsPerClient = 2000;

std::string Document() {
  std::string d = "{\"status\":200,\"rows\":[";
  int i = 0;
  while (d.size() < 2000) d += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i++) + ",\"n\":\"item\"}";
  d += "]}";
  return d;
}

// Runs the client load against a port with the given path and headers;
// false when an answer was not the document.
bool Drive(int port, const std::string& path, const httplib::Headers& headers, const std::string& expected) {
  std::atomic<bool> ok{true};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      for (int i = 0; i < kRequestsPerClient; ++i) {
        auto r = client.Get(path, headers);
        if (!r || r->status != 200 || r->body != expected) ok = false;
      }
    });
  for (auto& t : clients) t.join();
  return ok;
}

void BM_WebServerDispatch(benchmark::State& state) {
  QTemporaryDir dir;
  TUlvekHttpServer server;
  const int port = bench::StartBenchWebServer(server, dir);
  if (port == 0) {
    state.SkipWithError("the web server did not start");
    return;
  }
  const std::string doc = Document();
  server.RestServer()->AddRoute("refresh", [&doc](TRouteContext& c) { c.AnswerJson(doc); });
  TWebSession s;
  s.User = "bench";
  s.Rights = "G";
  const std::string token = server.RestServer()->Sessions().Create(s);
  const httplib::Headers headers{{"Cookie", std::string(kSessionCookie) + "=" + token}};
  for (auto _ : state)
    if (!Drive(port, "/api/refresh/12/34?value=abc", headers, doc)) state.SkipWithError("a wrong answer");
  state.SetItemsProcessed(state.iterations() * kClients * kRequestsPerClient);
  server.Stop();
}
BENCHMARK(BM_WebServerDispatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_BareHandler(benchmark::State& state) {
  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  server.set_tcp_nodelay(true);  // as the web server does
  const std::string doc = Document();
  server.Get("/api/refresh/.*", [&doc](const httplib::Request&, httplib::Response& res) {
    res.set_content(doc, "application/json; charset=UTF-8");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (auto _ : state)
    if (!Drive(port, "/api/refresh/12/34?value=abc", {}, doc)) state.SkipWithError("a wrong answer");
  state.SetItemsProcessed(state.iterations() * kClients * kRequestsPerClient);
  server.stop();
  listener.join();
}
BENCHMARK(BM_BareHandler)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_DeflateOneMegabyte(benchmark::State& state) {
  // JSON-like text of 1 MB with the repetition such answers have
  std::mt19937 rng(7);
  std::string text;
  while (text.size() < (1u << 20))
    text += "{\"id\":" + std::to_string(rng() % 100000) + ",\"nazev_prod\":\"Product " +
            std::to_string(rng() % 5000) + "\",\"h\":\"H315 H319\"},";
  text.resize(1u << 20);
  std::string out(compressBound(uLong(text.size())), '\0');
  for (auto _ : state) {
    uLongf size = out.size();
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              uLong(text.size()), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(size);
    state.counters["ratio"] = double(size) / double(text.size());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_DeflateOneMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
