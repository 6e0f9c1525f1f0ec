// The data builders of the amounts and comparison reports at register-file
// sizes: the amounts of substances over 10,000 items of five components
// each, and two register files of 10,000 items side by side by their summed
// annual amounts. Baseline in the same run: a bare SQLite scan reading the
// same JSON members of the same rows with json_extract. Target: each
// builder within 4 times its scan.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/store/QueryResult.h"
#include "modules/reportdata/AmountReportData.h"
#include "modules/reportdata/CompareReportData.h"

using namespace ulvek;

namespace {

// Times the building of the amounts and comparison reports beside plain SQLite scans of the same
// rows. Bench() fills one shared store on first use: a substance table and three tables of
// generated items, one for the amounts and two to compare. The benchmarks call it ahead of their
// timed loops, which keeps the fill out of the measurements. The baselines read through
// ScanMembers; the builders select the same members and hand the rows to the report functions.
// Scan and builder share one field list per report, and the ratio between them only means
// something while they do.
constexpr int kItems = 10000, kComponents = 5, kSubstances = 200;
const TTexts kAmountFields = {"prod_id", "nazev_prod", "stav_pouzivani", "aou", "items", "jn", "hustota"};
const TTexts kCompareFields = {"prod_id", "nazev_prod", "aou"};

struct TBuildersBench {
  tState State;
  std::unique_ptr<TAllData> All;
  TBasicData* Items = nullptr;   // the amounts' items
  TBasicData* First = nullptr;   // the compared files
  TBasicData* Second = nullptr;
};

void PutRows(TBuildersBench& b, TBasicData* ds, int seed) {
  ds->EnsureTable();
  // One transaction around the whole fill; without it SQLite would commit each of the 10,000
  // inserts on its own.
  TSqlTransaction tx(*b.State.Database());
  for (int i = 1; i <= kItems; ++i) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    // Component numbers stay within 1 to kSubstances, the IDs that Bench() gives the substances:
    // item 1 gets 8, 21, 34, 47 and 60. The steps of 13 span 52 at most, less than 200, so an item
    // never names the same substance twice.
    for (int c = 0; c < kComponents; ++c)
      items.push_back({1 + (i * 7 + c * 13) % kSubstances, std::to_string(c * 5) + "-" + std::to_string(c * 5 + 10), 0});
    nlohmann::ordered_json aou = nlohmann::ordered_json::array();
    aou.push_back({1, (i + seed) % 50 + 0.5, 10, 0});
    aou.push_back({2, i % 7, 5, 1});
    // With seed 0 prod_id is i itself; with seed 1 it is 2i modulo 10,003, so item 5,001 gets
    // 10002 and item 5,002 gets 1. As 10,003 is odd, the ids stay distinct within a file. The two
    // files share 9,999 ids: 9999 occurs only with seed 0 and 10002 only with seed 1.
    const nlohmann::ordered_json data = {{"prod_id", std::to_string(i * (seed + 1) % (kItems + 3))},
                                         {"nazev_prod", "Položka " + std::to_string(i)},
                                         {"stav_pouzivani", i % 3},
                                         {"aou", aou},
                                         {"items", items},
                                         {"jn", i % 2 ? "l" : "kg"},
                                         {"hustota", "0,8-1,2"}};
    // SQL cannot bind a table name, so it is joined into the text; the ID and the document are
    // bound and need no quoting.
    b.State.Database()->Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,'A',?,0,'',0)",
        {int64_t(i), data.dump()});
  }
  tx.Commit();
}

// The static's initialiser runs once, and the object is never deleted, so the pointers handed to
// SetAllData and SetAppState stay valid until the process ends.
TBuildersBench& Bench() {
  static TBuildersBench* bench = [] {
    auto* b = new TBuildersBench;
    b->State.SetCustomerId("BENCH");
    b->State.SetLanguage("CZ");
    b->All = std::make_unique<TAllData>(nullptr, &b->State);
    b->All->CreateTables = true;
    SetAllData(b->All.get());
    SetAppState(&b->State);
    for (LoadData t : {ldEccs, ldMSDS, ldProducer, ldAdr}) b->All->CreateObject(t);
    TBasicData* eccs = b->All->GetObject(ldEccs);
    eccs->EnsureTable();
    for (int s = 1; s <= kSubstances; ++s) {
      const nlohmann::ordered_json d = {{"t", "Látka " + std::to_string(s)},
                                        {"c", std::to_string(100 + s) + "-00-" + std::to_string(s % 10)},
                                        {"e", "200-" + std::to_string(100 + s) + "-0"}};
      b->State.Database()->Execute(
          "insert into " + eccs->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,'CZ',?,0,'',0)",
          {int64_t(s), d.dump()});
    }
    b->Items = b->All->GetObject(ldMSDS);
    b->First = b->All->GetObject(ldProducer);
    b->Second = b->All->GetObject(ldAdr);
    PutRows(*b, b->Items, 0);
    PutRows(*b, b->First, 0);
    PutRows(*b, b->Second, 1);
    return b;
  }();
  return *bench;
}

// The baseline: every member read with json_extract, each text touched.
size_t ScanMembers(TBasicData* ds, const TTexts& fields) {
  std::string sql = "select ID";
  for (const RawUTF8& f : fields) sql += ",json_extract(Data,'$." + f + "')";
  sql += " from " + ds->TableName;
  TSqlStatement st(*Bench().State.Database(), sql);
  size_t bytes = 0;
  // Column 0 is the ID and is passed over. The summed sizes give the caller a result to pass to
  // DoNotOptimize, so the reads cannot be dropped.
  while (st.Step())
    for (int c = 1; c < st.ColumnCount(); ++c) bytes += st.ColumnText(c).size();
  return bytes;
}

void BM_AmountScanBaseline(benchmark::State& state) {
  TBuildersBench& b = Bench();
  for (auto _ : state) benchmark::DoNotOptimize(ScanMembers(b.Items, kAmountFields));
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_BuildAmountTable(benchmark::State& state) {
  TBuildersBench& b = Bench();
  for (auto _ : state) {
    auto rows = b.Items->Select({}, "", 0, kAmountFields, {});
    auto result = AmountRowsTable(*rows, "", "", "", "CZ", nullptr, 0);
    benchmark::DoNotOptimize(result->RowCount());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_CompareScanBaseline(benchmark::State& state) {
  TBuildersBench& b = Bench();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ScanMembers(b.First, kCompareFields));
    benchmark::DoNotOptimize(ScanMembers(b.Second, kCompareFields));
  }
  state.SetItemsProcessed(state.iterations() * kItems * 2);
}

void BM_BuildCompareTable(benchmark::State& state) {
  TBuildersBench& b = Bench();
  for (auto _ : state) {
    // Declared inside the loop so that each iteration collects into empty records; kept outside,
    // it would carry the previous iteration's rows along.
    TCompareRecords records;
    size_t index = 0;
    for (TBasicData* file : {b.First, b.Second}) {
      auto rows = file->Select({}, "order by prod_id", qfOrderBy, kCompareFields, {});
      // The index gives the file's place, 0 for First and 1 for Second; the 2 is the number of
      // files and has to match the one given to CompareRecordsTable.
      CollectCompareRows(records, index++, 2, *rows, "aou");
    }
    auto result = CompareRecordsTable(records, 2, "rsp", "CZ", nullptr, true);
    benchmark::DoNotOptimize(result->RowCount());
  }
  state.SetItemsProcessed(state.iterations() * kItems * 2);
}

BENCHMARK(BM_AmountScanBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAmountTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareScanBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildCompareTable)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Bench() builds its store only when the first benchmark runs, so Qt's application object exists
  // before any of it.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
