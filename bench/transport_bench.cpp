// The consignment-note window's work after every edit, for a note of 200
// lines: the 1.1.3.6 calculation and the mixed-loading check, against a
// baseline measured in the same run that reads the same ldCMR rows and their
// ldAdr and ldAdrPackaging rows with prepared statements in one loop. Beside
// it the page documents of the note with all four outputs (the transport
// records and the counter through the stand-in server on loopback).
//
//   build/bench/transport_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "modules/transport/CMRClass.h"
#include "modules/transport/CMRDocument.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"
#include "tests/peer/PeerServer.h"

namespace {

using namespace ulvek;
using json = nlohmann::ordered_json;
constexpr int kLines = 200;
// Fewer than the lines on purpose of the sharing below: 200 lines over 40 rows means five lines to
// each ADR row.
constexpr int kADRRows = 40;

// The store, state and server services that the measured code reaches through process-wide
// setters, filled with the sample note. The setters receive raw pointers to what the members own,
// so the World has to outlive each use of them.
struct World {
  World() {
    peer = std::make_unique<peer::TPeerServer>();
    // The server must be running before its URL goes into the settings a few lines down.
    peer->Start();
    peer->FillSample();
    state = std::make_unique<tState>();
    state->SetCustomerId("CUST1");
    state->SetLanguage("CZ");
    state->SetSettings(json{{"URL", peer->URL()}});
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
    SetAllData(all.get());
    SetAppState(state.get());
    pool = std::make_unique<TThreadPool>();
    update = std::make_shared<THTTPUpdateThread>(all.get(), 30000, -1);
    update->SetClaims(R"({"lic":"CUST1"})");
    SetServerServices(TServerServices{all.get(), pool.get(), update, nullptr});
    // forty ADR rows, all of them allowed by road, sea and air
    for (int i = 1; i <= kADRRows; ++i) {
      // ADR row i carries the number 1000 + i, and the ldIATA and ldIMDG rows point back to it
      // through "adr". The lines below rely on this numbering.
      Put(ldAdr, i, {{"un", std::to_string(1000 + i)}, {"a_c", "3"}, {"cbz", "3"}, {"t", "LÁTKA"}, {"cmr", 0}});
      Put(ldIATA, i, {{"adr", i}, {"t", "Substance"}, {"pkg", "353"}, {"cmr", 0}});
      Put(ldIMDG, i, {{"adr", i}, {"t", "SUBSTANCE"}, {"cmr", 0}});
    }
    // The ids 10 and 11 are what the lines put in "adrpack"; the two rows differ in "lq".
    Put(ldAdrPackaging, 10, {{"t", "Plechovka"}, {"lq", 0}, {"tank", 0}});
    Put(ldAdrPackaging, 11, {{"t", "Omezené množství"}, {"lq", 1}, {"tank", 0}});
    Put(ldTranslator, 1, {{"n", "cmb_jn"}, {"v", json::array({"kg", "l"})}});
    Put(ldTranslator, 2, {{"n", "cmrvals"}, {"v2", json::array({"v limitu", "nad limit"})}});
    Put(ldTranslator, 3, {{"n", "e54"}, {"t", "Nelze nakládat společně:"}, {"t2", "Zakázáno:"}});
    Put(ldInfo, 1, {{"n", "cmrunerror"}, {"ue", json::array({"0081", "0082"})}, {"ue2", json::array({"0336"})}});
    Put(ldInfo, 2, {{"n", "cmrcbzerror"}, {"1", "1,"}});
    for (int i = 1; i <= kLines; ++i)
      Put(ldCMR, i,
          {{"prod_id", std::to_string(i)},
           {"nazev_prod", "Výrobek " + std::to_string(i)},
           {"podlimit", std::to_string(1 + i % 3)},
           {"mnozstvi", 0.5 + i % 7},
           {"jn", i % 2},
           {"un", std::to_string(1000 + 1 + i % kADRRows)},
           {"ammount", "2"},
           {"baleni", "1"},
           {"hustota", "1.1"},
           {"adrid", std::to_string(1 + i % kADRRows)},
           {"adrpack", i % 10 == 0 ? "11" : "10"},
           {"lq1", i % 5 == 0 ? "5 L" : ""},
           {"cbz", "3"}});
  }
  // Creates the data set on first use and ensures its table before inserting, so the constructor
  // can fill tables in any order. The table name is joined into the SQL because SQLite binds
  // values only, not identifiers.
  void Put(LoadData table, int64_t id, const json& data) {
    if (!all->GetObject(table)) all->CreateObject(table);
    TBasicData* ds = all->GetObject(table);
    ds->EnsureTable();
    state->Database()->Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
        {id, std::string("A"), data.dump()});
  }
  // Members are destroyed in reverse order, so the peer and the state outlast the store that was
  // built on them.
  std::unique_ptr<peer::TPeerServer> peer;
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
  std::unique_ptr<TThreadPool> pool;
  std::shared_ptr<THTTPUpdateThread> update;
};

// Built by whichever benchmark runs first, ahead of its timed loop, and then shared by the others.
World& TheWorld() {
  static World w;
  return w;
}

// The baseline: every line with its ADR and packaging row, prepared once.
void BM_ReadLinesWithTheirRows(benchmark::State& s) {
  World& w = TheWorld();
  TSqlDatabase& db = *w.state->Database();
  const std::string cmr = w.all->GetObject(ldCMR)->TableName;
  const std::string adr = w.all->GetObject(ldAdr)->TableName;
  const std::string pack = w.all->GetObject(ldAdrPackaging)->TableName;
  for (auto _ : s) {
    // Held for one whole pass and released before the next, so taking the lock is part of the
    // measured time.
    auto lock = db.Lock();
    // Prepared once in each pass and reused for all lines. Column 1 is the ADR id and column 2 the
    // packaging id, the two keys looked up below.
    TSqlStatement lines(db,
                        "select ID, JsonGet(data,'adrid'), JsonGet(data,'adrpack'), JsonGet(data,'mnozstvi'), "
                        "JsonGet(data,'podlimit'), JsonGet(data,'jn'), JsonGet(data,'baleni') from " +
                            cmr);
    TSqlStatement adrRow(
        db, "select JsonGet(data,'un'), JsonGet(data,'cmr'), JsonGet(data,'cbz') from " + adr + " where ID=?");
    TSqlStatement packRow(db, "select JsonGet(data,'lq'), JsonGet(data,'tank') from " + pack + " where ID=?");
    int64_t found = 0;
    while (lines.Step()) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
      // reset comes first.
      adrRow.Reset();
      // std::stoll throws on an empty text, so a missing id becomes 0, which matches none of the
      // sample rows and adds nothing.
      adrRow.Bind(1,
                  TSqlValue(lines.ColumnText(1).empty() ? int64_t(0) : std::stoll(std::string(lines.ColumnText(1)))));
      while (adrRow.Step()) found += adrRow.ColumnText(0).size();
      packRow.Reset();
      packRow.Bind(1,
                   TSqlValue(lines.ColumnText(2).empty() ? int64_t(0) : std::stoll(std::string(lines.ColumnText(2)))));
      while (packRow.Step()) found += packRow.ColumnInt64(0);
    }
    benchmark::DoNotOptimize(found);
  }
  s.SetItemsProcessed(s.iterations() * kLines);
}
BENCHMARK(BM_ReadLinesWithTheirRows)->Unit(benchmark::kMillisecond);

// What the window runs after every edit.
void BM_ComputeUnderLimitAndCheck(benchmark::State& s) {
  // Called for its side effect: the calculation takes no store argument and depends on the globals
  // the World sets.
  TheWorld();
  for (auto _ : s) {
    // Fresh records in each pass keep results from piling up and make every pass read its rows
    // again.
    TUlimitRecord r;
    TItemInfoRecords components;
    TTransportRows transport;  // one recalculation: each ADR and packaging row read once
    TCMRClass::ComputeUnderLimit(components, nullptr, r, transport);
    RawUTF8 message;
    const bool loadable = TCMRClass::CheckMixedLoading(message, nullptr, transport);
    benchmark::DoNotOptimize(loadable);
    // A short result would look like a fast one, so it is reported as an error.
    if (r.Rows.size() != kLines) s.SkipWithError("lines missing");
  }
  s.SetItemsProcessed(s.iterations() * kLines);
}
BENCHMARK(BM_ComputeUnderLimitAndCheck)->Unit(benchmark::kMillisecond);

// The page documents with all four outputs.
void BM_BuildCMRDocument(benchmark::State& s) {
  TheWorld();
  TUlimitRecord r;
  TItemInfoRecords components;
  // Calculated once outside the timing, so the loop measures only the building of the pages. It
  // must come before NoteStatus, which derives the header's status from r.
  TCMRClass::ComputeUnderLimit(components, nullptr, r);
  TCMRDataRecord h;
  h.Language = "CZ";
  // A fixed date, so that the header does not change with the day of the run.
  h.Date = QDate(2026, 12, 15);
  h.Status = TCMRClass::NoteStatus(r);
  h.WantADR = h.WantIATA = h.WantIMDG = h.WantDocument = true;
  QObject form;
  for (auto _ : s) {
    const auto pages = BuildCMRDocument(&form, h, components, r);
    if (pages.empty()) s.SkipWithError("no pages");
    benchmark::DoNotOptimize(pages.data());
  }
  s.SetItemsProcessed(s.iterations() * kLines);
}
BENCHMARK(BM_BuildCMRDocument)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Created before the benchmarks run, so the application object exists when the first of them
  // builds the World.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
