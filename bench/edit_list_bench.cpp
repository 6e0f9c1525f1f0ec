// The editable list over 100,000 rows, kept between uses:
//   - re-opening a kept list (its quick search and checks left from the last
//     use, cleared as it is shown again) from the form list's request to the
//     painted window, against creating the same list anew in the same run
//     (its rows read from the store, construction, grid set-up, first paint)
//     as the baseline; both made as the program's form factory makes them;
//   - checking 10,000 preselected rows of the 100,000.
// Offscreen:
//   build/bench/edit_list_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/support/ListBenchStore.h"
#include "controls/UlvekEdit.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/store/QueryResult.h"
#include "data/store/VTFormList.h"
#include "platform/SeamOverride.h"
#include "views/GridModel.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/TableViewSeams.h"
#include "bench/support/OffscreenBenchMain.h"

using namespace ulvek;

namespace {

constexpr int kRows = 100000;

std::shared_ptr<TSQLUlvekTableDB> MakeTable() {
  static const char* words[] = {"Aceton", "Ethanol", "Toluen", "Benzen", "Xylen", "Methanol", "Čpavek", "Žíravina"};
  std::mt19937 random(7);
  std::vector<std::optional<std::string>> cells;
  cells.reserve(static_cast<size_t>(kRows) * 4);
  for (int r = 1; r <= kRows; ++r) {
    cells.emplace_back(std::to_string(3880000 + r));
    cells.emplace_back(std::string(words[random() % 8]) + " " + std::to_string(random() % 10000));
    cells.emplace_back(std::to_string(50 + random() % 9000) + "-" + std::to_string(10 + random() % 89) + "-" +
                       std::to_string(random() % 10));
    cells.emplace_back(std::to_string(random() % 1000));
  }
  auto t = TSQLUlvekTableDB::FromCells({"ID", "t", "cas", "pel"}, std::move(cells));
  t->IDColumnHide();
  return t;
}

const std::shared_ptr<TSQLUlvekTableDB>& Table() {
  static const std::shared_ptr<TSQLUlvekTableDB> table = MakeTable();
  return table;
}

// The same rows as the store keeps them, one JSON document each: the lists
// read them from there, as the program's lists do.
void FillList(TSqlDatabase& db, const std::string& table) {
  const TSQLUlvekTableDB& rows = *Table();
  TSqlTransaction tx(db);
  for (int r = 1; r <= rows.RowCount(); ++r) {
    nlohmann::ordered_json d;
    d["t"] = std::string(rows.GetU(r, "t"));
    d["cas"] = std::string(rows.GetU(r, "cas"));
    d["pel"] = std::string(rows.GetU(r, "pel"));
    db.Execute("insert into " + table + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)",
               {rows.GetID(r), std::string("A"), d.dump(), int64_t{r}, std::string(), int64_t{0}});
  }
  tx.Commit();
}

struct TStore : bench::TListBenchStore {
  TStore()
      : TListBenchStore({{"t", "Látka", 240, soString}, {"cas", "CAS", 140, soString}, {"pel", "PEL", 90, soMFloat}}) {
    // made as the program's form factory makes them: the request's mode is
    // the form's mode, which the form list compares before it reuses a form
    SetAllData(all.get());
    List->EnsureTable();
    FillList(*state.Database(), List->TableName);
    Forms = std::make_unique<TVTFormList>(TVTFormMaker([](const TVTFormArgs& a) -> std::unique_ptr<IVTForm> {
      auto form = std::make_unique<TvtEditForm>(nullptr, nullptr, static_cast<uint32_t>(a.Mode), 0, a.Preselected,
                                                a.DataSet);
      form->SetMode(a.Mode);
      return form;
    }));
    Forms->RowLimit = 1;  // every list is kept
    TStaticVTPick::SetFormList(Forms.get());
  }
  ~TStore() { TStaticVTPick::SetFormList(nullptr); }
  std::unique_ptr<TVTFormList> Forms;
};

TStore& Store() {
  static TStore store;
  return store;
}

void Paint(QWidget* w) {
  QImage image = w->grab().toImage();
  benchmark::DoNotOptimize(image.bits());
}

TVTFormArgs Args() {
  TVTFormArgs args;
  args.DataSet = Store().List;
  args.Mode = 0x07;
  return args;
}

// Leaves a list as a user leaves it: a search typed, rows checked, closed.
void Use(TvtEditForm* form) {
  form->show();
  QApplication::processEvents();
  form->edt_search->setText(QStringLiteral("Toluen 1"));
  form->Wrapper()->SearchPass(QStringLiteral("Toluen 1"), form->SearchColumns(), false);
  form->Wrapper()->CheckAll(false, 20, true);
  form->close();
  Store().Forms->CloseForm(form);
}

void BM_CreateList(benchmark::State& state) {
  TStore& store = Store();
  for (auto _ : state) {
    TvtEditForm form(nullptr, nullptr, 0x07, 0, nullptr, store.List);
    form.show();
    Paint(&form);
  }
}

void BM_ShowAgainKeptList(benchmark::State& state) {
  TStore& store = Store();
  auto* form = dynamic_cast<TvtEditForm*>(store.Forms->GetForm(Args()));
  bool cleared = true;
  for (auto _ : state) {
    state.PauseTiming();
    Use(form);
    state.ResumeTiming();
    auto* again = dynamic_cast<TvtEditForm*>(store.Forms->GetForm(Args()));
    again->show();
    Paint(again);
    state.PauseTiming();
    cleared = cleared && again == form && again->edt_search->text().isEmpty() && !again->ResetPending();
    form = again;
    state.ResumeTiming();
  }
  if (!cleared) state.SkipWithError("the kept list was not re-shown cleared");
  store.Forms->CloseAll();
}

void BM_CheckPreselected(benchmark::State& state) {
  TStore& store = Store();
  std::vector<std::optional<std::string>> ids;
  for (int i = 0; i < 10000; ++i) ids.emplace_back(std::to_string(3880000 + 1 + i * 10));
  auto preselected = TSQLUlvekTableDB::FromCells({"ID"}, std::move(ids));
  TvtEditForm form(nullptr, Table(), 0x42, 0, nullptr, store.List);
  int checked = 0;
  for (auto _ : state) {
    state.PauseTiming();
    form.SetPreselected(nullptr);
    state.ResumeTiming();
    form.SetPreselected(preselected.get());
    state.PauseTiming();
    checked = form.Wrapper()->CheckedCount();
    state.ResumeTiming();
  }
  if (checked != 10000) state.SkipWithError("not every preselected row was checked");
}

BENCHMARK(BM_CreateList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShowAgainKeptList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CheckPreselected)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return ulvek::bench::RunOffscreenBenchmarks(argc, argv); }
