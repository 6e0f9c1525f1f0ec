// Shared look-ups: column texts of stored values, the transfer document of a
// safety data sheet, products made of mixtures, catalogue list marks and
// entries, statement groups by hazard class, and the CLP label rule.

#include "hazard/ReferenceLookups.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <mutex>

#include "data/store/QueryResult.h"
#include "hazard/LabelRules.h"
#include "server/RequestBuilders.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "tests/hazard/CatalogueFixture.h"
#include "tests/support/HazardRows.h"
#include "tests/support/ServerSeamFakes.h"

namespace ulvek {
namespace {

using test::CatalogueFixture;
using json = nlohmann::ordered_json;

TColumnInfo Column(const char* key, uint8_t typeCode = 0) {
  TColumnInfo c;
  c.Key = key;
  c.TypeCode = typeCode;
  return c;
}

class ReferenceLookupsTest : public CatalogueFixture {
 protected:
  void SetUp() override {
    CatalogueFixture::SetUp();
    TBasicData* tr = Open(ldTranslator);
    Insert(tr, 1, {{"n", "yes"}, {"t", "ano"}});
    Insert(tr, 2, {{"n", "no"}, {"t", "ne"}});
    Insert(tr, 3, {{"n", "btn_substance"}, {"v", json::array({"látka", "směs", "výrobek"})}});
    TBasicData* st = Table(ldState, {"t"});
    Insert(st, 10, {{"t", "kapalné"}}, "A", 0, "", 2);
    Insert(st, 11, {{"t", "pevné"}}, "A", 0, "", 1);
    Insert(Open(ldAdr), 12, {{"un", "1263"}, {"a_c", "3"}, {"lq1", "5 L"}, {"lq2", ""}, {"t", "PAINT"}});
    Substance(5,
              {{"t", "ethanol"}, {"e", "200-578-6"}, {"c", "64-17-5"}, {"i", "603-002-00-5"}, {"d", "C"}, {"url", ""}});
    Substance(7, {{"t", "acetone"}, {"c", "67-64-1"}, {"d", "[\"D\",\"S1\"]"}, {"url", "https://d/7"}});
    Substance(9, {{"t", "oil"}, {"e", "232-455-8"}, {"d", ""}, {"url", "https://d/9"}});
    Info(1, {{"eccsid", 7}, {"du", "XA"}});
  }
};

// --- cell texts ---------------------------------------------------------------

TEST_F(ReferenceLookupsTest, NullOrEmptyValueShowsNothingInAnyColumn) {
  for (const TColumnInfo& column : {Column("items"), Column("adr"), Column("scenar"), Column("substance"),
                                    Column("skupenstvi"), Column("seznam", 3), Column("nazev")}) {
    SCOPED_TRACE(column.Key);
    EXPECT_EQ(ColumnValueText(json(), column, Text()), "");
    EXPECT_EQ(ColumnValueText(json(""), column, Text()), "");
  }
}

TEST_F(ReferenceLookupsTest, ColumnTextsByKeyAndType) {
  struct Case {
    json value;
    TColumnInfo column;
    const char* shown;
  };
  const Case cases[] = {
      {json::parse(R"([[5,"10"],[7,"2"]])"), Column("items"), "Index: 603-002-00-5, CAS: 67-64-1"},
      {"12", Column("adr"), "UN 1263, 3,LQ1 5 L, LQ2 "},
      {true, Column("scenar"), "ano"},
      {0, Column("scenar"), "ne"},
      {1, Column("substance"), "směs"},
      {7, Column("substance"), ""},  // no such kind
      {"[2,1]", Column("skupenstvi"), "kapalné, pevné"},
      {"[1]", Column("other", 3), "pevné"},  // the list type formats by its key's table
      {"[1]", Column("other"), "[1]"},       // any other column: the plain value
      {"Aceton", Column("nazev"), "Aceton"},
      {json::parse("[1,2]"), Column("nazev"), "[1,2]"},
  };
  // the list column's key resolves to the physical-state table for this case
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column.Key + " " + c.value.dump());
    TColumnInfo column = c.column;
    if (column.Key == "other" && column.TypeCode == 3) column.Key = "skupenstvi";
    EXPECT_EQ(ColumnValueText(c.value, column, Text()), QString::fromUtf8(c.shown));
  }
  // numbers of a plain column take the caller's formats
  EXPECT_EQ(ColumnValueText(2.5, Column("nazev"), Text()), "2.5");
  EXPECT_EQ(ColumnValueText(2.5, Column("nazev"), TTextContext{state->GetLanguage(), CzechFormatSettings()}), "2,5");
  EXPECT_EQ(VariantToJSONText(json::parse(R"({"a":[1,"x"]})")), R"({"a":[1,"x"]})");
  EXPECT_EQ(VariantToJSONText(json("a\"b")), R"("a\"b")");
}

class MsdsTransferTest : public ReferenceLookupsTest {
 protected:
  void SetUp() override {
    ReferenceLookupsTest::SetUp();
    Insert(
        Open(ldTableInfo), 1,
        {{"n", "table"}, {"cols", json::parse(R"([["nazev_prod","c"],["vyrobce","c"],["skupenstvi","l"],["scenar","cf"],
                                     ["adr","c"],["poznamka","m"],["files","c"],["prazdne","c"],["h","jli"]])")}});
    Insert(Open(ldTranslator), 10,
           {{"n", "table"},
            {"typ", "1"},
            {"cols", json::parse(R"([["nazev_prod","Název"],["vyrobce","Výrobce"],["skupenstvi","Skupenství"],
                                     ["scenar","Scénář"],["adr","ADR"],["poznamka","Poznámka"]])")},
            {"t", "Položky"}});
    auto columns = std::make_shared<TColumnsInfo>();
    for (const TColumnInfo& c : {Column("nazev_prod"), Column("vyrobce"), Column("skupenstvi", 3), Column("scenar", 6),
                                 Column("adr"), Column("poznamka")})
      columns->push_back(c);
    Open(ldMSDS)->Columns = columns;
  }
  struct TransferRow {
    int64_t id;
    json data;
  };
  std::vector<TransferRow> TransferRows() {
    std::vector<TransferRow> out;
    TBasicData* transfer = all->GetObject(ldMSDSTransfer);
    if (!transfer) return out;
    auto rows = transfer->Select({}, "order by id", qfOrderBy, {"data"}, {});
    for (int r = 1; r <= rows->RowCount(); ++r) out.push_back({rows->GetID(r), json::parse(rows->GetU(r, "data"))});
    return out;
  }
};

TEST_F(MsdsTransferTest, ShownMembersBecomeRowsNumberedByTheirPosition) {
  Insert(Open(ldMSDS), 40,
         {{"nazev_prod", "Ředidlo \"S 6006\""},  // 1: only with all fields
          {"kategorie", 3},                      // 2: never
          {"vyrobce", "Barvy a laky"},           // 3
          {"neznamy", "x"},                      // 4: no column of the item table
          {"skupenstvi", "[2]"},                 // 5
          {"scenar", false},                     // 6: a yes/no column shows "ne"
          {"adr", 0},                            // 7: no ADR code
          {"poznamka", "  "},                    // 8: blank
          {"files", "[1]"}});                    // 9: never
  ASSERT_TRUE(BuildMsdsTransferData(false, 40, Text()));
  auto rows = TransferRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, 3);
  EXPECT_EQ(rows[0].data, json::parse(R"({"key":"vyrobce","value":"Barvy a laky","keyname":"Výrobce",
                                         "valuename":"Barvy a laky"})"));
  EXPECT_EQ(rows[1].id, 5);
  EXPECT_EQ(rows[1].data["valuename"], "kapalné");
  EXPECT_EQ(rows[1].data["value"], "[2]");
  EXPECT_EQ(rows[2].id, 6);
  EXPECT_EQ(rows[2].data["value"], false);
  EXPECT_EQ(rows[2].data["valuename"], "ne");

  // all fields: the product name joins, quotes and all; the table is filled anew
  ASSERT_TRUE(BuildMsdsTransferData(true, 40, Text()));
  rows = TransferRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].id, 1);
  EXPECT_EQ(rows[0].data["valuename"], "Ředidlo \"S 6006\"");
  EXPECT_EQ(rows[0].data["keyname"], "Název");
}

// A stored list reads as its codes, also for a member the sheet list has no
// column of: it is read by the item table's column.
TEST_F(MsdsTransferTest, AStoredListIsOfferedAsItsCodesNotAsJSON) {
  Insert(Open(ldMSDS), 43, {{"h", json::array({"H225", "H336"})}, {"vyrobce", "Y"}});
  ASSERT_TRUE(BuildMsdsTransferData(false, 43, Text()));
  const auto rows = TransferRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].data["key"], "h");
  const std::string shown = rows[0].data["valuename"];
  EXPECT_NE(shown.find("H225"), std::string::npos) << shown;
  EXPECT_NE(shown.find("H336"), std::string::npos) << shown;
  EXPECT_EQ(shown.find_first_of("[]\""), std::string::npos) << shown;
}

TEST_F(MsdsTransferTest, NothingToShowLeavesTheTableAsItWas) {
  Insert(Open(ldMSDS), 41, {{"vyrobce", "X"}});
  Insert(Open(ldMSDS), 42, {{"kategorie", 1}, {"adr", "0"}, {"poznamka", ""}});
  ASSERT_TRUE(BuildMsdsTransferData(false, 41, Text()));
  EXPECT_FALSE(BuildMsdsTransferData(false, 42, Text()));
  EXPECT_FALSE(BuildMsdsTransferData(false, 999, Text()));  // no such row
  const auto rows = TransferRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].data["key"], "vyrobce");
}

// --- composition and substances --------------------------------------------------

TEST_F(ReferenceLookupsTest, CatalogueListMarks) {
  struct Case {
    const char* code;
    int64_t id;
    double concentration, limit;
    bool found;
  };
  const Case cases[] = {
      {"C", 5, 0, 0, true},  {"D", 5, 0, 0, false},  // letters of "d"
      {"S", 7, 0, 0, true},                          // an item of a JSON array that begins with it
      {"X", 7, 0, 0, true},  {"A", 7, 0, 0, true},   // "du" of the info row
      {"C", 7, 0, 0, false}, {"D", 9, 0, 0, false},  // no marks
      {"C", 0, 0, 0, false}, {"C", -5, 0, 0, false},
      {"C", 5, 5, 1, true},  {"C", 5, 0.5, 1, false},  // with a concentration it must reach the limit
      {"C", 5, 1, 1, true},  {"D", 5, 5, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.id) + " " + std::to_string(c.concentration));
    EXPECT_EQ(EccsListContains(c.code, c.id, c.concentration, c.limit), c.found);
  }
}

TEST_F(ReferenceLookupsTest, ProductOfMixturesSumsTheComponentsShares) {
  Insert(Open(ldMSDS), 50, {{"items", json::parse(R"([[5,"10"],[7,"20-40"]])")}});
  Insert(Open(ldMSDS), 51, {{"items", json::parse(R"([[5,"10"],[9,"4"]])")}});
  Insert(Open(ldMSDS), 52, {{"items", json::parse(R"([[9,"100"]])")}});  // not part of the product
  TItemInfoRecords components;
  LoadMixtureComponents("[[50,50],[51,50]]", components);
  ASSERT_EQ(components.size(), 3u);
  // sorted by the upper end: 7 (10-20), 5 (5+5), 9 (2)
  EXPECT_EQ(components[0].ID, 7);
  EXPECT_DOUBLE_EQ(components[0].ConcFrom, 10);
  EXPECT_DOUBLE_EQ(components[0].ConcTo, 20);
  EXPECT_EQ(components[1].ID, 5);
  EXPECT_DOUBLE_EQ(components[1].ConcFrom, 10);
  EXPECT_DOUBLE_EQ(components[1].ConcTo, 10);
  EXPECT_EQ(components[1].IndexNumber, "603-002-00-5");  // catalogue data loaded
  EXPECT_EQ(components[2].ID, 9);
  EXPECT_DOUBLE_EQ(components[2].ConcTo, 2);

  LoadMixtureComponents("[[51,25]]", components);
  ASSERT_EQ(components.size(), 2u);
  EXPECT_DOUBLE_EQ(components[0].ConcTo, 2.5);
  EXPECT_DOUBLE_EQ(components[1].ConcTo, 1);

  for (const char* none : {"", "[]", "[[999,50]]", "not json"}) {
    LoadMixtureComponents(none, components);
    EXPECT_TRUE(components.empty()) << none;
  }
}

TEST_F(ReferenceLookupsTest, CatalogueEntriesByAnyNumber) {
  RawUTF8 lists, address;
  FindEccsEntries("200-578-6", "67-64-1", "", "", lists, address);  // ethanol by EC, acetone by CAS
  EXPECT_EQ(json::parse(lists), json::parse(R"(["C","D","S1"])"));
  EXPECT_EQ(address, "https://d/7");  // the first row without one is passed over

  FindEccsEntries("", "", "603-002-00-5", "", lists, address);
  EXPECT_EQ(json::parse(lists), json::parse(R"(["C"])"));
  EXPECT_EQ(address, "");

  FindEccsEntries("232-455-8", "", "", "", lists, address);  // found, but without marks
  EXPECT_EQ(lists, "[]");
  EXPECT_EQ(address, "https://d/9");

  for (const char* ec : {"999-999-9", "%", "200-578-_", ""}) {
    lists = "x";
    address = "x";
    FindEccsEntries(ec, "", "", "", lists, address);
    EXPECT_EQ(lists, "{}") << ec;
    EXPECT_EQ(address, "") << ec;
  }
}

// --- statements ---------------------------------------------------------------

class SentenceGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry.Open();
    test::PutHazardRows(*registry.state, *registry.all);
    SetDataKeySettings(true, false);  // classes by their short code
  }
  void TearDown() override { registry.Close(); }
  THGHSInfo Info(const char* classes) {
    THGHSInfo info;
    LoadHGHSInfo(info, classes, {}, true);
    return info;
  }
  test::THazardRegistry registry;
};

TEST_F(SentenceGroupsTest, OneLinePerClassWithTheItemsCodes) {
  THGHSInfo info = Info("[1,4,9]");
  const TTexts codes = {"H225", "H301", "H410", "EUH066"};
  EXPECT_EQ(FormatHazardSentenceGroups(info, codes, true),
            (TTexts{"Flam. Liq. 2, H225", "Acute Tox. 3, H301", "Aquatic Chronic 1, H410", "EUH066"}));
  EXPECT_EQ(FormatHazardSentenceGroups(info, codes, false), (TTexts{"H225", "H301", "H410", "EUH066"}));
  // a class without the item's codes keeps its caption only with captions
  EXPECT_EQ(FormatHazardSentenceGroups(info, {"H225"}, true),
            (TTexts{"Flam. Liq. 2, H225", "Acute Tox. 3", "Aquatic Chronic 1"}));
  EXPECT_EQ(FormatHazardSentenceGroups(info, {"H225"}, false), (TTexts{"H225"}));
}

TEST_F(SentenceGroupsTest, PatternGivesEveryClassALineAndIsNoFormatString) {
  THGHSInfo info = Info("[1,4]");
  EXPECT_EQ(FormatHazardSentenceGroups(info, {"H225", "EUH066"}, true, "<b>%</b>: %"),
            (TTexts{"<b>Flam. Liq. 2</b>: H225", "<b>Acute Tox. 3</b>: "}));
  EXPECT_EQ(FormatHazardSentenceGroups(info, {"H301"}, false, "% [%] %s %d"), (TTexts{" [] %s %d", " [H301] %s %d"}));
}

TEST_F(SentenceGroupsTest, PrecedenceRulesDropAndAddClasses) {
  // Acute Tox. 2 (5) sets Acute Tox. 3 (4) apart: that class gives no line
  THGHSInfo removed = Info("[4,5]");
  EXPECT_EQ(FormatHazardSentenceGroups(removed, {"H301", "H300/H310"}, true), (TTexts{"Acute Tox. 2, H300/H310"}));
  // Aquatic Acute 1 with Aquatic Chronic 2 brings Aquatic Chronic 1: the
  // merged codes give way to its H410, shown although the item does not
  // list it, without a caption
  THGHSInfo added = Info("[8,10]");
  EXPECT_EQ(FormatHazardSentenceGroups(added, {"H400", "H411"}, true),
            (TTexts{"Aquatic Acute 1", "Aquatic Chronic 2", "H410"}));
  EXPECT_EQ(FormatHazardSentenceGroups(added, {"H400", "H411"}, false), (TTexts{"H410"}));
}

// --- the CLP label rule ---------------------------------------------------------

class ClpLabelTest : public ReferenceLookupsTest {
 protected:
  void SetUp() override {
    ReferenceLookupsTest::SetUp();
    Insert(Open(ldLabel), 1, {{"typ", "ETKSLCLP"}, {"p1", R"(["H350","H340","H334"])"}});
    Insert(Open(ldLabel), 2, {{"typ", "ETK"}, {"p1", R"(["H225"])"}, {"p3", "2"}, {"t", "two"}});
    Insert(Open(ldLabel), 3, {{"typ", "ETK"}, {"p3", "10"}, {"t", "ten"}});
    Insert(Open(ldLabel), 4, {{"typ", "ETK"}, {"p3", "x"}, {"t", "none"}});
  }
  static TItemInfoRecord Annex(std::vector<const char*> codes, std::vector<double> limits, double concTo) {
    TItemInfoRecord r;
    r.ID = 7;
    r.Source = 1;
    r.ConcTo = concTo;
    for (size_t k = 0; k < codes.size(); ++k) {
      r.Annex.h.push_back(codes[k]);
      r.Annex.scl.push_back(limits[k] > 0);
      r.Annex.l_limit.push_back(limits[k]);
    }
    return r;
  }
};

TEST_F(ClpLabelTest, ListedCodeWithinItsLimit) {
  struct Case {
    TItemInfoRecord component;
    bool needed;
  };
  const Case cases[] = {
      {Annex({"H350"}, {0}, 0.001), true},  // no specific limit: at any concentration
      {Annex({"H225", "H340"}, {0, 0}, 0), true},
      {Annex({"H334"}, {1}, 0.5), false},            // below its specific limit
      {Annex({"H334"}, {1}, 1), false},              // at it
      {Annex({"H334"}, {1}, 1.5), true},             // above it
      {Annex({"H225", "H315"}, {0, 0}, 50), false},  // no listed code
      {Annex({}, {}, 50), false},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(NeedsClpLabelText(cases[k].component, nullptr, nullptr), cases[k].needed);
  }
  // without the rule nothing is needed
  Open(ldLabel)->DeleteAll();
  EXPECT_FALSE(NeedsClpLabelText(Annex({"H350"}, {0}, 1), nullptr, nullptr));
}

TEST_F(ClpLabelTest, CodesComeFromTheClassificationSource) {
  TItemInfoRecord own = Annex({"H350"}, {0}, 10);  // Annex VI says yes ...
  own.Source = 0;                                  // ... but its own data counts
  own.Dossier.h = {"H225"};
  own.Dossier.scl = {false};
  own.Dossier.scllow = {0};
  EXPECT_FALSE(NeedsClpLabelText(own, nullptr, nullptr));
  own.Dossier.h = {"H340"};
  EXPECT_TRUE(NeedsClpLabelText(own, nullptr, nullptr));
  own.Dossier.scl = {true};
  own.Dossier.scllow = {20};
  EXPECT_FALSE(NeedsClpLabelText(own, nullptr, nullptr));  // 10 % is not above its limit of 20 %

  TItemInfoRecord studied = Annex({"H225"}, {0}, 10);
  studied.Source = 2;
  studied.StudyDossier.eccsid = 7;
  studied.StudyDossier.h = {"H350"};
  studied.StudyDossier.scl = {false};
  studied.StudyDossier.scllow = {0};
  EXPECT_TRUE(NeedsClpLabelText(studied, nullptr, nullptr));
}

TEST_F(ClpLabelTest, DossierNotLoadedYetIsRequestedForTheWindow) {
  TItemInfoRecord pending = Annex({"H350"}, {0}, 10);
  pending.Source = 2;
  pending.DossierURL = "https://d/7";
  // without a window the Annex VI entries stand in
  EXPECT_TRUE(NeedsClpLabelText(pending, nullptr, nullptr));

  std::mutex mutex;
  std::vector<std::pair<RawUTF8, int64_t>> asked;
  test::TFaked<test::TFakeDossierPool> dossiers;
  dossiers->OnGet = [&](const RawUTF8& key, int64_t id) {
    std::lock_guard g(mutex);
    asked.emplace_back(key, id);
    return RawUTF8(R"({"eccsid":7})");  // kept in the pool: handed over locally
  };
  TThreadPool pool;
  SetServerServices(TServerServices{all.get(), &pool, nullptr, {}});
  QObject receiver;
  std::vector<int> messages;
  auto window = TMessageTarget::Attach(&receiver, [&](const TWindowMessage& m) {
    messages.push_back(m.Msg);
    return int64_t(0);
  });
  EXPECT_FALSE(NeedsClpLabelText(pending, &receiver, window));  // answered once the dossier is there
  {
    std::lock_guard g(mutex);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "https://d/7");
    EXPECT_EQ(asked[0].second, 7);
  }
  QElapsedTimer timer;
  timer.start();
  while (messages.empty() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(messages.empty());  // the window hears of the dossier
  pool.TerminateOwner(&receiver);
  SetServerServices({});
}

TEST_F(ClpLabelTest, LabelRulesByTypeSortedAndFound) {
  TLLRules rules;
  LoadLLRules(rules, "ETK", {}, 3, false);
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].t, "none");  // "x" counts as 0
  EXPECT_EQ(rules[1].t, "two");
  EXPECT_EQ(rules[2].t, "ten");  // numbers, not texts, decide
  EXPECT_EQ(rules[1].p1, R"(["H225"])");
  LoadLLRules(rules, "ETKSLCLP", {}, -1, true);
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[3].typ, "ETKSLCLP");
  EXPECT_EQ(FindLLRule(rules, "ETK10").t, "ten");
  EXPECT_EQ(FindLLRule(rules, "ETK3").t, "");
  LoadLLRules(rules, "NONE", {}, -1, false);
  EXPECT_TRUE(rules.empty());
}

}  // namespace
}  // namespace ulvek
