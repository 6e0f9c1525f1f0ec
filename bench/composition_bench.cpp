// The item editor's composition: taking over the components of contained
// library sheets (a mixture of mixtures, three levels of sheets, 200
// components: the components they contribute loaded, the previous ones
// subtracted, the new ones merged and the VOC sum), and the component pane
// for 200 components beside the baseline of the same run (the list as JSON
// plus the bare template rendering of it).

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bench/support/RegisterBenchStore.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "editors/ItemCompositionRules.h"
#include "hazard/ItemInfo.h"
#include "hazard/ReferenceLookups.h"
#include "reports/HtmlTemplates.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

constexpr int kComponents = 200;
constexpr int64_t kFirstSheet = 2200001;

// Level 3: ten sheets of twenty substances each; level 2: two sheets each
// made of five of them; level 1: the product made of the two.
struct CompositionFixture : bench::TRegisterBenchStore {
  std::vector<TMixtureShare> Shares;
  TItemInfoRecords Pane;
  CompositionFixture() {
    state.SetLanguage("CZ");
    SetAppState(&state);
    SetLocalFormatSettings(CzechFormatSettings());
    for (int s = 0; s < kComponents; ++s)
      Put(ldEccs, s + 1, {{"t", "Látka " + std::to_string(s + 1)}, {"c", "100-00-" + std::to_string(s)},
                          {"e", "200-000-" + std::to_string(s)}, {"i", ""}, {"h", json::array({"H225"})}});
    json level2[2] = {json::array(), json::array()};
    for (int m = 0; m < 10; ++m) {
      json items = json::array();
      for (int k = 0; k < 20; ++k) items.push_back(json::array({m * 20 + k + 1, std::to_string(1 + k % 4) + "-" + std::to_string(3 + k % 4), 0}));
      Put(ldMSDS, kFirstSheet + m, {{"nazev_prod", "List " + std::to_string(m)}, {"items", items}, {"voc", "12"}});
      level2[m / 5].push_back(json::array({kFirstSheet + m, 20}));
    }
    for (int m = 0; m < 2; ++m) {
      // the stored items of a sheet of sheets are its flattened composition
      TItemInfoRecords flat;
      LoadMixtureComponents(level2[m].dump(), flat);
      Put(ldMSDS, kFirstSheet + 100 + m,
          {{"nazev_prod", "Směs " + std::to_string(m)}, {"blitems", level2[m]},
           {"items", json::parse(ItemInfosToJSON(flat))}, {"voc", "30"}});
      Shares.push_back({kFirstSheet + 100 + m, 50});
    }
    LoadMixtureComponents(MixtureSharesText(Shares), Pane);
  }
  ~CompositionFixture() {
    SetAllData(nullptr);
    SetAppState(nullptr);
  }
  void Put(LoadData t, int64_t id, const json& data) { PutDocument(t, id, data, t == ldEccs ? "CZ" : "A"); }
};

CompositionFixture& Fx() {
  static CompositionFixture f;
  return f;
}

void BM_TakeOverMixtureOfMixtures(benchmark::State& s) {
  CompositionFixture& f = Fx();
  TItemInfoRecords previous = f.Pane;
  size_t taken = 0;
  for (auto _ : s) {
    // the editor's composition before the take-over is its state, not part of it
    s.PauseTiming();
    TItemInfoRecords composition = previous;
    s.ResumeTiming();
    TItemInfoRecords fresh;
    LoadMixtureComponents(MixtureSharesText(f.Shares), fresh);
    SubtractItemInfos(composition, previous);
    MergeItemInfos(composition, fresh);
    const double voc = MixtureVocSum(f.Shares, [](int64_t) { return std::optional<double>(30); });
    benchmark::DoNotOptimize(voc);
    taken = composition.size();
  }
  s.counters["components"] = static_cast<double>(taken);
}

void BM_ComponentPane(benchmark::State& s) {
  CompositionFixture& f = Fx();
  const TTextContext context = DesktopTextContext();
  size_t bytes = 0;
  for (auto _ : s) {
    const json doc = ComponentHtmlDocument(f.Pane, 3, [&](int k) {
      return ItemInfoClassificationText(f.Pane, k, false, context);
    });
    const RawUTF8 html = ScaleHtmlPixelSizes(RenderHtmlTemplate("ITEMTABLE", doc), 1.25);
    bytes = html.size();
    benchmark::DoNotOptimize(html.data());
  }
  s.counters["components"] = static_cast<double>(f.Pane.size());
  s.counters["html_bytes"] = static_cast<double>(bytes);
}

void BM_ComponentPaneBaseline(benchmark::State& s) {
  CompositionFixture& f = Fx();
  for (auto _ : s) {
    const json list = json::parse(ItemInfosToJSON(f.Pane));
    json items = json::array();
    for (const json& entry : list) items.push_back({{"href", entry[0]}, {"id", entry[0]}, {"t", entry[1]}});
    const RawUTF8 html = RenderHtmlTemplate("ITEMTABLE", json{{"items", items}});
    benchmark::DoNotOptimize(html.data());
  }
}

}  // namespace

BENCHMARK(BM_TakeOverMixtureOfMixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponentPane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponentPaneBaseline)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
