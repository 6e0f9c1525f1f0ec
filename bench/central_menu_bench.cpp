// The register-file drop-down of the main window's file button for 50
// companies with 50 register files each (2,500 files, companies grouped by
// first letter): the menu model built from the store and mirrored into the
// drop-down, which is then shown offscreen. The baseline, measured in the
// same run, is a drop-down of 2,500 plain actions shown the same way.
// Target: within 2x of the baseline, and under 150 ms.
//   QT_QPA_PLATFORM=offscreen build/bench/central_menu_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMenu>
#include <string>

#include "bench/support/BenchStore.h"
#include "controls/ControlRegistry.h"
#include "controls/UlvekMenuPopup.h"
#include "data/store/Database.h"
#include "data/store/DataSets.h"
#include "shell/CentralMenu.h"
#include "shell/MainForm.h"
#include "views/widgets/StaticActions.h"

using namespace ulvek;

namespace {

constexpr int kCompanies = 50;
constexpr int kFilesPerCompany = 50;

// The static is built by the lambda on the first call and then shared. The globals are given raw
// pointers taken from smart pointers in s, so they still point at the same objects after s is
// returned into the static.
bench::TBenchStore& Store() {
  static bench::TBenchStore store = [] {
    bench::TBenchStore s("10001");
    SetAppState(s.state.get());
    SetAllData(s.all.get());
    SetToolkitContext(s.all.get(), nullptr);
    TUser user;
    user.Active = true;
    user.UserName = "bench";
    user.UserRights = TUserRights{urAdmin};
    s.state->SetActiveUser(user);
    for (LoadData t : {ldCompany, ldFiles, ldTranslator}) {
      s.all->CreateObject(t);
      s.all->GetObject(t)->EnsureTable();
    }
    static const char* names[] = {"Alfa", "Beta", "Chemie", "Delta", "Eko", "Farma", "Gama", "Hutě",
                                  "Iont", "Jod", "Kovo", "Lak", "Mokra", "Nafta", "Ozon", "Plast"};
    TBasicData* companies = s.all->GetObject(ldCompany);
    TBasicData* files = s.all->GetObject(ldFiles);
    for (int c = 0; c < kCompanies; ++c) {
      // Company c gets the id 3892500 + c, and its files repeat it under "no". File ids step by
      // 100 per company, so file 7 of company 3 is 3900307; more than 100 files per company would
      // make ids collide.
      const int64_t id = 3892500 + c;
      // Sixteen names with sixteen different first letters are used in turn, so the first two
      // letters get four companies and the others three. The number keeps names apart, as in "Beta
      // 1" and "Beta 17".
      const nlohmann::ordered_json company{{"n", std::string(names[c % 16]) + " " + std::to_string(c)}, {"p", ""}};
      s.state->Database()->Execute("insert into " + companies->TableName + "(ID,Lang,Data) values(?,?,?)",
                                   {id, std::string("A"), company.dump()});
      for (int f = 0; f < kFilesPerCompany; ++f) {
        const nlohmann::ordered_json file{{"name", "Sklad " + std::to_string(f)}, {"no", id}};
        s.state->Database()->Execute("insert into " + files->TableName + "(ID,Lang,Data) values(?,?,?)",
                                     {int64_t(3900000) + c * 100 + f, std::string("A"), file.dump()});
      }
    }
    return s;
  }();
  return store;
}

// popup() returns at once, unlike exec(), so the events are processed here to get the menu shown,
// and again after close().
void ShowAndClose(QMenu& menu) {
  menu.popup(QPoint(10, 10));
  QApplication::processEvents();
  menu.close();
  QApplication::processEvents();
}

void BM_FileDropDownGrouped(benchmark::State& st) {
  bench::TBenchStore& store = Store();
  TDropDownContext context;
  context.All = store.all.get();
  context.User = store.state->GetActiveUser();
  context.FileClick = [](TMenuItem*) {};
  int items = 0;
  for (auto _ : st) {
    TMenuItem model;
    BuildFileMenu(&model, context);
    QMenu menu;
    TMainForm::MirrorMenu(&model, &menu);
    ShowAndClose(menu);
    items = model.Count();
    // The actions are gathered and taken out of the control registry while the menu still owns
    // them; its destructor deletes them at the end of the iteration. This clean-up is part of the
    // measured time.
    std::vector<const QObject*> entries;
    for (QAction* a : menu.findChildren<QAction*>()) entries.push_back(a);
    AllControls().RemoveControls(entries);
    TStaticActions::ClearMenu(&model);
  }
  st.counters["top_items"] = items;
}
BENCHMARK(BM_FileDropDownGrouped)->Unit(benchmark::kMillisecond);

void BM_PlainActionsBaseline(benchmark::State& st) {
  for (auto _ : st) {
    QMenu menu;
    for (int i = 0; i < kCompanies * kFilesPerCompany; ++i) menu.addAction(QStringLiteral("Sklad %1").arg(i));
    ShowAndClose(menu);
  }
}
BENCHMARK(BM_PlainActionsBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The platform has to be set before QApplication is constructed, since that is when Qt loads its
  // platform plugin. A value already in the environment is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // QApplication has already removed the arguments Qt knows from argc and argv, so the benchmark
  // library parses what is left.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
