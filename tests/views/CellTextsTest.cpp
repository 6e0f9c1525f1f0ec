// The texts of item columns over the sample data: code lists, the language
// rule and the text cache, hazard and transport texts, the safety-data-sheet
// columns, trade names and notification history, the row status bits, and
// bad input that must never throw out of a paint.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <atomic>
#include <thread>

#include "data/numbers/DateUtils.h"
#include "tests/views/ItemTextsFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

class CellTextsTest : public ItemTextsFixture {
 protected:
  void SetUp() override {
    ItemTextsFixture::SetUp();
    // a sheet with one stored file (a reference row) and one of the customer's own
    const json stored = json::array({json::array({"list.pdf", "2024-01-15", 0, 2, 0})});
    Put(Open(ldMSDS), 1850010,
        {{"nazev_prod", "Ředidlo"},
         {"files", stored.dump()},
         {"lng", "[\"CZ\",\"EN\"]"},
         {"datum_expirace", "2027-06-30"}});
    Put(Open(ldMSDS), 3850010, {{"nazev_prod", "Vlastní list"}, {"files", stored.dump()}});
    // an ADR code valid for road and sea only
    Put(Open(ldAdr), 3850001, {{"un", "1993"}, {"a_c", "3"}, {"kl_kod", "F1"}, {"ob_sk", "III"}, {"lq1", "5 L"}}, "CZ");
    Put(Open(ldIMDG), 3850001, {{"adr", 3850001}, {"t", "FLAMMABLE LIQUID, N.O.S."}});
  }
};

TEST_F(CellTextsTest, AStoredNullIsAnEmptyCellForEveryKey) {
  for (const char* key :
       {"h",   "class", "producer_id", "aou", "vocc", "rspa",  "urceni", "sword",    "ghs", "cllabel", "bl",
        "url", "adr",   "cv",          "sl",  "tn",   "phist", "scenar", "pcn_date", "n",   "unknown"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Cell("null", key), "");
    EXPECT_EQ(Cell("null", key, ldNone, 0, {}, false), "");
  }
}

TEST_F(CellTextsTest, CodeListsAndDirectListsShowTheTextsOfTheirCodes) {
  struct Case {
    const char* value;
    const char* key;
    const char* shown;
  };
  const Case cases[] = {
      {"[1,2]", "class", "Hořlavá kapalina, kategorie 2, Hořlavá kapalina, kategorie 3"},
      {"3840080", "producer_id", "Chemie Vzorek a.s."},
      {"3840081", "supplier", "Distribuce Morava s.r.o."},
      {R"(["H225","H319"])", "h", "H225, H319"},
      {"2000001", "blname", "Čisticí směs A"},
      {"[99]", "class", ""},  // a code the list does not know
      {"[]", "class", ""},
      {"3840099", "producer_id", ""},   // no such producer
      {"free text", "n", "free text"},  // keys without a rule keep the value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    EXPECT_EQ(Cell(c.value, c.key), QString::fromUtf8(c.shown));
    // without a list, and without a grid that shows it, the same texts
    EXPECT_EQ(Cell(c.value, c.key, ldNone, 0, {}, false), QString::fromUtf8(c.shown));
  }
}

TEST_F(CellTextsTest, AnotherRowLanguageIsFormattedCodeByCodeAndThenReadFromTheGridsCache) {
  TGridTextCache& cache = ShowInGrid(ldtable0);
  // the current language: the whole array at once, kept under the whole value
  EXPECT_EQ(Cell(R"(["H225","H319"])", "h"), "H225, H319");
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_TRUE(cache.Find(TItemTexts::CodeCacheKey(ldGHSHP, "h", R"(["H225","H319"])", "CZ")).has_value());
  cache.Clear();
  // another language: code by code, each code cached under its language
  EXPECT_EQ(Cell(R"(["H225","H319"])", "h", ldtable0, 1, "EN"), "H225, H319");
  EXPECT_EQ(cache.Count(), 2u);
  EXPECT_TRUE(cache.Find(TItemTexts::CodeCacheKey(ldGHSHP, "h", "H225", "EN")).has_value());
  // painted again: the texts come from the cache (a changed cache entry shows)
  cache.Add(TItemTexts::CodeCacheKey(ldGHSHP, "h", "H319", "EN"), "cached");
  EXPECT_EQ(Cell(R"(["H225","H319"])", "h", ldtable0, 1, "EN"), "H225, cached");
  EXPECT_EQ(cache.Count(), 2u);
  // the last register table keeps no cache
  EXPECT_EQ(TItemTexts::ListCache(ldtable49), nullptr);
}

TEST_F(CellTextsTest, ColumnsWithTheSameFirstLettersNeverShareCachedTexts) {
  TGridTextCache& cache = ShowInGrid(ldtable0);
  Put(Columns(ldStatus, {"t"}), 1, {{"t", "Používá se"}}, "CZ");
  Put(Columns(ldStatusL, {"t"}), 1, {{"t", "Platný"}}, "CZ");
  Put(Columns(ldStorage, {"t"}), 1, {{"t", "Sklad hořlavin"}}, "CZ");
  Put(Columns(ldZPSK, {"t"}), 1, {{"t", "Skupina 1"}}, "CZ");
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(Cell("1", "stav_pouzivani"), "Používá se");
    EXPECT_EQ(Cell("1", "statusl"), "Platný");
    EXPECT_EQ(TItemTexts::CodeListText("1", "zpusob_skladovani", ldStorage, false, ldtable0, {}),
              FormatDataValue("1", "zpusob_skladovani", ldStorage, {}, DesktopTextContext()));
    EXPECT_TRUE(TItemTexts::CodeListText("1", "zpusob_skladovani", ldStorage, false, ldtable0, {})
                    .startsWith("Sklad hořlavin"));
    EXPECT_EQ(TItemTexts::CodeListText("1", "zpsk", ldZPSK, false, ldtable0, {}), "Skupina 1");
  }
  EXPECT_EQ(cache.Count(), 4u);
  // an unknown code is cached as a blank and shows as an empty part
  EXPECT_EQ(Cell("7", "statusl"), "");
  EXPECT_EQ(cache.Find(TItemTexts::CodeCacheKey(ldStatusL, "statusl", "7", "CZ")), QString(" "));
  EXPECT_EQ(Cell("7", "statusl"), "");
}

TEST_F(CellTextsTest, TranslatedChoicesAreCachedPerLanguage) {
  TGridTextCache& cache = ShowInGrid(ldtable0);
  Translation(3850001, {{"n", "cmb_urceni"}, {"v", {"Prodej", "Vlastní spotřeba"}}});
  Translation(3850002, {{"n", "btn_substance"}, {"v", {"Směs", "Látka"}}});
  EXPECT_EQ(Cell("1", "urceni"), "Vlastní spotřeba");
  EXPECT_EQ(Cell("0", "substance"), "Směs");
  EXPECT_EQ(Cell("5", "urceni"), "");        // no such item
  EXPECT_EQ(Cell("x", "urceni"), "Prodej");  // no number counts as 0
  EXPECT_TRUE(cache.Find(TItemTexts::CodeCacheKey(ldTranslator, "cmb_urceni", "1", "CZ")).has_value());
}

TEST_F(CellTextsTest, HazardAndTransportColumns) {
  struct Case {
    const char* value;
    const char* key;
    LoadData list;
    const char* shown;
  };
  const Case cases[] = {
      {R"(["H225","H319"])", "sword", ldtable0, "NEBEZPEČÍ"},
      {R"(["H319"])", "sword", ldtable0, "VAROVÁNÍ"},
      {"0", "cv", ldtable0, ""},
      {"[]", "sword", ldtable0, ""},
      {R"(["H225","H319"])", "ghs", ldNone, "02, 07"},
      {"[]", "ghs", ldNone, ""},
      {"", "ghs", ldNone, ""},
      {R"(["H225"])", "ghs", ldtable0, ""},  // symbols are shown instead
      {"30001", "un", ldtable0, "1263"},
      {"30001", "ob_sk", ldtable0, "II"},
      {"30001", "clcode", ldtable0, "F1"},
      {"30001", "lq1", ldtable0, "5 L"},
      {"30001", "adr", ldNone, "3"},
      {"30001", "adr", ldtable0, ""},  // labels are shown instead
      {"30001", "cv", ldtable0, "ADR, IMDG, IATA"},
      {"3850001", "cv", ldtable0, "ADR, IMDG"},  // road and sea only
      {"", "cv", ldtable0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    EXPECT_EQ(Cell(c.value, c.key, c.list), QString::fromUtf8(c.shown));
  }
}

TEST_F(CellTextsTest, SignalWordsInAnotherLanguageAreCachedByDangerLevel) {
  TGridTextCache& cache = ShowInGrid(ldtable0);
  cache.Add(TItemTexts::CodeCacheKey(ldNone, "sword", "2", "EN"), "Danger");
  EXPECT_EQ(Cell(R"(["H225"])", "sword", ldtable0, 1, "EN"), "Danger");
  EXPECT_EQ(Cell(R"(["H301","H319"])", "sword", ldtable0, 1, "EN"), "Danger");
}

TEST_F(CellTextsTest, SafetyDataSheetColumns) {
  state->SetSettings(json{{"URL", peer->URL()}, {"urlprefix", "cust1"}});
  EXPECT_EQ(Cell("0", "bl"), "");
  EXPECT_EQ(Cell("-3", "bl"), "");
  const QString summary = Cell("1850010", "bl");
  EXPECT_TRUE(summary.startsWith("15.01.2024\r\n")) << summary.toStdString();
  EXPECT_EQ(summary.count("\r\n"), 2);
  EXPECT_EQ(Cell("1850010", "datum_bl"), "15.01.2024");
  EXPECT_EQ(Cell("99", "datum_bl"), "");
  // the web address: a reference sheet whose first file is stored (in the common folder)
  const QString url = Cell("1850010", "url");
  EXPECT_TRUE(url.endsWith("api/msds/g/1850010")) << url.toStdString();
  EXPECT_EQ(Cell("0", "url"), "");
  // the customer's own sheet only with OwnMSDSLinks
  EXPECT_EQ(Cell("3850010", "url"), "");
  state->SetSettings(json{{"URL", peer->URL()}, {"urlprefix", "cust1"}, {"OwnMSDSLinks", true}});
  EXPECT_TRUE(Cell("3850010", "url").endsWith("api/msds/cust1/3850010")) << Cell("3850010", "url").toStdString();
  // a sheet without a stored file
  EXPECT_EQ(Cell("2000001", "url"), "");
  // the expiry date of the row's sheet, read through the value without a node
  EXPECT_EQ(Cell("1850010", "msdsdc"), "30.06.2027");
  EXPECT_EQ(Cell("2000001", "msdsdc"), "");
  EXPECT_EQ(Cell("0", "msdsdc"), "0");
}

TEST_F(CellTextsTest, TheSheetLanguagesAndOwnLinkComeFromTheRowsSheet) {
  Put(items, 3850030, {{"n", "S listem"}, {"bl", 1850010}});
  TGridNode node;
  EXPECT_EQ(TItemTexts::GetCellText(&node, "x", {}, items, ldtable0, "lng", 3, 3850030), "\"CZ\",\"EN\"");
  EXPECT_EQ(TItemTexts::GetCellText(&node, "x", {}, items, ldtable0, "lng", 3, 1), "");
  EXPECT_EQ(TItemTexts::GetCellText(nullptr, "x", {}, items, ldtable0, "eurl", 3, 3850030), "x");
}

TEST_F(CellTextsTest, TradeNamesHistoryAndChoices) {
  const QString epoch =
      FormatDateTime(QDateTime(QDate(1970, 1, 2), QTime(0, 0), QTimeZone::utc()), CzechFormatSettings());
  struct Case {
    const char* value;
    const char* key;
    QString shown;
  };
  const Case cases[] = {
      {R"([["Lihový čistič","CZ"],["Solo"],["Ředidlo S6006",2]])", "tn", "Lihový čistič (CZ), Ředidlo S6006 (2)"},
      {"[1,2]", "tn", ""},
      {"{\"a\":1}", "tn", ""},
      {"not json", "tn", ""},
      {R"([[86400000,"1.0","x","ABCD-1234"]])", "phist", epoch + " / 1.0 / UFI: ABCD-1234"},
      {R"([[86400000,"1.0","x"]])", "phist", ""},  // an entry of three items
      {R"([[86400000,"a","x","U1"],[86400000,"b","y","U2"]])", "phist",
       epoch + " / a / UFI: U1\r\n" + epoch + " / b / UFI: U2"},
      {"1", "scenar", "Ano"},
      {"0", "scenar", "Ne"},
      {"1", "bkneed", "Ano"},
      {"2024-03-05", "pcn_date", "05.03.2024"},
      {"5.3.2024", "pcn_date", ""},
      {"", "pcn_date", ""},
      {"[]", "customfile", ""},
      {"", "addonpublic", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    EXPECT_EQ(Cell(c.value, c.key), c.shown);
  }
}

TEST_F(CellTextsTest, TheFirstColumnComputesTheRowStatusOnce) {
  Put(items, 3850040, {{"n", "S listem a značkou"}, {"bl", 1850010}, {"mark", 1}, {"customfile", "[]"}});
  Put(items, 3850041, {{"n", "Vlastní soubor"}, {"customfile", "[[\"a.pdf\"]]"}});
  TGridNode node;
  TItemTexts::GetCellText(&node, "x", {}, items, ldtable0, "n", 0, 3850040);
  EXPECT_EQ(node.RowStatus, 11);
  // computed once: another row id does not change it
  TItemTexts::GetCellText(&node, "x", {}, items, ldtable0, "n", 0, 3850041);
  EXPECT_EQ(node.RowStatus, 11);
  TGridNode other;
  TItemTexts::GetCellText(&other, "x", {}, items, ldtable0, "n", 0, 3850041);
  EXPECT_EQ(other.RowStatus, 1 + 4);
  TGridNode later;
  TItemTexts::GetCellText(&later, "x", {}, items, ldtable0, "n", 2, 3850040);
  EXPECT_EQ(later.RowStatus, 0) << "only the first column computes the status";
}

TEST_F(CellTextsTest, RowFieldValuesComeFromTheNodeOrTheListsDataSet) {
  std::vector<std::optional<std::string>> cells{std::string("1"), std::string("12.5")};
  auto result = TSQLUlvekTableDB::FromCells({"ID", "voc"}, std::move(cells));
  TDataRow row{std::shared_ptr<TSQLUlvekTableDB>(std::move(result)), 1, {}, 0};
  EXPECT_EQ(TItemTexts::RowFieldValue(&row, "voc", ldtable0, 1), "12.5");
  EXPECT_EQ(TItemTexts::RowFieldValue(&row, "nazev_prod", ldtable0, 1), "Ethanol 96 %");
  EXPECT_EQ(TItemTexts::RowFieldValue(nullptr, "n", ldNone, 1), "0");
  EXPECT_EQ(TItemTexts::FieldValueByID("jn", ldtable0, 3), "kg");
  EXPECT_EQ(TItemTexts::FieldValueByID("jn", ldtable0, 999), "");
  EXPECT_EQ(TItemTexts::FieldValueByID("jn') or 1=1 --", ldtable0, 3), "");
}

TEST_F(CellTextsTest, BadInputGivesEmptyOrPartialTextsAndNeverThrows) {
  struct Case {
    const char* value;
    const char* key;
  };
  const Case cases[] = {
      {"[1,2]", "aou"},
      {"[[", "aou"},
      {"{}", "aou"},
      {"nic", "vocc"},
      {"[[1]]", "rsp_ks"},
      {"[1", "class"},
      {"\"", "h"},
      {"{\"Cl\":5}", "cllabelhttp"},
      {"[", "cllabelhttp"},
      {"abc", "bl"},
      {"1e999", "url"},
      {"[[\"x\"]]", "phist"},
      {"[[1,2,3,4,5]]", "tn"},
      {"abc", "sword"},
      {"{\"x\":[]}", "ghs"},
      {"-1", "lng"},
      {"", "cv"},
      {"99999999999999999999", "producer_id"},
      {"[[null]]", "sl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    EXPECT_NO_THROW(Cell(c.value, c.key));
    EXPECT_NO_THROW(Cell(c.value, c.key, ldNone, 0, {}, false));
    EXPECT_NO_THROW(Cell(c.value, c.key, ldtable0, 1, "EN"));
  }
  EXPECT_EQ(Cell("[[\"x\"]]", "phist"), "");
  EXPECT_EQ(Cell("[[1,2,3,4,5]]", "tn"), "1 (2)");
}

// The background fill and the main thread reach the same cache: reads and
// writes both take its lock (run under ThreadSanitizer).
TEST_F(CellTextsTest, TheMainThreadAndTheBackgroundFillShareTheCache) {
  TGridTextCache& cache = ShowInGrid(ldtable0);
  Put(Columns(ldStatusL, {"t"}), 1, {{"t", "Platný"}}, "CZ");
  std::atomic<int> wrong{0};
  auto paint = [&] {
    for (int i = 0; i < 200; ++i)
      if (TItemTexts::CodeListText("1", "statusl", ldStatusL, false, ldtable0, {}) != "Platný") ++wrong;
  };
  std::thread fill(paint);
  for (int i = 0; i < 50; ++i) cache.Clear();
  paint();
  fill.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace ulvek::test
