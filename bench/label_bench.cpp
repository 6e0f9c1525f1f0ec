// Product labels: the label documents of 40 languages of one item and the
// print preparation of 40 sheets from the stand-in server's "label.xlsx".
// Baseline, in the same run: the same template filled 40 times with fixed
// values (the report engine's part alone, as the other reports use it).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "bench/ReportBenchStart.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "reports/engine/ReportPreview.h"
#include "reports/labels/LabelDocument.h"
#include "reports/labels/LabelReport.h"

using namespace ulvek;
using ojson = nlohmann::ordered_json;

namespace {

// Builds label documents from one stored mixture and turns them into preview sheets, beside
// filling the bare template with fixed values. Labels() loads one label and copies it for the
// other languages, Documents() makes a JSON document from each, and CreateLabelPreview fills a
// workbook from those. Their data comes from one store, which registers itself as the program's
// data while it lives. main starts the application and the report resources before any benchmark
// runs.
constexpr int kLanguages = 40;
constexpr int64_t kItem = 7;

const QString& LabelTemplate() {
  static const QString file = QStringLiteral(ULVEK_SOURCE_DIR "/tests/peer/templates/label.xlsx");
  return file;
}

// The program's data: label rules of the current language and one mixture.
struct TLabelBenchStore {
  // Declared before all, which is given a raw pointer to it: members are destroyed in reverse
  // order, so the state outlives its user.
  std::unique_ptr<tState> state = std::make_unique<tState>();
  std::unique_ptr<TAllData> all;
  TLabelBenchStore() {
    state->SetLanguage("CZ");
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
    SetAllData(all.get());
    int64_t id = 1;
    auto put = [&](LoadData table, int64_t rowId, const ojson& data, const char* lang) {
      // The object for a table is created at the first row put into it; ldtable0 is created with
      // 1, the others with 0.
      if (!all->GetObject(table)) all->CreateObject(table, table == ldtable0 ? 1 : 0);
      TBasicData* ds = all->GetObject(table);
      ds->EnsureTable();
      state->Database()->Execute(
          "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,'',0)",
          {rowId, std::string(lang), data.dump()});
    };
    // These rows take the IDs 1 to 8, and the rules after them continue the same counter up to 15.
    // p4 is a string whose text is a JSON array, not an array.
    for (int n = 0; n < 8; ++n)
      put(ldLabel, id++,
          {{"typ", "ETKR" + std::to_string(n)}, {"p1", "16"}, {"p2", "74"}, {"p3", "105"},
           {"p4", R"(["Arial","11","Arial","7"])"}, {"t", "Velikost"}},
          "CZ");
    for (const char* typ : {"OTYP", "ETK_OBS", "ETK_D0", "ETK_D1", "ETKPERM", "ETK_PU"})
      put(ldLabel, id++, {{"typ", typ}, {"t", std::string("text ") + typ}}, "CZ");
    put(ldLabel, id++, {{"typ", "ETK"}, {"p3", "66"}, {"t", "Opakovaná expozice (EUH066)"}}, "CZ");
    put(ldFiles, 1, {{"name", "Sklad"}, {"filename", "sklad"}, {"no", 1}}, "A");
    put(ldtable0, kItem,
        {{"prod_id", "B-1"}, {"nazev_prod", "Ředidlo"}, {"H", {"H225", "H315", "EUH066"}},
         {"P", {"P210", "P233", "P280"}}, {"class", {"H225"}}, {"baleni", "5"}, {"jn", "l"}, {"reg_no", "UFI-1"}},
        "A");
  }
  // Runs before the members are destroyed, so the global pointer is cleared while the data still
  // exists.
  ~TLabelBenchStore() { SetAllData(nullptr); }
};

TLabelBenchStore& Store() {
  static TLabelBenchStore store;
  return store;
}

std::vector<std::unique_ptr<TLabelData>> Labels() {
  std::vector<std::unique_ptr<TLabelData>> labels;
  labels.push_back(std::make_unique<TLabelData>(nullptr, kItem, Store().all->GetObject(ldtable0)));
  // One loaded label and 39 copies of it. The vector holds pointers, so the first label stays at
  // its address while the vector grows.
  for (int i = 1; i < kLanguages; ++i) labels.emplace_back(TLabelData::CreateCopy(nullptr, true, *labels.front()));
  return labels;
}

std::vector<ojson> Documents(const std::vector<std::unique_ptr<TLabelData>>& labels) {
  std::vector<ojson> docs;
  for (size_t i = 0; i < labels.size(); ++i) {
    // A label without a document is left out, so there may be fewer documents than labels. The
    // name uses the label's index, not the document's, and so stays unique across such gaps: L0,
    // L2.
    auto doc = BuildLabelData(*labels[i], 1, false, true, true);
    if (!doc) continue;
    (*doc)["lang"] = "L" + std::to_string(i);  // sheet names of their own
    docs.push_back(std::move(*doc));
  }
  return docs;
}

void BM_BuildLabelData40(benchmark::State& state) {
  // Loading and copying the labels happens before the loop; only building the documents is timed.
  const auto labels = Labels();
  size_t built = 0;
  for (auto _ : state) {
    built = Documents(labels).size();
    benchmark::DoNotOptimize(built);
  }
  state.counters["documents"] = static_cast<double>(built);
}

void BM_CreateLabelPreview40(benchmark::State& state) {
  // The documents are finished before the loop, so the figure covers the preview alone.
  const auto docs = Documents(Labels());
  int sheets = 0;
  for (auto _ : state) {
    // A new preview for each iteration, so sheets do not pile up from one to the next; creating
    // and destroying it is part of the time.
    TReportPreview p(nullptr, QStringLiteral("label"), nullptr, false, QStringLiteral("label"), nullptr, "CZ",
                     Store().all.get());
    CreateLabelPreview(p, docs, LabelTemplate(), QStringLiteral("Tisková příprava"), kLabelPrintPreparation, 1);
    sheets = p.Workbook->SheetCount();
  }
  state.counters["sheets"] = sheets;
}

// The same template page 40 times with fixed values, run and renamed.
void BM_Baseline40FixedRuns(benchmark::State& state) {
  int sheets = 0;
  for (auto _ : state) {
    TReportPreview p(nullptr, QStringLiteral("label"), nullptr, false, QStringLiteral("label"), nullptr, "CZ",
                     Store().all.get());
    // Loaded once per preview, while OpenTemplate below runs again for each of the 40 pages.
    p.LoadTemplate(LabelTemplate());
    for (int i = 0; i < kLanguages; ++i) {
      // Without this, the eight records of the previous page would be handed over again with the
      // new ones.
      p.Records.clear();
      p.OpenTemplate();
      TWorkbook& wb = *p.TemplateWorkbook;
      // Goes from the last sheet to the first, because deleting a sheet moves down the indexes of
      // those behind it.
      for (int s = wb.SheetCount() - 1; s >= 0; --s)
        if (wb.Sheet(s)->Name() != "PREVIEW" && wb.Sheet(s)->Name() != "<#Config>") wb.DeleteSheet(s);
      p.Report->SetValue(QStringLiteral("name"), QStringLiteral("Ředidlo"));
      p.Report->SetValue(QStringLiteral("lang"), QStringLiteral("L%1").arg(i));
      // The first argument cycles through 0 to 3, so each of the four values gets two records.
      for (int r = 0; r < 8; ++r) p.AddRecord(r % 4, {QStringLiteral("H225 Vysoce hořlavá kapalina a páry.")});
      p.HandRecords();
      const int n = p.RunReport(QStringLiteral("Baseline"));
      // RunReport's result is used as a number counted from 1, while sheets are indexed from 0.
      // Each page gets its own name, L0 to L39.
      p.Workbook->RenameSheet(n - 1, QStringLiteral("L%1").arg(i));
    }
    p.DeleteEmptySheet();
    sheets = p.Workbook->SheetCount();
  }
  state.counters["sheets"] = sheets;
}

}  // namespace

BENCHMARK(BM_BuildLabelData40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateLabelPreview40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline40FixedRuns)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Kept in a variable until main returns, so the application exists for as long as the benchmarks
  // run.
  auto app = ulvek::bench::StartReportBench(argc, argv);
  InitReportResources();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
