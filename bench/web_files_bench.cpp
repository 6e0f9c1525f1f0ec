// The browser's route "files" on a register file of 10,000 items with eight
// configured web columns, through the local web server on a loopback port,
// against a baseline in the same run: a bare cpp-httplib handler that reads
// the same rows and answers their data documents as one JSON array.
//
// Compare the time per answer of BM_FilesRoute with BM_FilesBaseline (the
// target: under 1 s, within 4x of the baseline). Neither asks for a
// compressed answer. The route copies the rows out of the table, reads each
// stored text in one pass and writes its row into the answer; a file this
// large is made in up to four parts by the cores the process may use beyond
// its own, so pin the program to the cores it should have (taskset). On the
// quiet 8-core machine, pinned to four cores: the route 13.7 to 15.4 ms per
// answer of 3.3 MB, the baseline 4.2 to 5.2 ms for 2.0 MB, 3.0 to 3.4x
// (one thread: 20.3 to 20.8 ms against 4.6 to 4.9 ms, 4.2 to 4.5x); pinned
// to two cores 18.9 to 21.4 ms against 4.0 to 4.4 ms, 4.7 to 4.9x.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QTemporaryDir>
#include <thread>

#include "bench/support/RegisterBenchStore.h"
#include "server/ServerRequests.h"
#include "bench/support/WebBenchServer.h"
#include "tests/webapi/WebTestSupport.h"
#include "webapi/server/HttpServer.h"
#include "webapi/server/RestServer.h"

using namespace ulvek;

namespace {

constexpr int kItems = 10000;
// Requests before the first timing of either server: the 32 workers get a
// connection (five requests) each, so that their first large answers are
// behind them. A worker's first answers take memory the process never used,
// which on this virtual machine costs more than the answer itself; later
// servers' workers take over that memory from the stopped ones.
constexpr int kWarmUpRequests = 5 * 32;
const char* kColumns = "[1,2,3,4,5,6,7,8]";

// The register file with its items, workplaces and web columns.
bench::TRegisterBenchStore& FilesStore() {
  static bench::TRegisterBenchStore* store = [] {
    auto* s = new bench::TRegisterBenchStore();
    SetAppState(&s->state);
    TServerServices services;
    services.AllData = &s->all;
    SetServerServices(services);
    const char* keys[] = {"h", "p", "jn", "package", "adr", "avg_storage", "class", "mnozstvi"};
    for (int i = 0; i < 8; ++i)
      s->PutDocument(ldWebColumns, i + 1, {{"n", keys[i]}, {"t", keys[i]}, {"w", 80}, {"s", 1}, {"m", 0}, {"typ", "c"}});
    s->all.CreateObject(ldaou0, 1);
    for (int w = 1; w <= 20; ++w) s->PutDocument(ldaou0, w, {{"aou", "Sklad " + std::to_string(w)}});
    s->state.Database()->Execute("begin");
    for (int i = 1; i <= kItems; ++i)
      s->PutDocument(ldtable0, i,
                     {{"prod_id", i},
                      {"nazev_prod", "Výrobek " + std::to_string(i)},
                      {"bl", 0},
                      {"jn", i % 2 ? "l" : "kg"},
                      {"baleni", std::to_string(i % 50 + 1)},
                      {"h", nlohmann::ordered_json::array({"H225", "H319"})},
                      {"P", nlohmann::ordered_json::array({"P210", "P280"})},
                      {"class", nlohmann::ordered_json::array({"H225", "H319"})},
                      {"adr", i % 3 ? "0" : "30001"},
                      {"mnozstvi", i % 97},
                      {"aou", nlohmann::ordered_json::array({nlohmann::ordered_json::array({i % 20 + 1, 5, 10, 0}),
                                                             nlohmann::ordered_json::array({(i + 7) % 20 + 1, 1, 2, 3})})}});
    s->state.Database()->Execute("commit");
    s->items->UpdateRowCount();
    return s;
  }();
  return *store;
}

void BM_FilesRoute(benchmark::State& state) {
  bench::TRegisterBenchStore& store = FilesStore();
  QTemporaryDir dir;
  TUlvekHttpServer server;
  server.SettingsProvider = [](TUlvekHttpServer&, int id) { return RawUTF8(id == ldWebColumns ? kColumns : "[]"); };
  const int port = bench::StartBenchWebServer(server, dir);
  if (port == 0) {
    state.SkipWithError("the web server did not start");
    return;
  }
  TWebSession s;
  s.User = "bench";
  s.Rights = "G";
  s.Companies = {1};
  const std::string token = server.RestServer()->Sessions().Create(s);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60);
  // no compression asked for, as in the baseline
  const httplib::Headers headers{{"Cookie", std::string(kSessionCookie) + "=" + token},
                                 {"Accept-Encoding", "identity"}};
  static bool warm = false;
  for (int i = 0; !warm && i < kWarmUpRequests; ++i) client.Get("/api/files/1", headers);
  warm = true;
  size_t bytes = 0;
  for (auto _ : state) {
    auto r = client.Get("/api/files/1", headers);
    if (!r || r->status != 200 || r->body.find("\"rowcount\":10000") == std::string::npos) {
      state.SkipWithError(r ? ("a wrong answer: " + r->body.substr(0, 200)).c_str() : "no answer");
      break;
    }
    bytes = r->body.size();
  }
  state.counters["bytes"] = double(bytes);
  (void)store;
  server.Stop();
}
BENCHMARK(BM_FilesRoute)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_FilesBaseline(benchmark::State& state) {
  bench::TRegisterBenchStore& store = FilesStore();
  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  server.Get("/api/files/1", [&store](const httplib::Request&, httplib::Response& res) {
    std::string out = "[";
    TSqlStatement st(store.items->DB(), "select Data from " + store.items->TableName + " order by ROWID");
    bool first = true;
    while (st.Step()) {
      if (!first) out += ',';
      first = false;
      out += st.ColumnText(0);
    }
    out += ']';
    res.set_content(out, "application/json; charset=UTF-8");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  httplib::Client client("127.0.0.1", port);
  static bool warm = false;
  for (int i = 0; !warm && i < kWarmUpRequests; ++i) client.Get("/api/files/1", {{"Accept-Encoding", "identity"}});
  warm = true;
  size_t bytes = 0;
  for (auto _ : state) {
    auto r = client.Get("/api/files/1", {{"Accept-Encoding", "identity"}});
    if (!r || r->status != 200) state.SkipWithError("a wrong answer");
    bytes = r ? r->body.size() : 0;
  }
  state.counters["bytes"] = double(bytes);
  server.stop();
  listener.join();
}
BENCHMARK(BM_FilesBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
