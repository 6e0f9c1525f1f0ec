// Turning a register table's grid of 10,000 visible rows (eight columns, three
// of them summed: quantities with units, packages and workplace amounts) into
// the report table with its total rows, by unit (mode 0) and all in
// kilograms (mode 1). "Cold": the rows' shown texts are filled on the way, as
// on the first report of a grid; "warm": they are there already.

#include <benchmark/benchmark.h>

#include <memory>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "data/store/GridTree.h"
#include "platform/SeamOverride.h"
#include "views/ViewExtraction.h"

using namespace ulvek;

namespace {

// Times BuildViewReportTable over a grid tree that a Fixture fills with generated rows. The
// Fixture first makes the store and publishes it through SetAllData, then inserts the translator
// and file rows, describes the view's columns and loads the result into the tree. Extract builds
// its Fixture outside the timed loop, calls the builder once untimed, and then either clears the
// shown texts before each timed call or leaves them.
constexpr int kRows = 10000;

// The report switches off: no pictogram images.
struct TSymbolsOff final : IReportSymbolSwitches {
  bool GHSSymbol() override { return false; }
  bool ADRSymbol() override { return false; }
};

struct Fixture {
  TSeamOverride<IReportSymbolSwitches> symbols{std::make_shared<TSymbolsOff>()};
  Fixture() {
    state = std::make_unique<tState>();
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
    SetAllData(all.get());
    all->CreateObject(ldTranslator);
    TBasicData* translator = all->GetObject(ldTranslator);
    translator->EnsureTable();
    state->Database()->Execute("insert into " + translator->TableName + "(ID,Lang,Data) values(1,'CZ',?)",
                               {std::string(R"({"n":"cmb_total","t2":"Celkem"})")});
    all->CreateObject(ldFiles);
    TBasicData* files = all->GetObject(ldFiles);
    files->EnsureTable();
    state->Database()->Execute("insert into " + files->TableName + "(ID,Lang,Data) values(1,'A',?)",
                               {std::string(R"({"name":"Store","filename":"store","no":1})")});
    all->CreateObject(ldtable0, 1);
    auto* table = dynamic_cast<TVisualData*>(all->GetObject(ldtable0));
    const std::vector<std::string> keys{"nazev", "kod", "voc", "jn", "hustota", "baleni", "rsp", "pozn"};
    for (const auto& k : keys) {
      TColViewItem item;
      item.Key = k;
      item.Caption = k;
      item.Sum = k == "voc" || k == "baleni" || k == "rsp";
      table->ViewColumns.push_back(item);
    }
    static const char* units[] = {"kg", "l", "g", "ml", "t"};
    std::vector<std::string> names{"ID"};
    names.insert(names.end(), keys.begin(), keys.end());
    std::vector<std::optional<std::string>> cells;
    // Nine cells a row, in the order of names: ID, then the eight keys. Row 12 gives "Item 12",
    // "K-12", voc "12.2", jn "g", an empty hustota (12 % 3 is 0), baleni "[13]" and "5" as the
    // second value of rsp's first entry. A cell added or dropped here would shift the ones after
    // it.
    for (int i = 1; i <= kRows; ++i) {
      cells.emplace_back(std::to_string(i));
      cells.emplace_back("Item " + std::to_string(i));
      cells.emplace_back("K-" + std::to_string(i % 977));
      cells.emplace_back(std::to_string(i % 50) + "." + std::to_string(i % 10));
      cells.emplace_back(units[i % 5]);
      cells.emplace_back(i % 3 ? "1.1-1.3" : "");
      cells.emplace_back("[" + std::to_string(1 + i % 20) + "]");
      cells.emplace_back("[[\"12\",\"" + std::to_string(i % 7) + "\",\"1\",\"0\"],[\"15\",\"2.5\",\"0\",\"1\"]]");
      cells.emplace_back("A note on row " + std::to_string(i));
    }
    auto result = std::shared_ptr<TSQLUlvekTableDB>(TSQLUlvekTableDB::FromCells(names, std::move(cells)).release());
    // ID is hidden before the grid columns are made: their Index counts from nazev as 0, in step
    // with keys and not with names.
    result->IDColumnHide();
    for (size_t i = 0; i < keys.size(); ++i) {
      TGridColumn c;
      c.Index = static_cast<int>(i);
      c.Position = static_cast<int>(i);
      c.Caption = QString::fromStdString(keys[i]).toUpper();
      c.Visible = keys[i] != "jn" && keys[i] != "hustota";
      tree.Columns.push_back(c);
    }
    tree.LoadResult(result);
  }
  // Runs before the members are destroyed, so the global pointer is cleared while the store it
  // points to still exists.
  ~Fixture() { SetAllData(nullptr); }
  void ClearShown() {
    for (auto& n : tree.Nodes) n.Data.Show.clear();
  }

  // Destroyed in reverse order: tree, all, then state. TAllData was given a raw pointer to state,
  // so state must be declared before it.
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
  TGridTree tree;
};

void Extract(benchmark::State& st, bool cold, const char* options) {
  Fixture f;
  std::vector<std::unique_ptr<TSQLUlvekTableDB>> tables;
  // This untimed call fills the shown texts, so the warm case has them from its first timed
  // iteration.
  BuildViewReportTable(f.tree, TTextContext{}, ldtable0, true, {}, options, tables);
  for (auto _ : st) {
    if (cold) {
      st.PauseTiming();
      f.ClearShown();
      st.ResumeTiming();
    }
    BuildViewReportTable(f.tree, TTextContext{}, ldtable0, true, {}, options, tables);
    benchmark::DoNotOptimize(tables);
  }
  // The same vector goes into each call, so a size of exactly two also shows that repeated calls
  // don't pile up tables. The first must hold one row per grid row, the second at least one.
  if (tables.size() != 2 || tables[0]->RowCount() != kRows || tables[1]->RowCount() == 0)
    st.SkipWithError("unexpected report table");
  st.SetItemsProcessed(st.iterations() * kRows);
}

void BM_ExtractByUnitCold(benchmark::State& st) { Extract(st, true, ""); }
void BM_ExtractByUnitWarm(benchmark::State& st) { Extract(st, false, ""); }
void BM_ExtractKilogramsCold(benchmark::State& st) { Extract(st, true, R"({"RoundIndex":1,"Round":3})"); }

}  // namespace

BENCHMARK(BM_ExtractByUnitCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractByUnitWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractKilogramsCold)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
