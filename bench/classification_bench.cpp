// The classification request of a 100-component mixture whose components
// carry received dossiers of 20 classification rows each, and the reading of
// an answer of 40 classifications; the baseline, in the same run, serialises
// and parses a JSON document of the same size.

#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "hazard/ClassShorter.h"
#include "hazard/ClassificationRecords.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

constexpr int kComponents = 100;
constexpr int kRows = 20;
constexpr int kClassifications = 40;

// Creates the data set on first use and ensures its table before inserting. IndexChar takes the
// row's "h" and is empty for rows without one, such as the notes.
void Put(tState& state, TAllData& all, LoadData table, int64_t id, const json& data) {
  if (!all.GetObject(table)) all.CreateObject(table);
  TBasicData* ds = all.GetObject(table);
  ds->EnsureTable();
  state.Database()->Execute(
      "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,?,0)",
      {id, "A", data.dump(), data.value("h", std::string())});
}

// Steps by 3, so the codes are distinct: 1 gives H203, 20 gives H260 and 40 gives H320.
std::string Code(int c) { return "H" + std::to_string(200 + c * 3); }

struct Fixture {
  Fixture() {
    state = std::make_unique<tState>();
    state->SetCustomerId("BENCH");
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
    SetAllData(all.get());
    SetAppState(state.get());
    TStaticClassIndex::ClearClassOrder();
    for (int c = 1; c <= kRows; ++c) Put(*state, *all, ldHGHS, c, {{"h", Code(c)}, {"class", c}, {"ghstyp", "GHS07"}});
    // A combined code for class 1, which the first row of each dossier below uses instead of H203.
    // Its id 100 lies clear of the rows 1 to 20.
    Put(*state, *all, ldHGHS, 100, {{"h", "H300/310"}, {"class", 1}, {"ghstyp", "GHS06"}});
    // The character code of the mark serves as the row id: 65 for A, 66 for B and 67 for C.
    for (const char* mark : {"A", "B", "C"}) Put(*state, *all, ldDossierNote, mark[0], {{"mark", mark}});
    for (int k = 0; k < kComponents; ++k) {
      TItemInfoRecord r;
      r.ID = 1000 + k;
      r.Source = 2;
      // Both ends are equal, so a component has one exact value, running from 0.5 to 6.5 and
      // repeating after seven components.
      r.ConcFrom = r.ConcTo = 0.5 + k % 7;
      r.DList = {"C", "E"};
      TDossierInfo& d = r.StudyDossier;
      d.eccsid = r.ID;
      // The lists are parallel: index i of each belongs to the same classification row, so every
      // pass must push one value to each of them. Rows 7 and 14 get 10 in m; rows 9 and 18 get 5
      // and 100 in scllow and sclhigh and have scl set.
      for (int c = 1; c <= kRows; ++c) {
        d.cl.push_back(std::to_string(c));
        d.h.push_back(c == 1 ? "H300/310" : Code(c));
        d.m.push_back(c % 7 == 0 ? 10 : 0);
        d.scllow.push_back(c % 9 == 0 ? 5 : 0);
        d.sclhigh.push_back(c % 9 == 0 ? 100 : 0);
        d.scl.push_back(c % 9 == 0);
      }
      d.rclass = {"3"};
      d.note = {"A B", "C"};
      d.ph = "7";
      d.ate = {100, 300, 0, 3, 0};
      // d refers into r, so it must not be used after this move.
      rec.components.push_back(std::move(r));
    }
    rec.item = json{{"kv", "1-5"}, {"ghs", 0}, {"rc", json::array({1003})}};
    // Called for its effect on rec, not for the returned request: nothing else here fills
    // rec.classitems, which the answer's items are made from below.
    BuildClassificationRequest(rec, {});

    // Codes and texts are parallel arrays, so three "pdur" codes come with three "pdurtext"
    // entries. The class numbers go up to 40, beyond the 20 that have rows in the store.
    json classes = json::array();
    for (int c = 1; c <= kClassifications; ++c)
      classes.push_back({{"code", c},
                         {"ctext", "Hazard class " + std::to_string(c)},
                         {"cltyp", "Cls. " + std::to_string(c)},
                         {"h", {Code(c)}},
                         {"htext", {"Statement text of " + Code(c) + " that runs for a while."}},
                         {"pdur", {"P210", "P233", "P280"}},
                         {"pdurtext", {"Keep away from heat.", "Keep container tightly closed.", "Wear gloves."}},
                         {"post", {"P305+P351+P338"}},
                         {"posttext", {"IF IN EYES: Rinse cautiously with water for several minutes."}},
                         {"pdop", json::array()},
                         {"pdoptext", json::array()},
                         {"typ", c % 2},
                         {"et", "text"},
                         {"ed", "GHS07"},
                         {"ec", "Warning"}});
    json items = json::array();
    for (const TClassificationItem& ci : rec.classitems) items.push_back(ClassificationItemToJSON(ci));
    answer =
        json{{"status", "Ok"},
             {"class", classes},
             {"label", {{"euh", json::array()}, {"other", json::array()}, {"removed", json::array()}}},
             {"euh", {{{"veta", "EUH066"}, {"t", "Dry skin."}, {"o", 1}}}},
             {"items", items},
             {"npk", {{"pel", json::array()}, {"npk", json::array()}, {"oel", json::array()}, {"stel", json::array()}}},
             {"adr", "UN 1993"},
             {"plist", {{{"veta", "P210"}, {"t", "Keep away."}, {"o", 0}}}}}
            .dump();
    // Built again now that rec.classitems is filled, which is the state BM_BuildRequest starts
    // from, so the baseline handles a request made from the same record.
    request = BuildClassificationRequest(rec, {});
  }
  ~Fixture() {
    SetAppState(nullptr);
    SetAllData(nullptr);
  }
  // Must stay ahead of all, which holds a raw pointer to it, so that it is destroyed last.
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
  TClassificationRecord rec;
  json request;
  std::string answer;
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BM_BuildRequest(benchmark::State& st) {
  Fixture& f = F();
  size_t bytes = 0;
  for (auto _ : st) {
    // The record is passed without a copy, so the iterations work on the same one. Building and
    // writing out the text are timed together.
    const std::string text = BuildClassificationRequest(f.rec, {}).dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  st.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_BuildRequest)->Unit(benchmark::kMillisecond);

void BM_BuildRequestBaseline(benchmark::State& st) {
  Fixture& f = F();
  // Written out once before the loop; an iteration then parses this text and writes it again, the
  // bare JSON cost of a request of this size.
  const std::string text = f.request.dump();
  for (auto _ : st) {
    const json doc = json::parse(text);
    const std::string again = doc.dump();
    benchmark::DoNotOptimize(again.data());
  }
  st.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_BuildRequestBaseline)->Unit(benchmark::kMillisecond);

void BM_ReadAnswer(benchmark::State& st) {
  Fixture& f = F();
  for (auto _ : st) {
    TClassificationRecord rec;
    // Starts from a new record with 100 default items, the number of components the answer was
    // made for, so no iteration sees what an earlier one read.
    rec.classitems.resize(kComponents);
    const TClassificationReading r = ReadClassificationResult(rec, f.answer);
    benchmark::DoNotOptimize(r.Usable);
  }
  st.counters["bytes"] = double(f.answer.size());
}
BENCHMARK(BM_ReadAnswer)->Unit(benchmark::kMillisecond);

void BM_ReadAnswerBaseline(benchmark::State& st) {
  Fixture& f = F();
  for (auto _ : st) {
    // Parses the same answer text that BM_ReadAnswer gets and writes it out again, which the
    // reading does not have to do.
    const json doc = json::parse(f.answer);
    const std::string again = doc.dump();
    benchmark::DoNotOptimize(again.data());
  }
  st.counters["bytes"] = double(f.answer.size());
}
BENCHMARK(BM_ReadAnswerBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
