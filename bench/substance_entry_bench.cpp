// The substance editor opening a catalogue entry, offscreen, in the desktop
// program against the stand-in server: the entry with its information record
// through every stage of the staged layout to its first shown page, beside
// the record editor opening the same entry's catalogue record alone (the
// baseline, in the same run).
//
//   build/bench/substance_entry_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>
#include <memory>

#include "bench/support/DesktopBench.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "editors/EccsEditDetailForm.h"
#include "editors/EditDetailForm.h"
#include "server/DataModule.h"
#include "shell/MainForm.h"
#include "tests/peer/PeerServer.h"

namespace {

using namespace ulvek;

// The customer's own substance of the sample, with its information record.
constexpr int64_t kSubstance = 3887001;

TMainForm* g_form = nullptr;

// The catalogue with its columns and the sample entry's schema; false (the
// benchmark skipped) when the program has no catalogue open.
bool OpenCatalogue(benchmark::State& s, TBasicData*& eccs, RawUTF8& schema) {
  eccs = DataModul ? DataModul->AllData()->GetObject(ldEccs) : nullptr;
  if (!eccs) {
    s.SkipWithError("the catalogue is not open");
    return false;
  }
  if (!eccs->Columns) eccs->LoadColumns();
  schema = eccs->GetRowSchema(kSubstance);
  return true;
}

// Pumps events until done: finer than the program's 10 ms wait, whose steps
// would show in an opening of about 100 ms.
bool PumpUntil(int ms, const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// shown and drawn once
template <class TForm>
bool ShowAndPaint(TForm& form) {
  form.show();
  form.repaint();
  return form.isVisible();
}

// the entry and its information record, every stage, to the first shown page
void BM_SubstanceEditorToFirstPage(benchmark::State& s) {
  TBasicData* eccs = nullptr;
  RawUTF8 schema;
  if (!OpenCatalogue(s, eccs, schema)) return;
  for (auto _ : s) {
    TvtEccsEditDetailForm editor(g_form, 0x1008, false, eccs, QStringLiteral("Látky"), schema, kSubstance);
    if (!editor.RecordLoaded || !ShowAndPaint(editor) || !PumpUntil(5000, [&] { return editor.LayoutDone; })) {
      s.SkipWithError("the entry did not open through its stages");
      return;
    }
    editor.repaint();
    s.PauseTiming();
    editor.hide();
    s.ResumeTiming();
  }
}
BENCHMARK(BM_SubstanceEditorToFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// the record editor over the same entry's catalogue record alone
void BM_Baseline_RecordEditorOfTheEntry(benchmark::State& s) {
  TBasicData* eccs = nullptr;
  RawUTF8 schema;
  if (!OpenCatalogue(s, eccs, schema)) return;
  for (auto _ : s) {
    TvtEditDetailForm editor(g_form, 0x1008, eccs, QStringLiteral("Látky"), schema, kSubstance);
    if (!editor.RecordLoaded || !ShowAndPaint(editor)) {
      s.SkipWithError("the catalogue record did not open");
      return;
    }
    s.PauseTiming();
    editor.hide();
    s.ResumeTiming();
  }
}
BENCHMARK(BM_Baseline_RecordEditorOfTheEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  return bench::RunSampleDesktopBenchmarks(nullptr, [](TMainForm& form) { g_form = &form; });
}
