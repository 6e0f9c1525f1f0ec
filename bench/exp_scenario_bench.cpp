// The exposure-scenario report of 50 products of a register file (each with
// four components, two workplaces, three classes and its exposure limits)
// from the stand-in server's template, against a baseline in the same run
// that fills the same template with the same values already computed: the
// engine's run alone. Target: within 1.5x of the baseline.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "bench/ReportBenchStart.h"
#include "bench/support/BenchStore.h"
#include "data/store/QueryResult.h"
#include "modules/notifications/ExpScenarioReport.h"
#include "reports/engine/ReportPreview.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

constexpr int kEsProducts = 50;
constexpr int kEsClasses = 12;
constexpr int kEsSubstances = 40;
constexpr int kEsWorkplaces = 10;

// The path is fixed at compile time from the source folder, and both benchmarks fill this same
// template.
const QString& EsTemplate() {
  static const QString file = QStringLiteral(ULVEK_SOURCE_DIR "/tests/peer/templates/expscenar.xlsx");
  return file;
}

std::string EsCode(int c) { return "H" + std::to_string(300 + c); }

// Fills a store with linked rows, then reads every product back into computed. The order matters:
// the store is made current and all rows are written before ReadExpScenarioProduct runs, which is
// handed no store of its own.
struct EsFixture {
  EsFixture() {
    store.state->SetLanguage("CZ");
    store.MakeCurrent();
    for (LoadData t : {ldTranslator, ldInfo, ldCompany}) store.Open(t)->EnsureTable();
    for (int c = 1; c <= kEsClasses; ++c) {
      Put(ldHGHS, c,
          {{"h", EsCode(c)}, {"class", c}, {"dng", 1}, {"ghstyp", "GHS07"}, {"ghs", "GHS07"},
           {"pdur", json::array()}, {"pdop", json::array()}, {"post", json::array()}, {"climit", 0}},
          "A", EsCode(c));
      Put(ldClass, c, {{"cl", "Cls. " + std::to_string(c)}, {"t", "Hazard class " + std::to_string(c)}}, "CZ");
    }
    for (int s = 1; s <= kEsSubstances; ++s) {
      // One CAS number ties a substance's three rows together: substance 1 has 101-00-1 in ldEccs,
      // ldPelNpk and ldPelNpkEU. The ID offsets 2000, 10000 and 20000 are repeated in the product
      // loop below, so change them in both places.
      const std::string cas = std::to_string(100 + s) + "-00-1";
      Put(ldEccs, 2000 + s, {{"t", "Substance " + std::to_string(s)}, {"c", cas}}, "CZ", cas);
      Put(ldPelNpk, 10000 + s, {{"t", "Substance " + std::to_string(s)}, {"cas", cas}, {"pel", "50"}, {"npk", "100"}, {"m", ""}},
          "CZ", cas);
      Put(ldPelNpkEU, 20000 + s, {{"t", "Substance " + std::to_string(s)}, {"cas", cas}, {"oel", "40"}, {"stel", "80"}, {"m", ""}},
          "CZ", cas);
    }
    Put(ldFiles, 1, {{"name", "Store"}, {"filename", "table_1"}, {"no", 1}});
    store.all->CreateObject(ldtable0, 1);
    store.all->CreateObject(ldaou0, 1);
    for (int w = 1; w <= kEsWorkplaces; ++w)
      Put(ldaou0, w, {{"n", "Workplace " + std::to_string(w)}, {"aou", "Workplace " + std::to_string(w)}, {"fa", ""}});
    json ids = json::array();
    for (int i = 1; i <= kEsProducts; ++i) {
      json h = json::array(), items = json::array(), limits = json::array(), eu = json::array();
      // Steps of two modulo 12 give three different codes per product: product 1 gets H302, H304
      // and H306, and product 12 wraps round to H301, H303 and H305.
      for (int k = 0; k < 3; ++k) h.push_back(EsCode(1 + (i + 2 * k) % kEsClasses));
      for (int k = 0; k < 4; ++k) {
        // Four neighbouring substances, wrapping at 40: product 1 uses 2 to 5, product 38 uses 39,
        // 40, 1 and 2. The result stays within 1 to 40, so each ID below has a stored row.
        const int s = 1 + (i + k) % kEsSubstances;
        items.push_back({2000 + s, "5-10", 0});
        limits.push_back(10000 + s);
        eu.push_back(20000 + s);
      }
      // The two workplaces are three apart modulo 10 and so always differ: product 1 has 2 and 5,
      // product 7 has 8 and 1.
      const json aou = {{1 + i % kEsWorkplaces, 1, 2, 0}, {1 + (i + 3) % kEsWorkplaces, 0, 1, 0}};
      // Some fields share one array: h and class hold the same codes, exp_limit and expozice the
      // same limit IDs, oel and stel the same EU IDs.
      Put(ldtable0, i,
          {{"prod_id", i}, {"nazev_prod", "Product " + std::to_string(i)}, {"cas", "50-00-0"}, {"h", h}, {"class", h},
           {"items", items}, {"exp_limit", limits}, {"expozice", limits}, {"oel", eu}, {"stel", eu}, {"aou", aou}});
      ids.push_back(std::to_string(i));
    }
    std::vector<std::optional<std::string>> cells;
    for (const json& id : ids) cells.push_back(id.get<std::string>());
    // With a single column, each cell is a row of its own, giving 50 rows in product order.
    products = TSQLUlvekTableDB::FromCells({"ID"}, cells);
    // Product i lands at index i - 1, so computed follows the row order of products. This reading
    // is the work the baseline leaves out of its timing.
    for (int i = 1; i <= kEsProducts; ++i) computed.push_back(ReadExpScenarioProduct(ldtable0, i, "CZ"));
  }
  // Passes the address of ic even when it is empty, so the store receives an empty string and not
  // a null pointer.
  void Put(LoadData table, int64_t id, const json& data, const std::string& lang = "A", const std::string& ic = "") {
    store.Put(table, id, data, lang, &ic);
  }

  bench::TBenchStore store{"BENCH"};
  std::unique_ptr<TSQLUlvekTableDB> products;
  std::vector<TExpScenarioProduct> computed;
};

// The first caller pays for building the fixture, before its timed loop starts; later calls return
// the same object.
EsFixture& EF() {
  static EsFixture f;
  return f;
}

void BM_CreateExpScenario50(benchmark::State& state) {
  EsFixture& f = EF();
  int sheets = 0;
  for (auto _ : state) {
    // A new preview for each pass keeps sheets from piling up. Its construction and destruction
    // are timed here and in the baseline alike.
    TReportPreview p(nullptr, QStringLiteral("Scénáře"), nullptr, false, QStringLiteral("ExpScenario"), nullptr, "CZ",
                     f.store.all.get());
    CreateExpScenario(p, *f.products, ldtable0, EsTemplate());
    sheets = p.Workbook->SheetCount();
  }
  // Holds the sheet count of the last pass. The baseline reports the same counter, so differing
  // values show that the two runs did not produce the same report.
  state.counters["sheets"] = sheets;
}

// The same sheets from the values computed before the run.
void BM_Baseline_FilledFromComputedValues50(benchmark::State& state) {
  EsFixture& f = EF();
  int sheets = 0;
  for (auto _ : state) {
    TReportPreview p(nullptr, QStringLiteral("Scénáře"), nullptr, false, QStringLiteral("ExpScenario"), nullptr, "CZ",
                     f.store.all.get());
    // The index runs from 0 to 49. The lambda returns by value, so the baseline includes copying
    // each product's values.
    FillExpScenario(p, kEsProducts, [&f](int i) { return f.computed[static_cast<size_t>(i)]; }, EsTemplate());
    sheets = p.Workbook->SheetCount();
  }
  state.counters["sheets"] = sheets;
}

}  // namespace

BENCHMARK(BM_CreateExpScenario50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_FilledFromComputedValues50)->Unit(benchmark::kMillisecond);

// The report start-up comes before the library reads its flags and runs anything, and its result
// is held in app until main returns. BENCHMARK_MAIN would leave no place for these steps.
int main(int argc, char** argv) {
  auto app = ulvek::bench::StartReportBench(argc, argv);
  InitReportResources();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
