// The item editor, offscreen: a register item with 12 components, 40
// workplaces and a PCN history opened to its first shown page, beside the
// baseline of the same run (the same record loaded with TJSONData plus a
// dialog holding as many plain widgets); and the gathering and serialising
// of that item for its save.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <memory>
#include <nlohmann/json.hpp>

#include "bench/support/RegisterBenchStore.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "editors/ItemForm.h"
#include "server/RecordDocuments.h"
#include "bench/support/OffscreenBenchMain.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

// Opens the item editor on one stored record and paints it into an image, and does the same with a
// dialog of plain line edits after loading that record. A third benchmark gathers the record from
// an open editor and serialises it. The record is stored by the fixture behind F(), whose items
// table all three load from. The opening benchmarks create and destroy their window in each
// iteration, so both ends count.
constexpr int64_t kItem = 2100001;

json Record() {
  json items = json::array(), aou = json::array(), phist = json::array();
  // Pairs of a number and a range text, from [1, "1-5"] to [12, "12-16"].
  for (int i = 0; i < 12; ++i) items.push_back(json::array({i + 1, std::to_string(1 + i) + "-" + std::to_string(5 + i)}));
  for (int i = 0; i < 40; ++i) aou.push_back(json::array({i + 1, 10 + i, 20 + i, 1}));
  // The month is a fixed 0 and one digit, so this form of date holds for up to nine entries.
  for (int i = 0; i < 6; ++i)
    phist.push_back(json::array({"2025-0" + std::to_string(1 + i) + "-01", "CZ", "uuid-" + std::to_string(i),
                                 "UFI-" + std::to_string(i), "update", ""}));
  return {{"prod_id", 7},         {"nazev_prod", "Bench mixture"}, {"producer_id", 0}, {"hustota", "1,1"},
          {"datum_uziti", "2026-01-15"}, {"baleni", "5"},          {"jn", "l"},         {"ph", "7"},
          {"items", items},       {"aou", aou},                    {"phist", phist},
          {"tn", json::array({json::array({"Bench", "CZ", "0"})})}};
}

struct Fixture : bench::TRegisterBenchStore {
  Fixture() {
    state.SetLanguage("CZ");
    SetAppState(&state);
    SetLocalFormatSettings(CzechFormatSettings());
    TUser user;
    user.Active = true;
    user.UserRights = TUserRights{uRedit, urProvoz, urAddons, urAdmin};
    state.SetActiveUser(user);
    json templ = Record();
    // The template keeps the record's keys but empties the values: arrays become [], everything
    // else "", so prod_id 7 turns into an empty text.
    for (auto& [key, value] : templ.items()) value = value.is_array() ? json::array() : json("");
    Put(ldTableInfo, 1, {{"n", "table"}, {"cols", json::array({json::array({"nazev_prod", "c", 200, 0})})}, {"template", templ}});
    Put(ldtable0, kItem, Record());
    items->LoadColumns();
  }
  // The state belongs to the base class, which is destroyed after this body, so the global
  // pointers are reset while it still exists.
  ~Fixture() {
    SetAllData(nullptr);
    SetAppState(nullptr);
  }
  // The last argument is the document's "n" text, or an empty one where the key is absent, as in
  // the item record. A value of "n" that is not a string would make value() throw.
  void Put(LoadData t, int64_t id, const json& data) { PutDocument(t, id, data, "A", data.value("n", std::string())); }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BM_OpenItemToFirstPage(benchmark::State& s) {
  for (auto _ : s) {
    auto editor = std::make_unique<TItemForm>(nullptr, "BENCH", kItem, F().items);
    if (!editor->Loaded) {
      s.SkipWithError("the item was not loaded");
      return;
    }
    editor->show();
    // grab() lays out and paints the window at once, without waiting for the event loop, so the
    // painting falls within the iteration.
    const QImage frame = editor->grab().toImage();
    benchmark::DoNotOptimize(frame.bits());
    editor->hide();
  }
}

void BM_OpenItemToFirstPageBaseline(benchmark::State& s) {
  for (auto _ : s) {
    TJSONData record(nullptr, "ulvek", nullptr, true, kItem, F().items, "BENCH");
    auto dialog = std::make_unique<QDialog>();
    // The 180 fields fill 30 rows of 6. The dialog becomes their parent through the layout and
    // deletes them with itself.
    auto* grid = new QGridLayout(dialog.get());
    // as many plain widgets as the editor's pages hold
    for (int i = 0; i < 180; ++i) grid->addWidget(new QLineEdit, i / 6, i % 6);
    dialog->show();
    const QImage frame = dialog->grab().toImage();
    benchmark::DoNotOptimize(frame.bits());
    dialog->hide();
  }
}

void BM_GatherAndSerialiseForSave(benchmark::State& s) {
  auto editor = std::make_unique<TItemForm>(nullptr, "BENCH", kItem, F().items);
  if (!editor->Loaded) {
    s.SkipWithError("the item was not loaded");
    return;
  }
  // Done once before the loop, so its cost stays out of the figure for gathering.
  editor->LoadComposition();
  size_t bytes = 0;
  for (auto _ : s) {
    json doc;
    std::vector<TMixtureUse> mixtures;
    editor->GatherRecord(doc, mixtures);
    const std::string body = doc.dump();
    bytes = body.size();
    benchmark::DoNotOptimize(body.data());
  }
  s.counters["record_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_OpenItemToFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenItemToFirstPageBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatherAndSerialiseForSave)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return ulvek::bench::RunOffscreenBenchmarks(argc, argv); }
