// A "requestupdate" cycle delivering 10,000 changed rows, end to end against
// the stand-in server on loopback, and its parts: transport with decoding of
// the answer, decoding alone, and the merge into the local table.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/BenchStore.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "server/StaticThreads.h"
#include "server/UpdateThread.h"
#include "tests/peer/PeerServer.h"

namespace {

using namespace ulvek;
constexpr int kRows = 10000;

nlohmann::ordered_json Doc(int64_t id, int round) {
  return nlohmann::ordered_json{{"n", "Substance " + std::to_string(id)},
                                {"cas", std::to_string(100000 + id) + "-00-" + std::to_string(id % 10)},
                                {"round", round},
                                {"h", {"H225", "H319", "H336"}},
                                {"note", "a line of text as the catalogue holds it"}};
}

std::unique_ptr<peer::TPeerServer> StartedPeer() {
  auto peer = std::make_unique<peer::TPeerServer>();
  peer->Start();
  return peer;
}

// The stand-in server and a store of the customer's own that syncs with it.
struct World {
  World() : peer(StartedPeer()), store("CUST1", nlohmann::ordered_json{{"URL", peer->URL()}}) {
    store.all->CreateObject(ldProducer);
    producer = store.all->GetObject(ldProducer);
    store.all->MarkForUpdate();
    Change();
  }
  // Every row changes on the server (new stamps).
  void Change() {
    ++round;
    peer->PutRows("producer", "ulvek", 1, kRows, [this](int64_t id) { return Doc(id, round); });
  }
  std::unique_ptr<peer::TPeerServer> peer;
  bench::TBenchStore store;
  TBasicData* producer = nullptr;
  int round = 0;
};

World& TheWorld() {
  static World w;
  return w;
}

void SetRate(benchmark::State& s) {
  s.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}

// request, transport, decode and merge of 10,000 changed rows
void BM_RequestUpdateCycle(benchmark::State& s) {
  World& w = TheWorld();
  THTTPUpdateThread t(w.store.all.get(), 60000, -1);
  t.SetClaims(R"({"lic":"CUST1"})");
  for (auto _ : s) {
    s.PauseTiming();
    w.Change();
    s.ResumeTiming();
    if (t.TriggerAndWait(true, 60000) != rsOk) s.SkipWithError("cycle failed");
  }
  SetRate(s);
}
BENCHMARK(BM_RequestUpdateCycle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// the same request and answer without applying it: transport and answer decoding
void BM_TransportAndDecode(benchmark::State& s) {
  World& w = TheWorld();
  THTTPStaticThread t(w.store.all.get(), rkDb, 60000, -1);
  const auto list = nlohmann::ordered_json::array({"ulvek", "producer", 0});
  for (auto _ : s)
    if (t.SendRequest("requestupdate", list) != rsOk) s.SkipWithError("request failed");
  SetRate(s);
}
BENCHMARK(BM_TransportAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// decoding alone: the answer text to status, data and table objects
void BM_DecodeAnswer(benchmark::State& s) {
  World& w = TheWorld();
  THTTPStaticThread t(w.store.all.get(), rkDb, 60000, -1);
  const auto list = nlohmann::ordered_json::array({"ulvek", "producer", 0});
  t.SendRequest("requestupdate", list);
  nlohmann::ordered_json answer = {
      {"status", "Ok"}, {"data", nlohmann::ordered_json::parse(t.GetAnswer())}, {"time", 0}};
  const std::string raw = answer.dump();
  for (auto _ : s) {
    t.ParseAnswer(raw);
    benchmark::DoNotOptimize(ReadTableAnswers(t.AnswerData()));
  }
  SetRate(s);
}
BENCHMARK(BM_DecodeAnswer)->Unit(benchmark::kMillisecond)->MinTime(3);

// merging alone: 10,000 rows into a table that holds them
void BM_Merge(benchmark::State& s) {
  World& w = TheWorld();
  THTTPStaticThread t(w.store.all.get(), rkDb, 60000, -1);
  const auto list = nlohmann::ordered_json::array({"ulvek", "producer", 0});
  t.SendRequest("requestupdate", list);
  const auto tables = ReadTableAnswers(nlohmann::ordered_json::parse(t.GetAnswer()));
  const std::string rows = tables.at(0).Rows.dump();
  int64_t maxDate = 0;
  TUpdateRecordArray updates;
  w.producer->ApplyUpdates(rows, maxDate, updates, w.producer->UpdateRowCount() != 0);
  for (auto _ : s) {
    if (!w.producer->ApplyUpdates(rows, maxDate, updates, true)) s.SkipWithError("merge failed");
  }
  SetRate(s);
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
