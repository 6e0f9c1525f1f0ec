// The texts of item columns and stored values, each beside the baseline of
// reading the same cells' raw strings:
// - the background fill of a register file of 100,000 items (the sample
//   data's codes) in a view of 12 columns: every cell's text computed and
//   cached, on one core;
// - one page of 40 rows x 12 columns painted with the rows' texts empty and
//   the code caches warm;
// - the value texts of 100,000 safety-data-sheet rows (typ, producer_id,
//   kategorie, lastmodifieddate).

#include <benchmark/benchmark.h>

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/store/GridBinding.h"
#include "data/store/GridTextCache.h"
#include "data/store/GridTree.h"
#include "server/DataKeys.h"
#include "tests/peer/PeerSampleFiles.h"
#include "views/CellTexts.h"
#include "views/ValueTexts.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

// One Fixture, built by the first call of Shared(), fills an item table and a sheet table, gives
// each a grid that holds a text cache, and selects the columns to be read. The benchmarks then
// turn the same cells either into display texts, through TItemTexts or TValueTexts, or straight
// into QStrings as the baseline. The fill benchmarks clear the grid's cache at the start of a
// pass, while the page benchmark clears just its rows' texts. The application state and data are
// set as globals, so the fixture sets them before loading and resets them before it goes. main
// sets the number and date formats ahead of the first text.
constexpr int kItems = 100000;
constexpr int kPageRows = 40;
// The order matters: the fixture selects the fields in this order and the loops pair column c with
// kKeys[c]. A key added here needs kColumns raised too, since FirstColumn counts back from the end
// by that number.
const char* const kKeys[] = {"h",   "p",  "class", "zpusob_skladovani", "aou", "skla", "sword", "ghs", "bl",
                             "adr", "cv", "tn"};
constexpr int kColumns = 12;

// A grid without a view: it exists so that the data set has a binding whose Cache() hands out a
// text cache.
class TBenchGrid final : public IGridBinding {
 public:
  TGridTextCache* Cache() override { return &cache; }
  TGridTextCache cache;
};

struct Fixture {
  Fixture() {
    state = std::make_unique<tState>();
    state->SetLanguage("CZ");
    // The state and then the data are made current before any rows are loaded, as the later steps
    // work on these globals.
    SetAppState(state.get());
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
    SetAllData(all.get());
    SetDataKeySettings(false, false);
    LoadReferenceRows();
    // Sets which columns of the looked-up tables are visible, and in what order.
    Columns(ldClass, {"t", "cl"});
    Columns(ldStorage, {"t", "p", "typ", "unit"});
    Columns(ldProducer, {"vyrobce"});
    Columns(ldMSDSCategory, {"t"});
    // The items refer to storage rows 1 and 2, and the sheets to category 1 below, so these ids
    // must stay in step with FillItems and FillSheets.
    Put(ldStorage, 1, R"({"t":"Sklad hořlavin","p":2.5,"typ":1,"unit":"m2"})", "CZ");
    Put(ldStorage, 2, R"({"t":"Sklad žíravin","p":1,"typ":1,"unit":"m2"})", "CZ");
    Put(ldMSDSCategory, 1, R"({"t":"Čisticí prostředky"})", "CZ");
    Put(ldFiles, 1, R"({"name":"Sklad","filename":"sklad","no":1})", "A");
    Put(ldTranslator, 900001, R"({"n":"userlist","v":["Referenční","Vlastní"]})", "CZ", "userlist");
    all->CreateObject(ldtable0, 1);
    items = all->GetObject(ldtable0);
    FillItems();
    FillSheets();
    auto itemGrid = std::make_unique<TBenchGrid>();
    // The address is taken before the move, after which itemGrid is null. The grid itself stays
    // where it is on the heap, so the pointer is good as long as the data set keeps the grid.
    itemCache = &itemGrid->cache;
    dynamic_cast<TVisualData*>(items)->AddGrid(std::move(itemGrid));
    auto sheetGrid = std::make_unique<TBenchGrid>();
    sheetCache = &sheetGrid->cache;
    dynamic_cast<TVisualData*>(all->GetObject(ldMSDS))->AddGrid(std::move(sheetGrid));
    TTexts fields(std::begin(kKeys), std::end(kKeys));
    // Both selects come after the fills, so that the results hold the 100,000 rows of each table.
    rows = items->Select({}, "", 0, fields, {});
    sheets = all->GetObject(ldMSDS)->Select({}, "", 0, {"typ", "producer_id", "kategorie", "lastmodifieddate"}, {});
  }
  ~Fixture() {
    // The globals are cleared in the reverse order of their setting, before the members they point
    // to are destroyed.
    SetAllData(nullptr);
    SetAppState(nullptr);
  }

  void LoadReferenceRows() {
    const std::pair<LoadData, const char*> tables[] = {{ldGHSHP, "ghshp"},
                                                       {ldClass, "class"},
                                                       {ldHGHS, "hghs"},
                                                       {ldTranslator, "translator"},
                                                       {ldAdr, "adr"},
                                                       {ldIATA, "iata"},
                                                       {ldIMDG, "imdg"},
                                                       {ldProducer, "producer"},
                                                       {ldReportDefs, "reportdefs"},
                                                       {ldMSDS, "msds"}};
    for (const peer::TSampleFile& f : peer::SampleFiles()) {
      // With exceptions turned off, a text that is not JSON gives a discarded value, which is no
      // object, so the file is skipped by the next test. That test also makes sure that "table"
      // exists, because reading a missing key of a const object is undefined.
      const json doc = json::parse(f.Text, nullptr, false);
      if (!doc.is_object() || !doc.contains("table")) continue;
      for (const auto& [table, name] : tables) {
        if (doc["table"] != name) continue;
        for (const json& r : doc["rows"]) {
          const std::string lang = r.value("lang", std::string("A"));
          // A row without a language counts as "A". Rows in languages other than "A" and "CZ" are
          // left out.
          if (lang != "A" && lang != "CZ") continue;
          Put(table, r["id"].get<int64_t>(), r["data"].dump(), lang, r.value("indexchar", std::string()));
        }
      }
    }
  }
  TBasicData* Open(LoadData t) {
    // Creates the object at the first use of a table and reuses it afterwards, so Put can call
    // this for every row.
    if (!all->GetObject(t)) all->CreateObject(t);
    TBasicData* ds = all->GetObject(t);
    ds->EnsureTable();
    return ds;
  }
  void Columns(LoadData t, std::vector<RawUTF8> keys) {
    auto info = std::make_shared<TColumnsInfo>();
    for (auto& k : keys) {
      TColumnInfo c;
      c.Key = k;
      c.Visible = true;
      info->push_back(c);
    }
    Open(t)->Columns = info;
  }
  void Put(LoadData t, int64_t id, const std::string& data, const std::string& lang, const std::string& index = {}) {
    TBasicData* ds = Open(t);
    // The values are bound and just the table name is joined into the text. The modification date
    // and IndexInt are 0 for these rows. There is no transaction here; the callers that write many
    // rows open one.
    state->Database()->Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,?,0)",
        {id, lang, data, index});
  }

  // Items with the sample data's hazard statements, classes, ADR codes and
  // safety data sheets, in a few dozen combinations.
  void FillItems() {
    static const char* const hs[] = {R"(["H225","H319"])", R"(["H225","H319","H336"])",
                                     R"(["H290","H314"])", R"(["H301","H311","H331","H370"])",
                                     R"(["H226"])",        R"([])"};
    static const char* const ps[] = {R"(["P210","P233"])", R"(["P280","P305+P351+P338"])", R"(["P260"])",
                                     R"(["P301+P310","P331"])"};
    static const char* const classes[] = {"[1,7]", "[1,7,9]", "[3,5]", "[4,8]", "[2]", "[]"};
    static const char* const adr[] = {"30001", "30002", "30003", "30004", ""};
    // Keeps the 100,000 inserts in one transaction, ended by the Commit below, instead of a commit
    // for each row.
    TSqlTransaction tx(*state->Database());
    for (int i = 1; i <= kItems; ++i) {
      json d;
      d["n"] = "Položka " + std::to_string(i);
      // The remainders pick the combination. Item 7 takes hs[1] (H225, H319, H336), ps[3],
      // classes[1] and adr[2], which is 30003. Lists of 6, 4 and 5 entries repeat together after
      // 60 items.
      d["h"] = json::parse(hs[i % 6]);
      d["p"] = json::parse(ps[i % 4]);
      d["class"] = json::parse(classes[i % 6]);
      // Gives 1 or 2, the storage rows put in by the constructor.
      d["zpusob_skladovani"] = json::array({1 + i % 2});
      // An array of one entry, itself an array of four strings; for item 7 it is "2", "7", "5",
      // "0".
      d["aou"] = json::array({json::array({std::to_string(1 + i % 3), std::to_string(i % 50), "5", "0"})});
      // Several columns hold the same raw value under another key, so a difference in their times
      // comes from how the key's text is made.
      d["skla"] = d["aou"];
      d["sword"] = d["h"];
      d["ghs"] = d["class"];
      d["bl"] = i % 10 == 0 ? 2000001 : 0;
      d["adr"] = adr[i % 5];
      d["cv"] = adr[i % 5];
      d["tn"] = json::array({json::array({"Obchodní název " + std::to_string(i % 100), "CZ"})});
      // This field and "n" are stored but not among kKeys, so they are not selected.
      d["jn"] = "kg";
      Put(ldtable0, i, d.dump(), "A");
    }
    tx.Commit();
  }
  void FillSheets() {
    TSqlTransaction tx(*state->Database());
    for (int i = 1; i <= kItems; ++i) {
      // Two rows in three have the first producer. The type and category are the same throughout,
      // while the date moves on by 1,000 per row, so that no two rows share a date value.
      json d{{"nazev_prod", "List " + std::to_string(i)},
             {"typ", 0},
             {"producer_id", i % 3 ? 3840080 : 3840081},
             {"kategorie", 1},
             {"lastmodifieddate", 1700000000000LL + i * 1000LL}};
      Put(ldMSDS, 3000000 + i, d.dump(), "A");
    }
    tx.Commit();
  }

  // The order of the members matters at the end: the query results go first, then the data, and
  // the state last. The plain pointers between them own nothing.
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
  TBasicData* items = nullptr;
  TGridTextCache* itemCache = nullptr;
  TGridTextCache* sheetCache = nullptr;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  std::unique_ptr<TSQLUlvekTableDB> sheets;
};

// The benchmarks call this before their loops, so the long setup is not timed, and they share the
// one set of data.
Fixture& Shared() {
  static Fixture f;
  return f;
}

// The column of a key in the query result (the id comes first).
int FirstColumn(const TSQLUlvekTableDB& t) { return t.FieldCount() - kColumns; }

void BM_BackFillAllRowsTexts(benchmark::State& st) {
  Fixture& f = Shared();
  // The result has the id and 12 keys, 13 fields, so the first key is field 1.
  const int first = FirstColumn(*f.rows);
  size_t chars = 0;
  for (auto _ : st) {
    // Without this a second pass could take its texts from the cache and would no longer measure a
    // fill.
    f.itemCache->Clear();
    for (int r = 1; r <= f.rows->RowCount(); ++r)
      for (int c = 0; c < kColumns; ++c)
        chars += TItemTexts::GetCellText(nullptr, RawUTF8(f.rows->GetU(r, first + c)), {}, f.items, ldtable0, kKeys[c],
                                         c, f.rows->GetID(r))
                     .size();
  }
  benchmark::DoNotOptimize(chars);
  st.counters["rows"] = f.rows->RowCount();
  st.SetItemsProcessed(st.iterations() * f.rows->RowCount() * kColumns);
}

// One column over the first 10,000 rows, to see where the time of the fill goes.
void BM_BackFillOneColumn(benchmark::State& st) {
  Fixture& f = Shared();
  const int first = FirstColumn(*f.rows);
  // The argument is an index into kKeys, and the label shows that key beside the time.
  const int c = static_cast<int>(st.range(0));
  st.SetLabel(kKeys[c]);
  size_t chars = 0;
  for (auto _ : st) {
    f.itemCache->Clear();
    for (int r = 1; r <= 10000; ++r)
      chars += TItemTexts::GetCellText(nullptr, RawUTF8(f.rows->GetU(r, first + c)), {}, f.items, ldtable0, kKeys[c], c,
                                       f.rows->GetID(r))
                   .size();
  }
  benchmark::DoNotOptimize(chars);
  st.SetItemsProcessed(st.iterations() * 10000);
}

void BM_BackFillAllRowsRawStrings(benchmark::State& st) {
  Fixture& f = Shared();
  const int first = FirstColumn(*f.rows);
  size_t chars = 0;
  for (auto _ : st)
    for (int r = 1; r <= f.rows->RowCount(); ++r)
      for (int c = 0; c < kColumns; ++c) chars += QString::fromUtf8(f.rows->GetU(r, first + c)).size();
  benchmark::DoNotOptimize(chars);
  st.SetItemsProcessed(st.iterations() * f.rows->RowCount() * kColumns);
}

void PaintPage(benchmark::State& st, bool texts) {
  Fixture& f = Shared();
  const int first = FirstColumn(*f.rows);
  // The page covers result rows 5000 to 5039, so the table must have at least that many.
  const int top = 5000;
  std::vector<TDataRow> page(kPageRows);
  // Paints the page once and returns the number of characters. The timed passes and the warm-up
  // share it, and both variants store their text in the row, so the baseline carries that cost
  // too.
  auto paint = [&] {
    size_t chars = 0;
    for (int r = 0; r < kPageRows; ++r) {
      TDataRow& row = page[static_cast<size_t>(r)];
      for (int c = 0; c < kColumns; ++c) {
        const std::string_view raw = f.rows->GetU(top + r, first + c);
        const QString text = texts ? TItemTexts::GetCellText(nullptr, RawUTF8(raw), {}, f.items, ldtable0, kKeys[c], c,
                                                             f.rows->GetID(top + r))
                                   : QString::fromUtf8(raw);
        SetDataShowRow(row.Show, c, text);
        chars += text.size();
      }
    }
    return chars;
  };
  paint();  // the code caches warm
  for (auto _ : st) {
    // Clearing is inside the timing for both variants. The grid's own cache is left alone here, as
    // are the code caches.
    for (auto& row : page) row.Show.clear();  // the row caches empty
    benchmark::DoNotOptimize(paint());
  }
  st.SetItemsProcessed(st.iterations() * kPageRows * kColumns);
}
void BM_PaintPageTexts(benchmark::State& st) { PaintPage(st, true); }
void BM_PaintPageRawStrings(benchmark::State& st) { PaintPage(st, false); }

void BM_SheetValueTexts(benchmark::State& st) {
  Fixture& f = Shared();
  const char* const keys[] = {"typ", "producer_id", "kategorie", "lastmodifieddate"};
  // The four keys are the last fields of the result. The field number first + c is also what
  // GetValueText gets as its column, whereas the item benchmarks pass c itself, counted from 0.
  const int first = f.sheets->FieldCount() - 4;
  size_t chars = 0;
  for (auto _ : st) {
    f.sheetCache->Clear();
    for (int r = 1; r <= f.sheets->RowCount(); ++r)
      for (int c = 0; c < 4; ++c)
        chars += TValueTexts::GetValueText(nullptr, RawUTF8(f.sheets->GetU(r, first + c)), ldMSDS, keys[c], first + c,
                                           f.sheets->GetID(r))
                     .size();
  }
  benchmark::DoNotOptimize(chars);
  st.counters["rows"] = f.sheets->RowCount();
  st.SetItemsProcessed(st.iterations() * f.sheets->RowCount() * 4);
}

void BM_SheetRawStrings(benchmark::State& st) {
  Fixture& f = Shared();
  const int first = f.sheets->FieldCount() - 4;
  size_t chars = 0;
  for (auto _ : st)
    for (int r = 1; r <= f.sheets->RowCount(); ++r)
      for (int c = 0; c < 4; ++c) chars += QString::fromUtf8(f.sheets->GetU(r, first + c)).size();
  benchmark::DoNotOptimize(chars);
  st.SetItemsProcessed(st.iterations() * f.sheets->RowCount() * 4);
}

}  // namespace

// One pass already makes 1,200,000 texts, so the library is kept from repeating it.
BENCHMARK(BM_BackFillAllRowsTexts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BackFillAllRowsRawStrings)->Unit(benchmark::kMillisecond);
// DenseRange includes both ends, so columns 0 to 11 give twelve runs.
BENCHMARK(BM_BackFillOneColumn)->DenseRange(0, kColumns - 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaintPageTexts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintPageRawStrings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SheetValueTexts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SheetRawStrings)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Set before the benchmarks run, so the texts are made with Czech formats from the start and not
  // with the machine's own.
  SetLocalFormatSettings(CzechFormatSettings());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
