// The safety-card document of 500 items of a register file (composition,
// classification, card texts of the general and the KHS cards), against a
// baseline in the same run that reads the same items' classification and
// composition alone, which the document cannot avoid. Target: within 2x of
// the baseline, 500 items in under a second.

#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "bench/support/BenchStore.h"
#include "data/store/QueryResult.h"
#include "hazard/ItemInfo.h"
#include "modules/cards/SafetyCardData.h"
#include "server/DataKeys.h"
#include "server/RecordDocuments.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

// Both benchmarks work on one CardFixture, built by the first call of CF(). Its constructor makes
// a store current, writes the reference rows and then the register file's items, and selects those
// items last, so that the result holds them all. The baseline loads the class info row by row, and
// the other benchmark hands the same rows to CreateSafetyCardData with a fixed request and
// context. Ids and codes are computed, so the rows must keep referring to each other: items to
// substances, statements to classes, and the context to its company.
constexpr int kItems = 500;
constexpr int kClasses = 12;
constexpr int kSubstances = 40;

// Codes run from H301 for 1 to H312 for kClasses. The classes, statement texts, filters and items
// build their codes here, which is what makes them match.
std::string CardCode(int c) { return "H" + std::to_string(300 + c); }

struct CardFixture {
  CardFixture() {
    store.state->SetLanguage("CZ");
    store.MakeCurrent();
    // Most of these tables get no rows below; opening them makes sure that they exist, empty, when
    // the cards are made.
    for (LoadData t : {ldCardProfile, ldCustomCard, ldECard, ldTIS, ldTranslator, ldInfo}) Open(t);
    for (int c = 1; c <= kClasses; ++c) {
      Put(ldHGHS, c,
          {{"h", CardCode(c)},
           {"class", c},
           {"dng", 1 + c % 2},
           {"ghstyp", "GHS0" + std::to_string(1 + c % 9)},
           {"ghs", "GHS0" + std::to_string(1 + c % 9)},
           {"pdur", json::array()},
           {"pdop", json::array()},
           {"post", json::array()},
           {"climit", 0}},
          "A", CardCode(c));
      Put(ldClass, c, {{"cl", "Cls. " + std::to_string(c)}, {"t", "Hazard class " + std::to_string(c)}}, "CZ");
      // The ids 101 to 112 are just unique numbers; the code itself goes into the index column as
      // well.
      Put(ldGHSHP, 100 + c, {{"veta", CardCode(c)}, {"t", "Statement text of " + CardCode(c) + "."}}, "CZ",
          CardCode(c));
    }
    // the filters: two codes each
    Put(ldCard, 1, {{"n", "filterkhs0"}, {"v", {CardCode(1), CardCode(2)}}}, "CZ", "filterkhs0");
    Put(ldCard, 2, {{"n", "filterkhs1"}, {"v", {CardCode(3), CardCode(4)}}}, "CZ", "filterkhs1");
    Put(ldCard, 3, {{"n", "filterkhs2"}, {"v", {CardCode(5), CardCode(6)}}}, "CZ", "filterkhs2");
    // card texts: every key once, a few twice with conditions
    int64_t id = 10;
    for (const RawUTF8& key : CardKeyList(false)) {
      Put(ldCard, ++id, {{"n", key}, {"o", "1"}, {"ghs", ""}, {"s", ""}, {"t", "Text of " + key + "."}}, "CZ", key);
      // The id counts on over both kinds of row. The first keys get 11 to 15, and 15 brings a
      // second row with id 16; the next keys get 17 to 20, and 20 brings 21. The second row has
      // the same key but order 2 and its own conditions.
      if (id % 5 == 0)
        Put(ldCard, ++id, {{"n", key}, {"o", "2"}, {"ghs", "02;06"}, {"s", "L"}, {"t", "Other text of " + key}}, "CZ",
            key);
    }
    // These rows share the key PPOM and differ in "o". They go on with the same id counter, so
    // they cannot collide with the texts above.
    for (const char* code : kCardPPECodes)
      Put(ldCard, ++id, {{"n", "PPOM"}, {"o", code}, {"ghs", ""}, {"s", ""}, {"t", std::string("equipment ") + code}},
          "CZ", "PPOM");
    // The id must equal context.CompanyId below.
    Put(ldCompany, 7, {{"n", "Bench company"}, {"street", "Street 1"}, {"city", "Brno"}});
    Put(ldTIS, 8, {{"n", "Poison centre"}, {"lng", "CZ"}, {"t", "Poison centre, Prague"}});
    for (int s = 1; s <= kSubstances; ++s)
      Put(ldEccs, 2000 + s, {{"t", "Substance " + std::to_string(s)}, {"c", std::to_string(100 + s) + "-00-1"}}, "CZ");

    Put(ldFiles, 1, {{"name", "Store"}, {"filename", "table_1"}, {"no", 1}});
    store.all->CreateObject(ldtable0, 1);
    for (int i = 1; i <= kItems; ++i) {
      json h = json::array(), items = json::array();
      // An item has 3 to 5 statements, two codes apart and wrapping at 12, so none repeats within
      // an item. Item 1 has four: H302, H304, H306 and H308.
      for (int k = 0; k < 3 + i % 3; ++k) h.push_back(CardCode(1 + (i + 2 * k) % kClasses));
      // The remainder keeps the ids within 2001 to 2040, the substances written above: item 39
      // starts at 2040 and goes on with 2001. A braced list of three values becomes a nested
      // array, one component per entry.
      for (int k = 0; k < 4; ++k) items.push_back({2000 + 1 + (i + k) % kSubstances, "5-10", 0});
      Put(ldtable0, i,
          {{"prod_id", i},
           {"nazev_prod", "Product " + std::to_string(i)},
           {"h", h},
           {"class", h},
           {"p", json::array()},
           {"skupenstvi", i % 3},
           {"items", items}});
    }
    SetCurrentRegisterTable(ldtable0);
    // Selected after the last item is written, since a result taken earlier would lack rows.
    rows = QuietSelect(ldtable0, {}, "", 0, {"nazev_prod"}, {});
    context.CompanyId = 7;
    context.CustomerId = "BENCH";
    context.Language = "CZ";
    request.Items = ldtable0;
    request.PPE = {true, true, false, true, true, false, false, false};
    // A fixed date keeps the document the same whatever day the benchmark runs.
    request.Date = QDate(2026, 12, 16);
  }
  // The destructor body runs before the members are destroyed, so the current register table is
  // reset while the store still exists.
  ~CardFixture() { SetCurrentRegisterTable(ldNone); }
  void Open(LoadData table) { store.Open(table)->EnsureTable(); }
  void Put(LoadData table, int64_t id, const json& data, const std::string& lang = "A", const std::string& ic = "") {
    store.Put(table, id, data, lang, &ic);
  }

  // Declared first and so destroyed last, after the rows that were selected from it.
  bench::TBenchStore store{"BENCH"};
  std::unique_ptr<TSQLUlvekTableDB> rows;
  TSafetyCardContext context;
  TSafetyCardRequest request;
};

// Called ahead of the timing loops, so building the fixture is not measured.
CardFixture& CF() {
  static CardFixture f;
  return f;
}

// What every card needs whatever it prints: the item's classification and composition.
void BM_ClassAndCompositionBaseline(benchmark::State& st) {
  CardFixture& f = CF();
  for (auto _ : st) {
    size_t n = 0;
    // Rows of a result count from 1, so RowCount() itself is the last valid index.
    for (int r = 1; r <= f.rows->RowCount(); ++r) {
      // the classification reads the composition too (the components that carry each statement)
      TClassInfo info;
      LoadCardClassInfo(info, ldtable0, f.rows->GetID(r), "CZ", f.context.Text);
      n += info.H.size() + info.Components.size();
    }
    // Using the sum keeps the compiler from dropping the loads as unused work.
    benchmark::DoNotOptimize(n);
  }
  st.SetItemsProcessed(st.iterations() * kItems);
}
BENCHMARK(BM_ClassAndCompositionBaseline)->Unit(benchmark::kMillisecond);

void BM_CardDocument(benchmark::State& st) {
  CardFixture& f = CF();
  for (auto _ : st) {
    auto doc = CreateSafetyCardData(*f.rows, f.request, f.context);
    benchmark::DoNotOptimize(doc->Count());
  }
  // Counted in items, as in the baseline, so the two rates can be compared directly.
  st.SetItemsProcessed(st.iterations() * kItems);
}
BENCHMARK(BM_CardDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
