// The record editor of a table of 40 columns (10 per-language columns in
// three languages, pickers, value lists, dates, numbers and texts), offscreen:
// built from its column definitions up to the first frame it draws, beside a
// plain dialog with as many labelled line edits in a form layout (the
// baseline, in the same run); and SaveData of its record up to the request
// body (checks, values written, the rows of "updatedata"), beside writing
// the same documents with the JSON library alone.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <nlohmann/json.hpp>

#include "bench/support/BenchStore.h"
#include "controls/UlvekEdit.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "editors/EditDetailForm.h"
#include "server/RecordDocuments.h"
#include "bench/support/OffscreenBenchMain.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

constexpr int kColumns = 40;

// The column list: 10 per-language texts, 10 texts, 5 pickers, 3 value
// lists, 2 value indexes, 5 dates, 5 numbers.
json Columns(json& templ) {
  json cols = json::array();
  templ = json::object();
  auto add = [&](const std::string& key, const char* type, int width, const json& value) {
    cols.push_back(json::array({key, type, width, 0}));
    templ[key] = value;
  };
  for (int i = 0; i < 10; ++i) add("t" + std::to_string(i), "m", 200, "");
  for (int i = 0; i < 10; ++i) add("c" + std::to_string(i), "c", 40, "");
  for (int i = 0; i < 5; ++i) add("h" + std::to_string(i), "l", 60, json::array());
  for (int i = 0; i < 3; ++i) add("jl" + std::to_string(i), "jl", 0, json::array());
  for (int i = 0; i < 2; ++i) add("ji" + std::to_string(i), "jli", 0, 0);
  for (int i = 0; i < 5; ++i) add("d" + std::to_string(i), "d", 0, "");
  for (int i = 0; i < 5; ++i) add("n" + std::to_string(i), "cf", 12, 0);
  return cols;
}

struct Fixture : bench::TBenchStore {
  Fixture() : TBenchStore("BENCH") {
    state->SetLanguage("CZ");
    MakeCurrent();
    SetLocalFormatSettings(CzechFormatSettings());
    int64_t id = 1;
    for (const char* code : {"CZ", "EN", "DE"})
      Put(ldLang, id++, {{"n", code}, {"t", code}, {"ulvek", "1"}, {"cl", "1"}}, "A");
    json templ;
    const json cols = Columns(templ);
    Put(ldTableInfo, 1, {{"n", "hp"}, {"cols", cols}, {"template", templ}}, "A");
    for (int i = 0; i < 3; ++i)
      Put(ldTranslator, 100 + i,
          {{"n", "cmb_jl" + std::to_string(i)}, {"t", "List " + std::to_string(i)}, {"v", R"(["one","two","three"])"}},
          "CZ");
    for (int i = 0; i < 2; ++i)
      Put(ldTranslator, 110 + i,
          {{"n", "cmb_ji" + std::to_string(i)}, {"t", "Index " + std::to_string(i)}, {"v", R"(["low","high"])"}}, "CZ");
    table = Open(ldHP);
    table->LoadColumns();
  }
  TBasicData* table = nullptr;
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BM_BuildEditorToFirstFrame(benchmark::State& s) {
  TBasicData* table = F().table;
  for (auto _ : s) {
    auto editor = std::make_unique<TvtEditDetailForm>(nullptr, 0, table, QStringLiteral("Bench"), "ulvek", -1);
    if (!editor->RecordLoaded || editor->EditControls.size() < kColumns) {
      s.SkipWithError("the editor was not built");
      return;
    }
    editor->show();
    const QImage frame = editor->grab().toImage();
    benchmark::DoNotOptimize(frame.bits());
    editor->hide();
  }
}

void BM_BuildEditorToFirstFrameBaseline(benchmark::State& s) {
  for (auto _ : s) {
    auto dialog = std::make_unique<QDialog>();
    auto* form = new QFormLayout(dialog.get());
    // the same number of controls as the editor makes (per-language columns in three languages)
    for (int i = 0; i < kColumns + 20; ++i) form->addRow(new QLabel(QStringLiteral("Column %1").arg(i)), new QLineEdit);
    dialog->show();
    const QImage frame = dialog->grab().toImage();
    benchmark::DoNotOptimize(frame.bits());
    dialog->hide();
  }
}

void BM_SaveDataToRequestBody(benchmark::State& s) {
  auto editor = std::make_unique<TvtEditDetailForm>(nullptr, 0, F().table, QStringLiteral("Bench"), "ulvek", -1);
  if (!editor->RecordLoaded) {
    s.SkipWithError("the editor was not built");
    return;
  }
  // every per-language text filled, so the checks pass and every value is written
  for (TUlvekEdit* edit : editor->MultiLangEdits) edit->setText(QStringLiteral("Text"));
  for (QWidget* w : editor->EditControls)
    if (auto* edit = qobject_cast<QLineEdit*>(w); edit && edit->text().isEmpty() && edit->isEnabled())
      edit->setText(QStringLiteral("1"));
  editor->RecordData->Quiet = true;
  size_t bytes = 0;
  for (auto _ : s) {
    editor->SaveData(editor->RecordData, editor->EditControls, ldHP);
    bytes = editor->RecordData->Payload.size();
    editor->RecordData->CancelUpdate();
    editor->RecordData->Pending = jpNone;
  }
  s.counters["body_bytes"] = static_cast<double>(bytes);
}

void BM_SaveDataToRequestBodyBaseline(benchmark::State& s) {
  json templ;
  Columns(templ);
  size_t bytes = 0;
  for (auto _ : s) {
    std::string body;
    for (const char* language : {"CZ", "EN", "DE"}) {
      json doc = templ;
      for (auto& [key, value] : doc.items()) value = "Text";
      json row = {{"t", "hp"},        {"s", "ulvek"},    {"id", -1},     {"state", 1}, {"data", json::array({doc})},
                  {"lang", language}, {"indexchar", ""}, {"indexint", 0}};
      if (!body.empty()) body += ',';
      body += row.dump();
    }
    bytes = body.size();
    benchmark::DoNotOptimize(body.data());
  }
  s.counters["body_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_BuildEditorToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildEditorToFirstFrameBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDataToRequestBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDataToRequestBodyBaseline)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return ulvek::bench::RunOffscreenBenchmarks(argc, argv); }
