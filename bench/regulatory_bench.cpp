// The regulatory reports' data at register-file sizes: the major-accident
// classification of two register files of 5,000 items against an ACCIDENT
// table of 2,000 rows, and the water-hazard and environmental totals of
// 10,000 items. Baselines in the same run: the same number of ACCIDENT
// look-ups run as bare prepared statements, and a bare json_extract scan of
// the members the totals read. Targets: each within 3 times its baseline.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <atomic>
#include <nlohmann/json.hpp>

#include "bench/support/BenchStore.h"
#include "data/store/QueryResult.h"
#include "modules/reportdata/AccidentReportData.h"
#include "modules/reportdata/EnvironmentReportData.h"

using namespace ulvek;

namespace {

using json = nlohmann::ordered_json;

// Report builders and bare SQLite loops run over one seeded store, which the first benchmark to
// ask for it builds before its timing starts. The accident benchmark also records the arguments of
// its look-ups, and the bare look-up benchmark replays them, so the accident one has to run first
// in the same process. The water-hazard and environmental benchmarks and the bare scan share a
// third table and depend only on the seeding. Reading the rows is part of the timed work of each
// report.
constexpr int kAccItems = 5000, kAccRows = 2000, kEnvItems = 10000;
// Seeding picks from this list with % 10, so it has to keep ten entries.
const char* const kBenchCodes[] = {"H300", "H301", "H225", "H226", "H400", "H411", "H222", "H229", "EUH014", "H290"};

struct TRegulatoryBench {
  bench::TBenchStore Store{"BENCH"};
  TBasicData* Files[2] = {nullptr, nullptr};
  TBasicData* Env = nullptr;
  std::atomic<int64_t> Lookups{0};
  std::vector<std::tuple<std::string, int, int>> LookupArgs;  // the codes, acctyp and accrisk of one run
};

// Only the id and the document vary; language, date and index columns are fixed in the SQL. It
// opens no transaction itself, so the caller should hold one around a bulk load.
void BenchInsert(TRegulatoryBench& b, TBasicData* ds, int64_t id, const json& data) {
  b.Store.state->Database()->Execute(
      "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,'A',?,0,'',0)",
      {id, data.dump()});
}

// The lambda runs once, on the first call, and later calls return the same object. It is never
// deleted, so the store stays open until the process ends.
TRegulatoryBench& Bench() {
  static TRegulatoryBench* bench = [] {
    auto* b = new TRegulatoryBench;
    b->Store.state->SetLanguage("CZ");
    b->Store.MakeCurrent();
    TBasicData* acc = b->Store.Open(ldAccident);
    TBasicData* eccs = b->Store.Open(ldEccs);
    // These tables are only opened; no rows are added to them here.
    for (LoadData t : {ldAccidentCode, ldState, ldClass, ldZPSK, ldTranslator, ldLZV}) b->Store.Open(t);
    // plain tables stand in for the register files: only their rows are read
    b->Files[0] = b->Store.Open(ldMSDS);
    b->Files[1] = b->Store.Open(ldProducer);
    b->Env = b->Store.Open(ldAdr);
    for (TBasicData* ds : {acc, eccs, b->Files[0], b->Files[1], b->Env}) ds->EnsureTable();
    {
      // A single commit covers all 22,400 inserts: 2,000 and 400 look-up rows, then twice 5,000
      // and once 10,000 items.
      TSqlTransaction tx(*b->Store.state->Database());
      for (int r = 0; r < kAccRows; ++r) {
        // Every fourth row is keyed by a number instead of a code: r = 3 gives "103-00-0" with
        // acctyp 1. As accrisk is r % 4, these rows all have accrisk 3 and the code rows 0 to 2.
        const bool named = r % 4 == 3;
        // Only code rows below 10 keep the bare code, such as "H225" for r = 2; r = 12 becomes
        // "H225x12", which equals none of the items' codes. The other rows thus add table size
        // without adding exact matches.
        const std::string v1 = named ? std::to_string(100 + r) + "-00-0" : std::string(kBenchCodes[r % 10]) +
                                                                             (r < 10 ? "" : "x" + std::to_string(r));
        BenchInsert(*b, acc, 1000 + r,
                    {{"v1", v1}, {"v2", v1}, {"acctyp", named ? 1 : 0}, {"acchcode", "C" + std::to_string(r % 9)},
                     {"class", "0"}, {"accrisk", r % 4}, {"l", 5 + r % 50}, {"l2", 50 + r % 500}});
      }
      // s = 1 gives "103-00-0" and s = 400 gives "1699-00-0", the same strings as the first 400 of
      // the 500 numbered ACCIDENT rows. Changing either formula alone breaks that match.
      for (int s = 1; s <= 400; ++s) BenchInsert(*b, eccs, s, {{"t", "Látka"}, {"c", std::to_string(100 + s * 4 - 1) + "-00-0"}});
      for (int f = 0; f < 2; ++f)
        for (int i = 1; i <= kAccItems; ++i) {
          const bool substance = i % 5 == 0;
          // Item 12 gets "H225" and "H301", from its last digit and its tens digit. Item 11 gets
          // "H301" twice, so duplicate codes occur too.
          json h = json::array({kBenchCodes[i % 10], kBenchCodes[(i / 10) % 10]});
          // Both files receive the same ids and contents. The ids in "items" run from 1 to 400,
          // matching the ECCS rows, and the "aou" entries hold one plain number and one range as
          // text.
          BenchInsert(*b, b->Files[f], i,
                      {{"prod_id", std::to_string(i)}, {"nazev_prod", "Položka " + std::to_string(i)},
                       {"aou", json::array({json::array({1, 0, 100 + i % 900, 0}), json::array({2, 0, "10-20", 0})})},
                       {"items", json::array({json::array({1 + i % 400, "100"})})}, {"class", "[]"}, {"h", h},
                       {"substance", substance ? "1" : "0"}, {"jn", i % 2 ? "l" : "kg"}, {"hustota", "0,9"},
                       {"rep_sp", "[]"}, {"adr", ""}, {"baleni", "10"}, {"skupenstvi", 2}, {"zpsk", ""}});
        }
      // The lzv ids stay within 1 to 25 and the first aou ids within 1 to 20, the ranges of the
      // lists that BM_BuildLZVReport passes in. Item 1 names id 2 twice in both members.
      for (int i = 1; i <= kEnvItems; ++i)
        BenchInsert(*b, b->Env, i,
                    {{"nazev_prod", "Položka " + std::to_string(i)},
                     {"h", json::array({kBenchCodes[i % 10], "H300/310"})},
                     {"lzv", json::array({std::to_string(1 + i % 25), std::to_string(1 + i % 7)})},
                     {"aou", json::array({json::array({1 + i % 20, 0, 50 + i % 100, 0}), json::array({2, 0, 5, 0})})},
                     {"jn", i % 2 ? "l" : "kg"}, {"hustota", "0,8-1,2"}});
      tx.Commit();
    }
    return b;
  }();
  return *bench;
}

// The results come back in the order of Files. The caller owns them and must keep them alive while
// the report uses the raw pointers.
std::vector<std::unique_ptr<TSQLUlvekTableDB>> AccidentRows(TRegulatoryBench& b) {
  std::vector<std::unique_ptr<TSQLUlvekTableDB>> rows;
  for (TBasicData* f : b.Files) rows.push_back(f->Select({}, "", 0, AccidentItemFields(), {}));
  return rows;
}

void BM_BuildAccidentReport(benchmark::State& s) {
  TRegulatoryBench& b = Bench();
  TAccidentLookups lookups = LocalAccidentLookups("CZ");
  // The original function is copied out before its slot is replaced; the wrapper calls this copy,
  // as calling through the slot would make it call itself.
  auto local = lookups.Accident;
  lookups.Accident = [&b, local](const TTexts& codes, int acctyp, int accrisk) {
    ++b.Lookups;
    // Only the first code of a look-up is recorded, or an empty text if there is none. Recording
    // stops at 1,000,000 entries, while the counter goes on.
    if (b.LookupArgs.size() < 1000000) b.LookupArgs.emplace_back(codes.empty() ? "" : codes.front(), acctyp, accrisk);
    return local(codes, acctyp, accrisk);
  };
  int64_t occurrences = 0;
  for (auto _ : s) {
    // Both records start afresh in each iteration, so after the loop they describe the last run
    // alone and not the sum of three.
    b.Lookups = 0;
    b.LookupArgs.clear();
    const auto rows = AccidentRows(b);
    TFileItemInfo info;
    PrepareAccidentInfo(info, "CZ");
    QString rejected;
    TRepOut out;
    const auto doc = AccidentReportDocument({{"a", QStringLiteral("A"), rows[0].get()}, {"b", QStringLiteral("B"), rows[1].get()}},
                                            info, lookups, {}, &rejected, &out);
    occurrences = doc ? static_cast<int64_t>((*doc)["Items0"].size() + (*doc)["Items1"].size() +
                                             (*doc)["Items2"].size() + (*doc)["Items3"].size())
                      : 0;
    benchmark::DoNotOptimize(doc);
  }
  s.counters["lookups"] = static_cast<double>(b.Lookups.load());
  s.counters["occurrences"] = static_cast<double>(occurrences);
  s.counters["items"] = 2 * kAccItems;
}

// The same ACCIDENT look-ups as bare prepared statements on the connection.
void BM_BareAccidentLookups(benchmark::State& s) {
  TRegulatoryBench& b = Bench();
  // This also catches a benchmark filter that selects this baseline without the report benchmark.
  if (b.LookupArgs.empty()) {
    s.SkipWithError("run BM_BuildAccidentReport first");
    return;
  }
  TBasicData* acc = b.Store.Open(ldAccident);
  const std::string sql = "select id, json_extract(data,'$.v1'), json_extract(data,'$.v2'), json_extract(data,'$.acctyp'), "
                          "json_extract(data,'$.acchcode'), json_extract(data,'$.class'), json_extract(data,'$.accrisk'), "
                          "json_extract(data,'$.l'), json_extract(data,'$.l2'), json_extract(data,'$.status'), "
                          "json_extract(data,'$.vzplanuti'), json_extract(data,'$.hmotnost') from " +
                          acc->TableName +
                          " where json_extract(data,'$.acctyp')=?1 and json_extract(data,'$.accrisk')=?2 and "
                          "json_extract(data,'$.v1') in (?3)";
  // The lock is held to the end of the function because the loop uses the raw connection handle
  // directly.
  auto lock = b.Store.state->Database()->Lock();
  sqlite3* db = b.Store.state->Database()->Handle();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  int64_t found = 0;
  for (auto _ : s) {
    for (const auto& [code, typ, risk] : b.LookupArgs) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
      // reset comes first. SQLITE_STATIC makes no copy of the text; the strings stay valid because
      // LookupArgs isn't changed during the loop.
      sqlite3_reset(st);
      sqlite3_bind_int(st, 1, typ);
      sqlite3_bind_int(st, 2, risk);
      sqlite3_bind_text(st, 3, code.c_str(), static_cast<int>(code.size()), SQLITE_STATIC);
      while (sqlite3_step(st) == SQLITE_ROW) ++found;
    }
  }
  sqlite3_finalize(st);
  s.counters["lookups"] = static_cast<double>(b.LookupArgs.size());
  benchmark::DoNotOptimize(found);
}

void BM_BuildLZVReport(benchmark::State& s) {
  TRegulatoryBench& b = Bench();
  TWorkplaceNames workplaces;
  // Twenty ids share fifteen names: 1 and 16 are both "Pracoviště 1", so the report also meets
  // different ids with equal names.
  for (int w = 1; w <= 20; ++w) workplaces.emplace_back(w, "Pracoviště " + std::to_string(w % 15));
  std::vector<std::pair<int64_t, RawUTF8>> categories;
  for (int c = 1; c <= 25; ++c) categories.emplace_back(c, "LZV " + std::to_string(c));
  for (auto _ : s) {
    const auto items = b.Env->Select({}, "", 0, {"aou", "lzv", "jn", "hustota"}, {});
    const auto table = LZVReportRows(*items, workplaces, categories, 1, "[]");
    benchmark::DoNotOptimize(table);
  }
  s.counters["items"] = kEnvItems;
}

// The rows as the report reads a register file: summed as they are read.
void BM_BuildEcoReport(benchmark::State& s) {
  TRegulatoryBench& b = Bench();
  for (auto _ : s) {
    const auto totals = EcoReportTotalsOf(
        [&b](const TItemDocumentReader& reader) { return ForEachItemDocument(*b.Env, reader); }, "[]");
    benchmark::DoNotOptimize(totals);
  }
  s.counters["items"] = kEnvItems;
}

// A bare scan reading the same six members of the same rows.
void BM_BareJsonExtractScan(benchmark::State& s) {
  TRegulatoryBench& b = Bench();
  const std::string sql = "select json_extract(data,'$.nazev_prod'), json_extract(data,'$.h'), "
                          "json_extract(data,'$.lzv'), json_extract(data,'$.aou'), json_extract(data,'$.jn'), "
                          "json_extract(data,'$.hustota') from " +
                          b.Env->TableName;
  auto lock = b.Store.state->Database()->Lock();
  sqlite3* db = b.Store.state->Database()->Handle();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  int64_t bytes = 0;
  for (auto _ : s) {
    sqlite3_reset(st);
    // Asking for the byte length of each column makes the scan use every extracted value; the sum
    // itself has no meaning.
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < 6; ++c) bytes += sqlite3_column_bytes(st, c);
  }
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(bytes);
  s.counters["items"] = kEnvItems;
}

// Benchmarks run in the order they are registered, so this line must stay above the bare look-ups,
// which need its recorded arguments.
BENCHMARK(BM_BuildAccidentReport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareAccidentLookups)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildLZVReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildEcoReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareJsonExtractScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
