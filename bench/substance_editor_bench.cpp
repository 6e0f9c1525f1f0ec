// The record editor's per-table computation of register-file assignments,
// offscreen: 1,000 piece counts entered into an assignment editor (each one
// recomputing the amounts through CalculateValue), once as typed text with
// every change handler and once as CalculateValue alone, beside the
// arithmetic alone (the baseline, in the same run).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSignalBlocker>
#include <memory>
#include <nlohmann/json.hpp>

#include "bench/support/BenchStore.h"
#include "controls/ControlRegistry.h"
#include "controls/UlvekEdit.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "editors/EditDetailForm.h"
#include "editors/EditDetailTableRules.h"
#include "bench/support/OffscreenBenchMain.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

constexpr int kEdits = 1000;

struct Fixture : bench::TBenchStore {
  Fixture() : TBenchStore("BENCH") {
    state->SetLanguage("CZ");
    MakeCurrent();
    SetLocalFormatSettings(CzechFormatSettings());
    Put(ldLang, 1, {{"n", "CZ"}, {"t", "CZ"}, {"ulvek", "1"}}, "A");
    json cols = json::array({json::array({"aou", "c", 160, 0})});
    json templ = {{"aou", ""}};
    for (const char* k : {"rsp", "skl", "prmn"}) {
      cols.push_back(json::array({std::string(k) + "_ks", "cfen", 90, 0}));
      cols.push_back(json::array({k, "cfen", 90, 0}));
      templ[std::string(k) + "_ks"] = 0;
      templ[k] = 0;
    }
    Put(ldTableInfo, 1, {{"n", "aoui"}, {"cols", cols}, {"template", templ}, {"m", "false"}}, "A");
    Put(ldTranslator, 1, {{"n", "aoui"}, {"t", "Assignments"}, {"typ", 1}}, "CZ");
    table = Open(ldAouI);
    table->LoadColumns();
  }
  TBasicData* table = nullptr;
};

Fixture& F() {
  static Fixture f;
  return f;
}

TUlvekEdit* EditOf(TvtEditDetailForm& e, const char* key) {
  for (QWidget* w : e.EditControls)
    if (AllControls().GetObject(w)->FieldName == QLatin1String(key)) return qobject_cast<TUlvekEdit*>(w);
  return nullptr;
}

// An assignment editor with its package size, and its stock count edit; the
// bench is skipped when the editor was not built (stock stays null).
std::unique_ptr<TvtEditDetailForm> AssignmentEditor(benchmark::State& s, TUlvekEdit*& stock) {
  auto editor = std::make_unique<TvtEditDetailForm>(nullptr, 0x20000, F().table, QStringLiteral("Bench"), "ulvek", -1);
  stock = editor->RecordLoaded ? EditOf(*editor, "skl_ks") : nullptr;
  editor->ItemQuantity = 2.5;
  if (!stock) s.SkipWithError("the assignment editor was not built");
  return editor;
}

void BM_AssignmentEditsRecomputed(benchmark::State& s) {
  TUlvekEdit* stock = nullptr;
  auto editor = AssignmentEditor(s, stock);
  if (!stock) return;
  for (auto _ : s)
    for (int i = 0; i < kEdits; ++i) stock->setText(QString::number(i % 50 + 1));
  s.counters["edits"] = kEdits;
}

// The computation alone: each count set without the edit's change handlers,
// then CalculateValue as the edit's change would run it.
void BM_CalculateValue(benchmark::State& s) {
  TUlvekEdit* stock = nullptr;
  auto editor = AssignmentEditor(s, stock);
  if (!stock) return;
  for (auto _ : s)
    for (int i = 0; i < kEdits; ++i) {
      {
        const QSignalBlocker quiet(stock);
        stock->setText(QString::number(i % 50 + 1));
      }
      editor->CalculateValue(stock);
    }
  s.counters["edits"] = kEdits;
}

void BM_AssignmentEditsRecomputedBaseline(benchmark::State& s) {
  double sum = 0;
  for (auto _ : s)
    for (int i = 0; i < kEdits; ++i) {
      const TAouChange c =
          AouAmountChange(QStringLiteral("skl_ks"), {{QStringLiteral("skl_ks"), double(i % 50 + 1)}}, 2.5);
      sum += c.Writes.back().Value;
    }
  benchmark::DoNotOptimize(sum);
  s.counters["edits"] = kEdits;
}

}  // namespace

BENCHMARK(BM_AssignmentEditsRecomputed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalculateValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssignmentEditsRecomputedBaseline)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return ulvek::bench::RunOffscreenBenchmarks(argc, argv); }
