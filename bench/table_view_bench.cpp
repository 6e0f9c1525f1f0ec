// The table-view window over a 100,000-row list of the data store with
// register-like columns (product name, CAS numbers, a concentration list, a
// date, statement codes), each figure beside the grid binding doing the same
// on a bare view in the same run:
//   - the first paint: from the window's construction (texts, layout, the
//     rows read from the store, the grid set-up) to its first painted frame,
//     against the same rows read the same way (vtInitData, the id column
//     hidden) into a binding and a grid view made, bound, shown and grabbed;
//     both sides are torn down inside the loop as well; a second pair gives
//     both sides rows read once before, so that the window's own work shows;
//   - a header click sorting by the name and by the statement-code column,
//     until the grid has painted the sorted rows, against the binding's sort
//     and a repaint of the bare view;
//   - a quick search of one word from the text reaching the binding (the
//     typing delay over) to the filtered rows painted, against the binding's
//     search pass and a repaint of the bare view.
// Offscreen:
//   build/bench/table_view_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/GridBenchWords.h"
#include "bench/support/ListBenchStore.h"
#include "controls/UlvekEdit.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/SearchText.h"
#include "platform/SeamOverride.h"
#include "views/GridModel.h"
#include "views/ListTextServices.h"
#include "views/widgets/GridView.h"
#include "views/widgets/TableViewForm.h"
#include "views/widgets/TableViewSeams.h"

using namespace ulvek;

namespace {

constexpr int kRows = 100000;
const TSortArray kSortTypes{soString, soString, soString, soDate, soHP};

// The list's rows as the store keeps them: one JSON document each.
void FillList(TSqlDatabase& db, const std::string& table) {
  std::mt19937 random(17);
  TSqlTransaction tx(db);
  for (int r = 1; r <= kRows; ++r) {
    char date[16];
    nlohmann::ordered_json d;
    d["n"] = std::string(bench::kWords[random() % 20]) + " " + bench::kWords[random() % 20] + " " +
             std::to_string(random() % 1000);
    d["cas"] = {std::to_string(50 + random() % 9000) + "-" + std::to_string(10 + random() % 89) + "-" +
                    std::to_string(random() % 10),
                std::to_string(64 + random() % 100) + "-17-5"};
    d["conc"] = {std::to_string(random() % 100),
                 std::to_string(random() % 30) + "-" + std::to_string(30 + random() % 70)};
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1995 + static_cast<int>(random() % 30),
                  1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
    d["datum"] = date;
    d["h"] = {bench::kCodes[random() % 9], bench::kCodes[random() % 9]};
    db.Execute("insert into " + table + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)",
               {int64_t{r}, std::string("A"), d.dump(), int64_t{r}, std::string(), int64_t{r}});
  }
  tx.Commit();
}

// The data store of the window: a list with the five columns.
struct TStore : bench::TListBenchStore {
  TStore()
      : TListBenchStore({{"n", "Název", 240, kSortTypes[0]},
                         {"cas", "CAS", 140, kSortTypes[1]},
                         {"conc", "Koncentrace", 120, kSortTypes[2]},
                         {"datum", "Datum", 90, kSortTypes[3]},
                         {"h", "H-věty", 140, kSortTypes[4]}}) {
    List->EnsureTable();
    FillList(*state.Database(), List->TableName);
    SetAllData(all.get());
  }
};

TStore& Store() {
  static TStore store;
  return store;
}

// The rows read as the window reads them when it is given none.
std::shared_ptr<TSQLUlvekTableDB> ReadRows() {
  std::shared_ptr<TSQLUlvekTableDB> rows = TStaticVTActionData::vtInitData(nullptr, ldPelNpk, 0);
  rows->IDColumnHide();
  return rows;
}

// The bare binding over the rows (read now when none are given).
std::unique_ptr<TVgWrap> BareBinding(std::shared_ptr<TSQLUlvekTableDB> rows = nullptr) {
  auto wrap = std::make_unique<TVgWrap>(nullptr, rows ? std::move(rows) : ReadRows(), ldPelNpk);
  wrap->SetColumns({"Název", "CAS", "Koncentrace", "Datum", "H-věty"});
  wrap->SetSortTypes(kSortTypes);
  wrap->OnCellText = [](int, const RawUTF8& value, int64_t id, int column, const RawUTF8& field, LoadData ld) {
    return TStaticVTAction::GetValueText(value, ld, field, column, id);
  };
  wrap->BuildColumns();
  wrap->Attach();
  wrap->ScheduleRefresh(true);
  return wrap;
}

void Paint(QWidget* w) {
  QImage image = w->grab().toImage();
  benchmark::DoNotOptimize(image.bits());
}

void ClickHeader(QHeaderView* header, int column) {
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  const QPointF global = header->viewport()->mapToGlobal(QPointF(at));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, {});
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, {}, {});
  QApplication::sendEvent(header->viewport(), &press);
  QApplication::sendEvent(header->viewport(), &release);
}

// --- first paint -----------------------------------------------------------

void BM_FirstPaintWindow(benchmark::State& state) {
  TStore& store = Store();
  for (auto _ : state) {
    TvtForm form(nullptr, nullptr, 0, store.List);
    form.show();
    Paint(&form);
  }
}

void BM_FirstPaintBareBinding(benchmark::State& state) {
  for (auto _ : state) {
    auto wrap = BareBinding();
    TGridView view;
    view.resize(860, 470);
    view.SetBinding(wrap.get());
    view.show();
    Paint(&view);
  }
}
// The window's own work alone: both sides given rows read once before.
void BM_FirstPaintWindowGivenRows(benchmark::State& state) {
  TStore& store = Store();
  static const std::shared_ptr<TSQLUlvekTableDB> rows = ReadRows();
  for (auto _ : state) {
    TvtForm form(nullptr, rows, 0, store.List);
    form.show();
    Paint(&form);
  }
}

void BM_FirstPaintBareBindingGivenRows(benchmark::State& state) {
  Store();
  static const std::shared_ptr<TSQLUlvekTableDB> rows = ReadRows();
  for (auto _ : state) {
    auto wrap = BareBinding(rows);
    TGridView view;
    view.resize(860, 470);
    view.SetBinding(wrap.get());
    view.show();
    Paint(&view);
  }
}
BENCHMARK(BM_FirstPaintWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstPaintBareBinding)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstPaintWindowGivenRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstPaintBareBindingGivenRows)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- header-click sorts ----------------------------------------------------

TvtForm& Window() {
  static std::unique_ptr<TvtForm> form = [] {
    auto f = std::make_unique<TvtForm>(nullptr, nullptr, 0, Store().List);
    f->show();
    Paint(f.get());
    return f;
  }();
  return *form;
}

struct TBare {
  std::unique_ptr<TVgWrap> Wrap = BareBinding();
  TGridView View;
  TBare() {
    View.resize(860, 470);
    View.SetBinding(Wrap.get());
    View.show();
    Paint(&View);
  }
};
TBare& Bare() {
  static TBare bare;
  return bare;
}

void SortWindow(benchmark::State& state, int column) {
  TvtForm& form = Window();
  for (auto _ : state) {
    ClickHeader(form.vt->horizontalHeader(), column);
    Paint(form.vt->viewport());
  }
}

void SortBare(benchmark::State& state, int column) {
  TBare& bare = Bare();
  bool descending = false;
  for (auto _ : state) {
    descending = !descending;
    bare.Wrap->SortColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    Paint(bare.View.viewport());
  }
}

void BM_HeaderSortName(benchmark::State& state) { SortWindow(state, 0); }
void BM_HeaderSortNameBareBinding(benchmark::State& state) { SortBare(state, 0); }
void BM_HeaderSortStatements(benchmark::State& state) { SortWindow(state, 4); }
void BM_HeaderSortStatementsBareBinding(benchmark::State& state) { SortBare(state, 4); }
BENCHMARK(BM_HeaderSortName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderSortNameBareBinding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderSortStatements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderSortStatementsBareBinding)->Unit(benchmark::kMillisecond);

// --- quick search ----------------------------------------------------------

const char* const kSearchWords[] = {"aceton", "toluen"};

void BM_QuickSearchWord(benchmark::State& state) {
  TvtForm& form = Window();
  TVgWrap& wrap = *form.Wrapper();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // typed: the text reaches the binding, whose delay is over at once
    form.edt_search->setText(QString::fromLatin1(kSearchWords[round++ % 2]));
    wrap.SearchTimer.stop();
    state.ResumeTiming();
    wrap.SearchPass(wrap.SearchText, wrap.SearchColumns, wrap.WholeWords);
    Paint(form.vt->viewport());
  }
}

void BM_QuickSearchWordBareBinding(benchmark::State& state) {
  TBare& bare = Bare();
  int round = 0;
  for (auto _ : state) {
    const QString text = SearchNormalText(QString::fromLatin1(kSearchWords[round++ % 2]));
    bare.Wrap->SearchText = text;
    bare.Wrap->SearchPass(text, bare.Wrap->SearchColumns, false);
    Paint(bare.View.viewport());
  }
}
BENCHMARK(BM_QuickSearchWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearchWordBareBinding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetLocalFormatSettings(EnglishFormatSettings());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
