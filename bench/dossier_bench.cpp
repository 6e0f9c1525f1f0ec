// Received dossiers of realistic size (40 classification rows, 60 studies
// with results): 1,000 of them read with ParseDossierJSON (which spreads the
// H codes over the rows), against a plain JSON parse of the same texts as the
// baseline; and the five grid sections of one large dossier.

#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/Database.h"
#include "bench/support/DossierBenchStudies.h"
#include "hazard/ClassShorter.h"
#include "hazard/DossierGrids.h"
#include "hazard/HazardRecords.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

constexpr int kDossiers = 1000;
// BM_ParseAndAssign checks its result against kClasses and kStudies, so changing either one here
// moves the input and the check together.
constexpr int kClasses = 40;
constexpr int kStudies = 60;

void Put(tState& state, TAllData& all, LoadData table, int64_t id, const json& data, const std::string& lang = "A") {
  bench::PutDossierBenchRow(state, all, table, id, data, lang);
}

// The hazard code of class c (one per class; every fifth class has a second one).
std::string Code(int c, int k = 0) { return "H" + std::to_string(200 + c * 3 + k); }

// Holds the store and the input texts for the three benchmarks. The member all is built on the
// pointer held by state and is declared after it, so all is destroyed first.
struct Fixture {
  Fixture() {
    state = std::make_unique<tState>();
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
    SetAllData(all.get());
    // The class order is static and not tied to one store, so it is cleared before the classes are
    // written and again in the destructor.
    TStaticClassIndex::ClearClassOrder();
    for (int c = 1; c <= kClasses; ++c) {
      // Names run against the IDs: class 1 is "Class 99" and class 40 is "Class 60", so sorting by
      // name does not give the ID order.
      Put(*state, *all, ldClass, c, {{"cl", "Class " + std::to_string(100 - c)}, {"t", "Class"}}, "CZ");
      Put(*state, *all, ldHGHS, c, {{"h", Code(c)}, {"class", c}, {"ghstyp", "GHS0" + std::to_string(1 + c % 9)}});
      // Second codes take IDs above 1000, clear of the first codes' 1 to 40. Class 5 gets H215 and
      // H216 while class 6 starts at H218, so no code belongs to two classes.
      if (c % 5 == 0) Put(*state, *all, ldHGHS, 1000 + c, {{"h", Code(c, 1)}, {"class", c}, {"ghstyp", "GHS07"}});
    }
    Put(*state, *all, ldColors, 1, {{"t", "white"}});
    for (LoadData t : {ldTranslator, ldTableInfo, ldDossierTranslate, ldECCSInfo}) all->CreateObject(t);
    json eccs = json::array(), dnel = json::array(), v2 = json::array();
    for (int k = 0; k < 23; ++k) eccs.push_back("text " + std::to_string(k));
    for (int k = 0; k < 18; ++k) v2.push_back("mg/m3");
    for (int k = 0; k < 9; ++k) dnel.push_back("kind " + std::to_string(k));
    Put(*state, *all, ldTranslator, 1, {{"n", "eccsinfotxt"}, {"v", eccs}}, "CZ");
    Put(*state, *all, ldTranslator, 2, {{"n", "dnelinfotxt"}, {"v", dnel}, {"v2", v2}}, "CZ");
    Put(*state, *all, ldTranslator, 3, {{"n", "pnecinfotxt"}, {"v", dnel}, {"v2", dnel}}, "CZ");

    for (int d = 0; d < kDossiers; ++d) {
      json classes = json::array(), codes = json::array(), mfactors = json::array(), limits = json::array();
      for (int c = 1; c <= kClasses; ++c) {
        // The codes go into one flat list with no class beside them: 48 codes for 40 classes,
        // because classes 5, 10 and so on up to 40 add a second one.
        classes.push_back(c);
        codes.push_back(Code(c));
        if (c % 5 == 0) codes.push_back(Code(c, 1));
        // Pushing a braced pair onto a JSON array adds an inner array, here ["7","10"] for class
        // 7. On a JSON object the same call would insert a key with its value.
        if (c % 7 == 0) mfactors.push_back({std::to_string(c), "10"});
        if (c % 9 == 0) limits.push_back({std::to_string(c), "5", "100"});
      }
      json dossier = bench::BenchDossierDocument(d, classes, codes, mfactors, limits, json::array({"A", "B"}));
      json studies = json::array();
      for (int s = 0; s < kStudies; ++s)
        studies.push_back(bench::BenchDossierStudy(s, "Study " + std::to_string(s) + " of " + std::to_string(d),
                                                   "https://example.org/s", "", ""));
      // The dossier object is wrapped into a one-element array, while the studies text is an array
      // already.
      Dossiers.push_back("[" + dossier.dump() + "]");
      Studies.push_back(studies.dump());
    }
  }
  // Clears the global pointer while the store still exists, as the members are destroyed only
  // after this body.
  ~Fixture() {
    TStaticClassIndex::ClearClassOrder();
    SetAllData(nullptr);
  }

  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
  std::vector<std::string> Dossiers, Studies;
};

// Built on the first call and kept until the program ends. The benchmarks call it ahead of their
// timed loops, so the set-up is not measured.
Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_PlainParse(benchmark::State& st) {
  Fixture& f = Shared();
  for (auto _ : st) {
    for (int d = 0; d < kDossiers; ++d) {
      json a = json::parse(f.Dossiers[d]);
      json b = json::parse(f.Studies[d]);
      benchmark::DoNotOptimize(a);
      benchmark::DoNotOptimize(b);
    }
  }
  // Counts dossiers, not loop passes: 1,000 per iteration, so the rate compares directly with
  // BM_ParseAndAssign.
  st.SetItemsProcessed(st.iterations() * kDossiers);
}

void BM_ParseAndAssign(benchmark::State& st) {
  Fixture& f = Shared();
  TDossierInfo info;
  for (auto _ : st) {
    for (int d = 0; d < kDossiers; ++d) {
      // Starts each parse from an empty record, so nothing carries over from the dossier before.
      // The reset is part of the measured time.
      info = TDossierInfo{};
      ParseDossierJSON(info, f.Dossiers[d], f.Studies[d], d + 1);
      benchmark::DoNotOptimize(info);
    }
  }
  // Only the last dossier parsed is checked. More class rows than kClasses are accepted, fewer are
  // not, and the first row must have received a code.
  if (info.cl.size() < kClasses || info.studies.size() != kStudies || info.h[0].empty())
    st.SkipWithError("unexpected dossier");
  st.SetItemsProcessed(st.iterations() * kDossiers);
}

void BM_FiveGridSections(benchmark::State& st) {
  Fixture& f = Shared();
  TDossierInfo info;
  // Parsed once outside the loop, so only the building of the grids is timed.
  ParseDossierJSON(info, f.Dossiers[0], f.Studies[0], 1);
  for (auto _ : st) {
    for (int section : {53, 54, 55, 56, 98}) {
      auto rows = GetDossierGridTable(info, 0, section, "CZ");
      benchmark::DoNotOptimize(rows);
      // Section 55 must give exactly 19 rows; the other four need only return a table.
      if (!rows || (section == 55 && rows->RowCount() != 19)) st.SkipWithError("unexpected grid");
    }
  }
}

}  // namespace

BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndAssign)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveGridSections)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
