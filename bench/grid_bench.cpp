// The grid binding over a register-like result of 100,000 rows and 12
// columns (names with diacritics, codes, dates, JSON lists), each figure
// beside its baseline in the same run:
//   - a sort by a text and by a code column (the binding: keys once per row,
//     a stable sort, the nodes re-ordered, one layout change) against the same
//     keys made and std::stable_sort of 100,000 indexes by them;
//   - a quick-search pass of a three-letter text over cached texts, and a
//     narrowing pass, against QString::indexOf over the same prepared lines;
//   - the first paint (bind, Attach, show, first grab) against a QTableView
//     over a model of 100,000 rows answering constant texts;
//   - ApplyUpdates of 1,000 changed rows (400 adds, 400 updates, 200 deletes).
// Offscreen:
//   build/bench/grid_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QTableView>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/GridBenchWords.h"
#include "data/numbers/FormatSettings.h"
#include "data/text/SearchText.h"
#include "data/text/TextUtils.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"

using namespace ulvek;

namespace {

constexpr int kRows = 100000;
using bench::kCodes;
using bench::kKods;
using bench::kWords;
const std::vector<std::string>& kNames = bench::kRegisterFields;

// Draws from the caller's generator, so a row's content depends on the draws made before it as
// well as on id.
std::vector<std::optional<std::string>> RowCells(std::mt19937& random, int64_t id) {
  return bench::RegisterRowCells(random, id);
}

// The same firstId, rows and seed give the same table, with consecutive ids from firstId. The
// cells lie row after row in the field order of kNames.
std::shared_ptr<TSQLUlvekTableDB> MakeTable(int64_t firstId, int rows, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::optional<std::string>> cells;
  cells.reserve(static_cast<size_t>(rows) * kNames.size());
  for (int r = 0; r < rows; ++r) {
    auto row = RowCells(random, firstId + r);
    cells.insert(cells.end(), row.begin(), row.end());
  }
  std::shared_ptr<TSQLUlvekTableDB> t = TSQLUlvekTableDB::FromCells(kNames, std::move(cells));
  t->IDColumnHide();
  return t;
}

// Made once and shared by the bindings. BM_ApplyUpdates1000 copies it before appending, so the
// others keep seeing 100,000 rows.
const std::shared_ptr<TSQLUlvekTableDB>& Table() {
  static const std::shared_ptr<TSQLUlvekTableDB> table = MakeTable(1, kRows, 11);
  return table;
}

// One type for each of the 12 columns after ID, so the index is the grid's column: 0 is soString
// and 1 is soKod.
const TSortArray kSortTypes{soString, soKod,    soString, soHP,     soDate,   soMFloat,
                            soString, soString, soString, soString, soString, soString};

std::unique_ptr<TVgWrap> MakeBinding(std::shared_ptr<TSQLUlvekTableDB> table) {
  auto wrap = std::make_unique<TVgWrap>(nullptr, std::move(table), ldtable0);
  QStringList captions;
  // Starts at 1 to leave out ID, which MakeTable hid, so captions and kSortTypes line up.
  for (size_t c = 1; c < kNames.size(); ++c) captions << QString::fromStdString(kNames[c]);
  // This call and ScheduleRefresh(true) at the end bracket the set-up of columns, sort types and
  // the text handler.
  wrap->ScheduleRefresh(false);
  wrap->SetColumns(captions);
  wrap->SetSortTypes(kSortTypes);
  // Hands each stored value on unchanged, so the binding's texts involve no formatting by this
  // handler.
  wrap->OnCellText = [](int, const RawUTF8& value, int64_t, int, const RawUTF8&, LoadData) {
    return QString::fromStdString(value);
  };
  wrap->BuildColumns();
  wrap->Attach();
  wrap->ScheduleRefresh(true);
  return wrap;
}

// A binding whose rows have their texts (as after the background fill).
TVgWrap& FilledBinding() {
  // One binding serves the sort and search benchmarks, so row order and search text left by one
  // are met by the next.
  static std::unique_ptr<TVgWrap> wrap = [] {
    auto w = MakeBinding(Table());
    for (int i = 0; i < w->Tree()->RootNodeCount(); ++i) w->InitNodeTexts(i);
    return w;
  }();
  return *wrap;
}

// --- sorting ---------------------------------------------------------------

void SortBinding(benchmark::State& state, int column) {
  TVgWrap& wrap = FilledBinding();
  bool descending = false;
  for (auto _ : state) {
    // Turning the direction each time keeps an iteration from sorting rows that already stand in
    // the requested order.
    descending = !descending;
    wrap.SortColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Does the key making and the sort alone: it orders an array of indexes and leaves the binding's
// nodes where they are.
void SortBaseline(benchmark::State& state, int column) {
  TVgWrap& wrap = FilledBinding();
  const TSortType type = kSortTypes[column];
  TGridSortContext context;
  context.List = ldtable0;
  context.Language = "CZ";
  TGridTree& tree = *wrap.Tree();
  bool descending = false;
  for (auto _ : state) {
    descending = !descending;
    std::vector<TGridSortKey> keys(kRows);
    // Keys are made once per row, before the sort, so the comparisons never go back to the cells.
    for (int i = 0; i < kRows; ++i) keys[i] = GridSortKey(context, tree.Nodes[i].Data, type, column, type == soString);
    std::vector<int> order(kRows);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const int r = CompareGridSortKeys(context, type, keys[a], keys[b]);
      // Descending tests r > 0 instead of reversing the result. Equal keys thus answer false both
      // ways, which std::stable_sort requires and which keeps equal rows in their former order.
      return descending ? r > 0 : r < 0;
    });
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SortTextColumn(benchmark::State& state) { SortBinding(state, 0); }
void BM_SortTextColumnBaseline(benchmark::State& state) { SortBaseline(state, 0); }
void BM_SortCodeColumn(benchmark::State& state) { SortBinding(state, 1); }
void BM_SortCodeColumnBaseline(benchmark::State& state) { SortBaseline(state, 1); }
BENCHMARK(BM_SortTextColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTextColumnBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortCodeColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortCodeColumnBaseline)->Unit(benchmark::kMillisecond);

// --- quick search ----------------------------------------------------------

void Pass(TVgWrap& wrap, const char* text) {
  wrap.SearchText = SearchNormalText(QString::fromUtf8(text));
  wrap.SearchPass(wrap.SearchText, wrap.SearchColumns, false);
}

void BM_SearchPass(benchmark::State& state) {
  TVgWrap& wrap = FilledBinding();
  Pass(wrap, "ace");  // the lines are made once
  for (auto _ : state) {
    wrap.ClearSearchText();  // a full pass each time
    Pass(wrap, "ace");
  }
  state.counters["visible"] = wrap.VisibleCount();
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SearchNarrowing(benchmark::State& state) {
  TVgWrap& wrap = FilledBinding();
  for (auto _ : state) {
    // Clearing and the pass for "ac" are untimed, so the clock covers only the step from "ac" to
    // "ace".
    state.PauseTiming();
    wrap.ClearSearchText();
    Pass(wrap, "ac");
    state.ResumeTiming();
    Pass(wrap, "ace");
  }
  state.counters["visible"] = wrap.VisibleCount();
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SearchPassBaseline(benchmark::State& state) {
  TVgWrap& wrap = FilledBinding();
  std::vector<QString> lines;
  lines.reserve(kRows);
  // The lines are collected before the timing, leaving only the substring search in the loop.
  for (int i = 0; i < kRows; ++i) lines.push_back(wrap.SearchLine(i));
  const QString text = QStringLiteral("ace");
  for (auto _ : state) {
    int found = 0;
    // The comparison adds 1 for each line that contains the text, wherever in the line it stands.
    for (const QString& line : lines) found += line.indexOf(text) >= 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SearchPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNarrowing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPassBaseline)->Unit(benchmark::kMillisecond);

// --- first paint -----------------------------------------------------------

void BM_FirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    // Declared before the view, so the view, which holds only a raw pointer to the binding, is
    // destroyed first.
    auto wrap = MakeBinding(Table());
    TGridView view;
    view.resize(1000, 700);
    view.SetBinding(wrap.get());
    view.SetFixedColumns(1);
    view.show();
    // grab renders the widget at once, so no event loop has to run for the paint to happen.
    QImage image = view.grab().toImage();
    benchmark::DoNotOptimize(image.bits());
  }
}

class TConstantModel : public QAbstractTableModel {
 public:
  // A valid parent has no children: the model is a flat table, and the same test stands in
  // columnCount.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kRows; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 12; }
  QVariant data(const QModelIndex&, int role) const override {
    // Other roles get an empty QVariant, so the view falls back to its default font, colours and
    // alignment.
    return role == Qt::DisplayRole ? QVariant(QStringLiteral("Čisticí směs 12")) : QVariant();
  }
};

void BM_FirstPaintBaseline(benchmark::State& state) {
  for (auto _ : state) {
    // The model precedes the view for the same reason as the binding above: it has to outlive it.
    TConstantModel model;
    QTableView view;
    view.resize(1000, 700);
    view.setModel(&model);
    view.show();
    QImage image = view.grab().toImage();
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstPaintBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- in-place updates ------------------------------------------------------

void BM_ApplyUpdates1000(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A private copy of the shared table, because the 400 new rows are appended to it.
    auto table = std::make_shared<TSQLUlvekTableDB>(*Table());
    // The binding is attached before the rows are appended, so it learns of them through the
    // update records.
    auto wrap = MakeBinding(table);
    // Far above the ids 1 to 100,000 already present; the second round starts at 5,001,000.
    const int64_t first = 5000000 + round * 1000;
    table->AppendRows(*MakeTable(first, 400, 100 + round));  // the caller merged the rows first
    TUpdateRecordArray updates;
    for (int k = 0; k < 400; ++k) updates.push_back({ukAdded, first + k});
    // Updated ids run from 1 to 84,190 and deleted ones from 50 to 79,849, all present in the
    // table. Id 57,393 is in both lists (k = 272 and k = 143), with its deletion after its update.
    for (int k = 0; k < 400; ++k) updates.push_back({ukUpdated, 1 + k * 211});
    for (int k = 0; k < 200; ++k) updates.push_back({ukDeleted, 50 + k * 401});
    ++round;
    state.ResumeTiming();
    std::string step;
    wrap->ApplyUpdates(updates, step);
    benchmark::DoNotOptimize(wrap->RowCount);
  }
}
BENCHMARK(BM_ApplyUpdates1000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication, whose constructor chooses the platform plugin; with "offscreen" no
  // display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Fixed settings instead of the machine's own, in place before the first benchmark builds the
  // shared table and binding.
  SetLocalFormatSettings(EnglishFormatSettings());
  // Takes the benchmark flags out of argv; the benchmarks create widgets, so they run while app
  // exists.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
