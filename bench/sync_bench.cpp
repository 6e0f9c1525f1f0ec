// A "requestupdate" cycle delivering 10,000 changed rows, end to end against
// the stand-in server on loopback, and its parts: transport with decoding of
// the answer, decoding alone, and the merge into the local table.

#include <benchmark/benchmark.h>

#include <memory>

#include "data/settings/State.h"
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

struct World {
  World() {
    peer = std::make_unique<peer::TPeerServer>();
    peer->Start();
    state = std::make_unique<tState>();
    state->SetCustomerId("CUST1");
    state->SetSettings(nlohmann::ordered_json{{"URL", peer->URL()}});
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
    all->CreateObject(ldProducer);
    producer = all->GetObject(ldProducer);
    all->MarkForUpdate();
    Change();
  }
  // Every row changes on the server (new stamps).
  void Change() {
    ++round;
    peer->PutRows("producer", "ulvek", 1, kRows, [this](int64_t id) { return Doc(id, round); });
  }
  int round = 0;
  std::unique_ptr<peer::TPeerServer> peer;
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
  TBasicData* producer = nullptr;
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
  THTTPUpdateThread t(w.all.get(), 60000, -1);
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
  THTTPStaticThread t(w.all.get(), rkDb, 60000, -1);
  const auto list = nlohmann::ordered_json::array({"ulvek", "producer", 0});
  for (auto _ : s)
    if (t.SendRequest("requestupdate", list) != rsOk) s.SkipWithError("request failed");
  SetRate(s);
}
BENCHMARK(BM_TransportAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// decoding alone: the answer text to status, data and table objects
void BM_DecodeAnswer(benchmark::State& s) {
  World& w = TheWorld();
  THTTPStaticThread t(w.all.get(), rkDb, 60000, -1);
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
  THTTPStaticThread t(w.all.get(), rkDb, 60000, -1);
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
