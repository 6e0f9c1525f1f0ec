// The substance editor's dossier pages, offscreen: a dossier answer of 300
// studies with every DNEL and PNEC value taken from the answer text to the
// filled study tabs and the four grids on screen (the studies of the first
// kind, the results of its first study, the DNEL and PNEC tables, each bound
// to a grid view), beside ParseDossierJSON of the same answer alone (the
// baseline, in the same run); and the overview page of that substance.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <array>
#include <memory>
#include <nlohmann/json.hpp>

#include "bench/support/DossierBenchStudies.h"
#include "bench/support/OffscreenBenchMain.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/ClassShorter.h"
#include "data/numbers/NumberUtils.h"
#include "hazard/DossierGrids.h"
#include "hazard/SubstancePages.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

constexpr int kStudies = 300;
constexpr int kClasses = 30;

std::string HCode(int c) { return "H" + std::to_string(200 + c * 3); }

struct Fixture {
  Fixture() {
    state = std::make_unique<tState>();
    state->SetLanguage("CZ");
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
    SetAllData(all.get());
    SetLocalFormatSettings(CzechFormatSettings());
    TStaticClassIndex::ClearClassOrder();
    for (int c = 1; c <= kClasses; ++c) {
      bench::PutDossierBenchRow(*state, *all, ldClass, c, {{"cl", "Class " + std::to_string(c)}, {"t", "Class"}}, "CZ");
      bench::PutDossierBenchRow(*state, *all, ldHGHS, c, {{"h", HCode(c)}, {"class", c}, {"ghstyp", "GHS0" + std::to_string(1 + c % 9)}});
    }
    for (LoadData t : {ldTranslator, ldTableInfo, ldDossierTranslate, ldECCSInfo, ldDossierNote, ldState}) all->CreateObject(t);
    json texts = json::array();
    for (int k = 0; k < 24; ++k) texts.push_back("text " + std::to_string(k));
    bench::PutDossierBenchRow(*state, *all, ldTranslator, 1, {{"n", "eccsinfotxt"}, {"v", texts}}, "CZ");
    bench::PutDossierBenchRow(*state, *all, ldTranslator, 2, {{"n", "dnelinfotxt"}, {"v", texts}, {"v2", texts}}, "CZ");
    bench::PutDossierBenchRow(*state, *all, ldTranslator, 3, {{"n", "pnecinfotxt"}, {"v", texts}, {"v2", texts}}, "CZ");
    bench::PutDossierBenchRow(*state, *all, ldDossierNote, 1, {{"mark", "Note 1"}, {"t", "A note"}});
    json classes = json::array(), codes = json::array(), limits = json::array(), mfactors = json::array();
    for (int c = 1; c <= kClasses; ++c) {
      classes.push_back(c);
      codes.push_back(HCode(c));
      if (c % 7 == 0) mfactors.push_back({std::to_string(c), "10"});
      if (c % 9 == 0) limits.push_back({std::to_string(c), "5", "100"});
    }
    json dossier = bench::BenchDossierDocument(1, classes, codes, mfactors, limits, json::array({"1", "B"}));
    json studies = json::array();
    for (int s = 0; s < kStudies; ++s)
      studies.push_back(bench::BenchDossierStudy(s, "Study " + std::to_string(s),
                                                 "https://example.org/s/" + std::to_string(s),
                                                 "The applicant's conclusion of study " + std::to_string(s),
                                                 "inhalation: vapour"));
    json answer = {{"eccsid", 1}, {"id", 1}, {"url", "https://example.org/d/1"}, {"Dossier", "[" + dossier.dump() + "]"},
                   {"Study", studies.dump()}};
    Answer = answer.dump();
    box = std::make_unique<QWidget>();
    box->resize(860, 700);
    for (auto& v : views) {
      v = std::make_unique<TGridView>(box.get());
      v->resize(840, 300);
    }
  }
  ~Fixture() {
    for (auto& v : views) v->SetBinding(nullptr);
    TStaticClassIndex::ClearClassOrder();
    SetAllData(nullptr);
  }
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
  std::unique_ptr<QWidget> box;
  // the study grid, the detail grid (and the study grid again for DNEL and PNEC)
  std::array<std::unique_ptr<TGridView>, 2> views;
  std::array<std::unique_ptr<TVgWrap>, 2> wraps;
  std::string Answer;
};

// Never destroyed: its widgets would outlive the application at exit.
Fixture& Shared() {
  static Fixture* f = new Fixture;
  return *f;
}

// The answer's parts read as the editor reads them.
void ReadAnswer(const std::string& answer, TDossierInfo& info) {
  const json doc = ParseJSONOrNull(answer);
  ParseDossierJSON(info, VariantToUTF8Text(DocGetVar(doc, "Dossier")), VariantToUTF8Text(DocGetVar(doc, "Study")),
                   VariantToInt64(DocGetVar(doc, "id")));
}

// A section's rows bound to one of the editor's grid views: the view stays,
// its binding is made anew for every section, as the editor does.
void ShowGrid(TGridView& view, std::unique_ptr<TVgWrap>& wrap, std::shared_ptr<TSQLUlvekTableDB> rows, LoadData ld) {
  if (!rows) return;
  // the rows of the same table: the binding takes them, as the editor's does
  if (wrap && wrap->LD == ld && wrap->columnCount() == rows->FieldCount()) {
    wrap->SetTable(rows);
    benchmark::DoNotOptimize(view.model()->rowCount());
    return;
  }
  view.SetBinding(nullptr);
  wrap = std::make_unique<TVgWrap>(nullptr, rows, ld);
  QStringList captions;
  for (int c = 0; c < rows->FieldCount(); ++c) captions << QString::fromStdString(rows->FieldName(c));
  wrap->SetColumns(captions);
  wrap->BuildColumns();
  view.SetBinding(wrap.get());
  wrap->Attach();
  benchmark::DoNotOptimize(view.model()->rowCount());
}

void BM_ParseDossierAnswer(benchmark::State& st) {
  Fixture& f = Shared();
  for (auto _ : st) {
    TDossierInfo info;
    ReadAnswer(f.Answer, info);
    benchmark::DoNotOptimize(info.studies.size());
  }
  st.SetItemsProcessed(st.iterations() * kStudies);
}
BENCHMARK(BM_ParseDossierAnswer)->Unit(benchmark::kMillisecond);

void BM_DossierAnswerToTabsAndGrids(benchmark::State& st) {
  Fixture& f = Shared();
  const RawUTF8 language = "CZ";
  for (auto _ : st) {
    TDossierInfo info;
    ReadAnswer(f.Answer, info);
    std::vector<TStudyTab> tabs;
    for (int category = scAcuteTox; category <= scEcotox; ++category) {
      auto sub = StudySubTabsFor(info, category);
      tabs.insert(tabs.end(), sub.begin(), sub.end());
    }
    const int kind = FirstStudyKind(info, true);
    std::shared_ptr<TSQLUlvekTableDB> studies = GetDossierGridTable(info, kind, dsStudies, language);
    ShowGrid(*f.views[0], f.wraps[0], studies, ldDossierStudy);
    const int first = studies && studies->RowCount() > 0 ? static_cast<int>(TextToInt64Def(studies->GetU(1, "arow"), -1)) : -1;
    benchmark::DoNotOptimize(StudyViewerHtml(info, first, "Text", "ATE", LocalFormatSettings()));
    ShowGrid(*f.views[1], f.wraps[1], GetDossierGridTable(info, first, dsStudyResults, language), ldDossierStudyD);
    ShowGrid(*f.views[0], f.wraps[0], GetDossierGridTable(info, kDnelSection, dsDnel, language), ldDnel);
    ShowGrid(*f.views[0], f.wraps[0], GetDossierGridTable(info, kPnecSection, dsPnec, language), ldPNEC);
    benchmark::DoNotOptimize(tabs.size());
  }
  st.SetItemsProcessed(st.iterations() * kStudies);
}
BENCHMARK(BM_DossierAnswerToTabsAndGrids)->Unit(benchmark::kMillisecond);

void BM_SubstanceOverviewPage(benchmark::State& st) {
  Fixture& f = Shared();
  TDossierInfo info;
  ReadAnswer(f.Answer, info);
  TSubstanceOverviewInput in;
  in.Dossier = &info;
  in.DossierMark = true;
  in.Texts = LoadSubstanceOverviewTexts();
  in.Formats = LocalFormatSettings();
  for (auto _ : st) benchmark::DoNotOptimize(BuildSubstanceOverview(in).Html.size());
}
BENCHMARK(BM_SubstanceOverviewPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv); }
