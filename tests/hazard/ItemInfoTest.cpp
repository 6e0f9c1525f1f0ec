// Composition records: the "items" field parsed, merged, sorted and written
// back, catalogue data loaded into them, their texts and history texts.

#include "hazard/ItemInfo.h"

#include <gtest/gtest.h>

#include <tuple>

#include "data/numbers/FormatSettings.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/ReferenceLookups.h"
#include "tests/hazard/CatalogueFixture.h"

namespace ulvek {
namespace {

using test::CatalogueFixture;
using json = nlohmann::ordered_json;

// Builds a record from the parts that are written to the "items" field; the other fields keep
// their defaults.
TItemInfoRecord Component(int64_t id, double from, double to, int nameIndex = 0, const RawUTF8& extra = {}) {
  TItemInfoRecord r;
  r.ID = id;
  r.ConcFrom = from;
  r.ConcTo = to;
  r.NameIndex = nameIndex;
  r.Extra = extra;
  return r;
}

struct Range {
  int64_t id;
  double from, to;
};

// Compares ids and both ends in order. The size is asserted first because the loop indexes both
// lists; a failed assertion leaves this helper but not the test that called it.
void ExpectRanges(const TItemInfoRecords& records, const std::vector<Range>& expected) {
  ASSERT_EQ(records.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(records[k].ID, expected[k].id);
    EXPECT_DOUBLE_EQ(records[k].ConcFrom, expected[k].from);
    EXPECT_DOUBLE_EQ(records[k].ConcTo, expected[k].to);
  }
}

// --- parsing and writing without catalogue data -------------------------------

TEST(ItemInfoParseTest, ItemsTextsGiveTheirRecords) {
  struct Case {
    const char* items;
    bool skipExisting;
    std::vector<Range> expected;
  };
  // An entry is [id, "range", name index, extra], and the parts after the id may be missing. A
  // single number fills both ends. With skipExisting the first 5 stays at 1 and the later "3" is
  // dropped, without it both are kept. Text that is no array gives no records.
  const Case cases[] = {
      {R"([[5,"10-20"],[7,"3"]])", false, {{5, 10, 20}, {7, 3, 3}}},
      {"[5,7]", false, {{5, 0, 0}, {7, 0, 0}}},  // a plain id list
      {R"([[5,"1"],[7,"2"],[5,"3"]])", true, {{5, 1, 1}, {7, 2, 2}}},
      {R"([[5,"1"],[7,"2"],[5,"3"]])", false, {{5, 1, 1}, {7, 2, 2}, {5, 3, 3}}},
      {R"([[5," 2,5 - 7,5 "]])", false, {{5, 2.5, 7.5}}},  // decimal commas and blanks
      {R"([[5,""]])", false, {{5, 0, 0}}},
      {"[]", false, {}},
      {"", false, {}},
      {"not json", false, {}},
      {R"({"a":1})", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    TItemInfoRecords records;
    // Level 2 asks for catalogue data, but none is set up in this test, so the source stays at -1.
    ItemInfosFromJSON(records, c.items, 2, c.skipExisting, {});
    ExpectRanges(records, c.expected);
    for (const auto& r : records) {
      EXPECT_EQ(r.Source, -1);
      EXPECT_TRUE(r.InClassification);
    }
  }
}

TEST(ItemInfoParseTest, LevelZeroReadsNoConcentration) {
  TItemInfoRecords records;
  // Level 0 skips the range but still reads the name index and the extra text.
  ItemInfosFromJSON(records, R"([[5,"10-20",2,"note"]])", 0, false, {});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ConcTo, 0);
  EXPECT_EQ(records[0].NameIndex, 2);
  EXPECT_EQ(records[0].Extra, "note");
}

TEST(ItemInfoParseTest, WrittenInTheShortestForm) {
  struct Case {
    TItemInfoRecords records;
    const char* json;
  };
  // Equal ends are written as one number, and the name index is left out when it is 0, unless an
  // extra text follows and needs the place filled. Records with id 0 or below are dropped, and a
  // range of 0 to 0 becomes an empty text.
  const Case cases[] = {
      {{Component(7, 3, 3)}, R"([[7,"3"]])"},
      {{Component(5, 10, 20, 2)}, R"([[5,"10-20",2]])"},
      {{Component(5, 1, 1, 0, "x \"q\"")}, R"([[5,"1",0,"x \"q\""]])"},
      {{Component(0, 1, 1), Component(-3, 1, 1), Component(9, 0.5, 1.25)}, R"([[9,"0.5-1.25"]])"},
      {{Component(9, 0, 0)}, R"([[9,""]])"},
      {{}, "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemInfosToJSON(c.records), c.json);
}

TEST(ItemInfoParseTest, StoredFormIgnoresTheDecimalComma) {
  // The stored text has a decimal point whatever the formats, since a comma would make the stored
  // lists depend on the user's settings.
  const TItemInfoRecords records = {Component(9, 0.5, 1.25)};
  EXPECT_EQ(ItemInfosToJSON(records), R"([[9,"0.5-1.25"]])");
  // the shown form follows the formats given
  EXPECT_EQ(ConcentrationText(records[0], CzechFormatSettings()), "0,5-1,25");
  EXPECT_EQ(ConcentrationText(records[0], EnglishFormatSettings(), " to "), "0.5 to 1.25");
}

TEST(ItemInfoParseTest, RoundTripKeepsIdsRangesNamesAndExtras) {
  // 0.000125 has more decimals than a merge keeps and still has to survive writing and reading.
  const TItemInfoRecords records = {Component(5, 10, 20, 2), Component(7, 3, 3, 0, "x"),
                                    Component(2000001, 0.000125, 0.5, 3, "[1]")};
  TItemInfoRecords back;
  ItemInfosFromJSON(back, ItemInfosToJSON(records), 2, false, {});
  ASSERT_EQ(back.size(), records.size());
  for (size_t k = 0; k < records.size(); ++k) {
    EXPECT_EQ(back[k].ID, records[k].ID);
    EXPECT_DOUBLE_EQ(back[k].ConcFrom, records[k].ConcFrom);
    EXPECT_DOUBLE_EQ(back[k].ConcTo, records[k].ConcTo);
    EXPECT_EQ(back[k].NameIndex, records[k].NameIndex);
    EXPECT_EQ(back[k].Extra, records[k].Extra);
  }
  // Writing the records that were read back gives the same text, so a further save changes
  // nothing.
  EXPECT_EQ(ItemInfosToJSON(back), ItemInfosToJSON(records));
}

// --- arithmetic ------------------------------------------------------------------

TEST(ItemInfoMergeTest, MixturesInsideAMixtureAddUp) {
  // two mixtures that share substance 5 make up one product
  TItemInfoRecords product, first, second;
  ItemInfosFromJSON(first, R"([[5,"10-20"],[7,"3"]])", 2, false, {});
  ItemInfosFromJSON(second, R"([[5,"5"],[9,"1-2"]])", 2, false, {});
  // The product starts empty, so merging the first mixture copies its records and merging the
  // second adds to them.
  MergeItemInfos(product, first);
  MergeItemInfos(product, second);
  // Substance 5 adds up at both ends: 10 + 5 = 15 and 20 + 5 = 25. Substances 7 and 9 occur in one
  // mixture each and keep their ranges.
  ExpectRanges(product, {{5, 15, 25}, {7, 3, 3}, {9, 1, 2}});

  // written and read back, the product is the same composition
  TItemInfoRecords stored;
  ItemInfosFromJSON(stored, ItemInfosToJSON(product), 2, false, {});
  ExpectRanges(stored, {{5, 15, 25}, {7, 3, 3}, {9, 1, 2}});

  // taking the second mixture out leaves the first (its own substance at 0)
  SubtractItemInfos(stored, second);
  ExpectRanges(stored, {{5, 10, 20}, {7, 3, 3}, {9, 0, 0}});
}

TEST(ItemInfoMergeTest, MergedRangesAreNormalised) {
  struct Case {
    Range a, b;
    double from, to;
  };
  // Sums are rounded to five decimals. In the first case 0.000002 and 0.000004 both round to 0, so
  // both ends take the unrounded upper sum 0.000004. When that is 0 too, a tiny value takes its
  // place, so a merged component does not look as if it had no concentration.
  const Case cases[] = {
      {{1, 0.000001, 0.000002}, {1, 0.000001, 0.000002}, 0.000004, 0.000004},  // both ends round to 0
      {{1, 0, 0}, {1, 0, 0}, 0.0000000001, 0.0000000001},                      // never a zero
      {{1, 1.123456, 2.987654}, {1, 0, 0}, 1.12346, 2.98765},                  // five decimals
      {{1, 0.1, 0.1}, {1, 0.2, 0.2}, 0.3, 0.3},
  };
  for (const Case& c : cases) {
    TItemInfoRecords records = {Component(c.a.id, c.a.from, c.a.to)};
    MergeItemInfos(records, {Component(c.b.id, c.b.from, c.b.to)});
    ASSERT_EQ(records.size(), 1u);
    // The tolerance is far below 0.0000000001, so a plain 0 would not pass for that smallest
    // value.
    EXPECT_NEAR(records[0].ConcFrom, c.from, 1e-15);
    EXPECT_NEAR(records[0].ConcTo, c.to, 1e-15);
  }
}

TEST(ItemInfoMergeTest, SubtractionStopsAtZero) {
  TItemInfoRecords records = {Component(1, 5, 10), Component(2, 4, 4)};
  // 5 - 6 and 10 - 12 would be negative and become 0. Substance 3 is not in the list, and
  // subtracting it adds nothing.
  SubtractItemInfos(records, {Component(1, 6, 12), Component(3, 1, 1)});
  ExpectRanges(records, {{1, 0, 0}, {2, 4, 4}});
}

TEST(ItemInfoMergeTest, SortByUpperThenLowerEndDescending) {
  // The same three ranges in different orders, so the result cannot come from the input order. Two
  // of them share the upper end 30, and the lower end 20 puts record 3 first.
  const std::vector<std::vector<Range>> inputs = {
      {{1, 5, 10}, {2, 10, 30}, {3, 20, 30}},
      {{3, 20, 30}, {1, 5, 10}, {2, 10, 30}},
      {{2, 10, 30}, {3, 20, 30}, {1, 5, 10}},
  };
  for (const auto& input : inputs) {
    TItemInfoRecords records;
    for (const Range& r : input) records.push_back(Component(r.id, r.from, r.to));
    SortItemInfos(records);
    ExpectRanges(records, {{3, 20, 30}, {2, 10, 30}, {1, 5, 10}});
  }
  // equal ranges keep their order
  TItemInfoRecords same = {Component(4, 1, 2), Component(8, 1, 2), Component(6, 1, 2)};
  SortItemInfos(same);
  EXPECT_EQ(same[0].ID, 4);
  EXPECT_EQ(same[1].ID, 8);
  EXPECT_EQ(same[2].ID, 6);
}

TEST(ItemInfoArrayTest, FindDeleteAndFlag) {
  TItemInfoRecords records = {Component(5, 1, 1), Component(7, 2, 2)};
  EXPECT_EQ(IndexOfItemInfo(records, 7), 1);
  EXPECT_EQ(IndexOfItemInfo(records, 8), -1);
  EXPECT_FALSE(ItemInfoIsEmpty(records, 0));
  // An index past the end or below zero counts as empty, so callers may pass on the -1 of a failed
  // search.
  EXPECT_TRUE(ItemInfoIsEmpty(records, 2));
  EXPECT_TRUE(ItemInfoIsEmpty(records, -1));
  // The flag comes before the id, and the call changes the record with that id, not the one at
  // that index.
  SetItemInfoInClassification(records, false, 7);
  EXPECT_FALSE(records[1].InClassification);
  // Id 0 and an id that is not in the list are refused with false and leave the list as it was.
  EXPECT_FALSE(DeleteItemInfo(records, 0));
  EXPECT_FALSE(DeleteItemInfo(records, 9));
  EXPECT_TRUE(DeleteItemInfo(records, 5));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ID, 7);
  ClearItemInfos(records);
  EXPECT_TRUE(records.empty());
}

TEST(ItemInfoArrayTest, SetConcentration) {
  struct Case {
    const char* text;
    double from, to;
  };
  // Text without a number gives 0 for both ends. A missing upper end is read as 0 and is not
  // copied from the lower one: "5-" gives 5 and 0.
  const Case cases[] = {{"12.5", 12.5, 12.5}, {"10-20", 10, 20}, {" 1,5 - 2 ", 1.5, 2}, {"", 0, 0},
                        {"   ", 0, 0},        {"abc", 0, 0},     {"5-", 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts at 9 to 9, so the empty and unreadable texts have to overwrite the old range and not
    // just leave it.
    TItemInfoRecord r = Component(1, 9, 9);
    SetConcentration(r, c.text);
    EXPECT_DOUBLE_EQ(r.ConcFrom, c.from);
    EXPECT_DOUBLE_EQ(r.ConcTo, c.to);
  }
}

// --- texts -------------------------------------------------------------------------

TEST(ItemInfoTextTest, ConcentrationTexts) {
  struct Case {
    double from, to;
    bool style;
    int decimals;
    char mark;
    const char* text;
  };
  // With decimals at -1, a single value keeps eight significant digits here (1.1234568) and the
  // ends of a range five (0.12346 and 12.346). With blanks that range would take 16 characters,
  // one over the limit. With decimals at 1, 1.26 becomes 1.3 and 2.34 becomes 2.3.
  const Case cases[] = {
      {10, 20, false, -1, '.', "10-20"},
      {10, 20, true, -1, '.', "10 - 20"},
      {0.5, 1.25, false, -1, ',', "0,5-1,25"},
      {0.1, 0.1, false, -1, '.', "0.1"},
      {0.1, 0.1, false, -1, ',', "0,1"},
      {0, 0, false, -1, '.', ""},
      {1.26, 2.34, false, 1, '.', "1.3-2.3"},
      {0.123456, 12.345678, true, -1, '.', "0.12346-12.346"},  // longer than 15: no blanks
      {1.123456789, 1.123456789, true, -1, '.', "1.1234568"},
      {0.0000000001, 0.0000000001, false, -1, '.', "0.0000000001"},  // never an exponent
      {0.00001, 0.5, false, -1, '.', "0.00001-0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConcentrationText(Component(1, c.from, c.to), c.style, c.decimals, "-", c.mark), c.text);
  }
}

TEST(ItemInfoTextTest, IdentifierTextPrefersIndexThenEcThenCas) {
  struct Case {
    const char* index;
    const char* ec;
    const char* cas;
    const char* text;
  };
  // Each case empties one more identifier, so the next in line has to step in. Without identifiers
  // the first name is used, although NameIndex 1 chooses "alcohol".
  const Case cases[] = {
      {"603-002-00-5", "200-578-6", "64-17-5", "Index: 603-002-00-5"},
      {"", "200-578-6", "64-17-5", "ES: 200-578-6"},
      {"", "", "64-17-5", "CAS: 64-17-5"},
      {"", "", "", "ethanol"},
  };
  for (const Case& c : cases) {
    TItemInfoRecord r = Component(5, 10, 20);
    r.IndexNumber = c.index;
    r.ECNumber = c.ec;
    r.CASNumber = c.cas;
    r.Name1 = "ethanol";
    r.Name2 = "alcohol";
    r.NameIndex = 1;
    EXPECT_EQ(ItemInfoText({r}, 0, false, false, CzechFormatSettings()), c.text);
  }
  TItemInfoRecord r = Component(5, 10, 20);
  r.CASNumber = "64-17-5";
  r.Prefix = "Added ";
  // The third argument adds the range behind the identifier; in the next call the fourth leaves
  // the range alone, without prefix or identifier.
  EXPECT_EQ(ItemInfoText({r}, 0, true, false, CzechFormatSettings()), "Added CAS: 64-17-5 10-20%");
  EXPECT_EQ(ItemInfoText({r}, 0, true, true, CzechFormatSettings()), "10-20%");
  // An index past the end gives an empty text.
  EXPECT_EQ(ItemInfoText({r}, 1, true, false, CzechFormatSettings()), "");
  // A record with a negative id gives no text even though its other fields are filled.
  r.ID = -1;
  EXPECT_EQ(ItemInfoText({r}, 0, true, false, CzechFormatSettings()), "");
}

TEST(ItemInfoTextTest, NamesAndLines) {
  const TFormatSettings en = EnglishFormatSettings();
  TItemInfoRecord a = Component(5, 10, 20), b = Component(7, 3, 3);
  a.Name1 = "ethanol";
  a.Name3 = "spirit";
  // The name index counts from 0, so 2 chooses the third name.
  a.NameIndex = 2;
  a.CASNumber = "64-17-5";
  b.Name1 = "water";
  b.CASNumber = "7732-18-5";
  EXPECT_EQ(ItemInfoName(a), "spirit");
  EXPECT_EQ(ItemInfoName(b), "water");
  const TItemInfoRecords records = {a, b};
  EXPECT_EQ(ItemInfosText(records, 0, en), "spirit, water");
  // Modes 1 and 3 show the upper end with two decimals: 10-20 is written as 20.00 %. Modes 2 and 3
  // add the identifier.
  EXPECT_EQ(ItemInfosText(records, 1, en), "spirit (20.00 %), water (3.00 %)");
  EXPECT_EQ(ItemInfosText(records, 1, CzechFormatSettings()), "spirit (20,00 %), water (3,00 %)");
  EXPECT_EQ(ItemInfosText(records, 2, en), "spirit CAS: 64-17-5, water CAS: 7732-18-5");
  EXPECT_EQ(ItemInfosText(records, 3, en), "spirit CAS: 64-17-5 (20.00 %), water CAS: 7732-18-5 (3.00 %)");
  EXPECT_EQ(ItemInfosText({}, 1, en), "");
}

TEST(ItemInfoTextTest, StudiesAreEmptyWhenEveryResultIsBlank) {
  TDossierStudy study;
  EXPECT_TRUE(StudyIsEmpty(study));
  // Rows of blanks do not count as results, however many there are.
  study.result = {{" ", ""}, {"", "  "}};
  EXPECT_TRUE(StudyIsEmpty(study));
  // One filled cell in one row is enough to make the study count as not empty.
  study.result.push_back({"mg/kg", ""});
  EXPECT_FALSE(StudyIsEmpty(study));
  EXPECT_TRUE(StudyResultIsEmpty({"", " "}));
  EXPECT_FALSE(StudyResultIsEmpty({"", "5"}));
}

// --- with catalogue data ----------------------------------------------------------

class ItemInfoCatalogueTest : public CatalogueFixture {
 protected:
  void SetUp() override {
    CatalogueFixture::SetUp();
    ClassRows();
    // The index number in "i" is what ties the substance to its Annex VI rows below. The third
    // name is left empty for the test of a chosen but missing name.
    Substance(5, {{"t", "ethanol"},
                  {"t2", "alcohol"},
                  {"t3", ""},
                  {"e", "200-578-6"},
                  {"c", "64-17-5"},
                  {"i", "603-002-00-5"},
                  {"r", "R"},
                  {"d", "C"},
                  {"url", "u5"},
                  {"inci", "ALCOHOL"}});
    Substance(7, {{"t", "acetone"}, {"c", "67-64-1"}, {"d", "D"}, {"url", "u7"}});
    Substance(9, {{"t", "oil"}, {"d", "[\"D\",\"\xC4\x89\"]"}});
    Info(1, {{"eccsid", 7}, {"t4", "propanone"}, {"du", "S"}, {"cltyp", 2}});
    Info(2, {{"eccsid", 9}, {"t4", ""}, {"cltyp", 0}, {"h", json::array({"H225"})}});
    Annex(1, {{"i", "603-002-00-5"},
              {"classno", "[1]"},
              {"h", "[\"H225\"]"},
              {"l_limit", "0"},
              {"h_limit", "0"},
              {"m", "0"},
              {"scl", "0"}});
    // The second class has specific limits of 10 to 100 %, so it drops out of texts for a lower
    // concentration.
    Annex(2, {{"i", "603-002-00-5"},
              {"classno", "[2]"},
              {"h", "H314"},
              {"l_limit", "10"},
              {"h_limit", "100"},
              {"m", "0"},
              {"scl", "1"}});
  }
};

TEST_F(ItemInfoCatalogueTest, LevelTwoTakesNamesIdentifiersListsAndSource) {
  TItemInfoRecords records;
  // Name index 2 points at the empty third name of substance 5 and falls back to 0. Index 3 for
  // substance 7 holds, as its fourth name comes from the info row. Substance 8 has no row at all.
  ItemInfosFromJSON(records, R"([[5,"10-20",2],[7,"3",3],[8,"1"]])", 2, false, {});
  ASSERT_EQ(records.size(), 3u);
  const TItemInfoRecord& e = records[0];
  EXPECT_EQ(e.Name1, "ethanol");
  EXPECT_EQ(e.Name2, "alcohol");
  EXPECT_EQ(e.NameIndex, 0);  // the chosen third name is empty
  EXPECT_EQ(e.ECNumber, "200-578-6");
  EXPECT_EQ(e.CASNumber, "64-17-5");
  EXPECT_EQ(e.IndexNumber, "603-002-00-5");
  EXPECT_EQ(e.RField, "R");
  EXPECT_EQ(e.DossierURL, "u5");
  EXPECT_EQ(e.INCIName, "ALCOHOL");
  EXPECT_EQ(e.DList, TTexts{"C"});
  EXPECT_EQ(e.Source, -1);  // no info row
  const TItemInfoRecord& a = records[1];
  EXPECT_EQ(a.Name4, "propanone");
  EXPECT_EQ(a.NameIndex, 3);
  EXPECT_EQ(ItemInfoName(a), "propanone");
  EXPECT_EQ(a.DUList, TTexts{"S"});
  EXPECT_EQ(a.Source, 2);
  EXPECT_EQ(records[2].Name1, "");  // no catalogue row: fields stay empty
  EXPECT_EQ(records[2].ID, 8);
}

TEST_F(ItemInfoCatalogueTest, LevelOneReadsNamesOnly) {
  TItemInfoRecords records;
  // Level 1 stops at the names: neither the identifiers nor the range in the text are read.
  ItemInfosFromJSON(records, R"([[5,"10-20"]])", 1, false, {});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Name1, "ethanol");
  EXPECT_EQ(records[0].CASNumber, "");
  EXPECT_EQ(records[0].ConcTo, 0);
}

TEST_F(ItemInfoCatalogueTest, LevelThreeLoadsAnnexRowsInClassOrder) {
  TItemInfoRecords records;
  ItemInfosFromJSON(records, R"([[5,"10-20"]])", 3, false, {});
  ASSERT_EQ(records.size(), 1u);
  const TAnnexInfo& annex = records[0].Annex;
  // At level 2 the same substance has source -1; loading the Annex VI rows at level 3 sets it to
  // 1.
  EXPECT_EQ(records[0].Source, 1);
  EXPECT_EQ(annex.i, "603-002-00-5");
  EXPECT_EQ(annex.classno, (TTexts{"1", "2"}));  // Flam. Liq. sorts before Skin Corr.
  EXPECT_EQ(annex.h, (TTexts{"H225", "H314"}));
  EXPECT_EQ(annex.scl, (std::vector<bool>{false, true}));
  EXPECT_DOUBLE_EQ(annex.l_limit[1], 10);
  EXPECT_EQ(AnnexInfoText(annex, 0), "Flam. Liq. 2, Skin Corr. 1A [SCL 10 - 100]");
  // Mode 1 puts the statement behind each class and its limits, mode 0 leaves it out.
  EXPECT_EQ(AnnexInfoText(annex, 1), "Flam. Liq. 2, H225, Skin Corr. 1A [SCL 10 - 100], H314");
  EXPECT_EQ(ItemInfoSourceCodes(records, 0), "DNGADNGO");
}

TEST_F(ItemInfoCatalogueTest, ClassificationTextAtTheComponentsConcentration) {
  TItemInfoRecords records;
  // The same substance twice, kept because existing ids are not skipped, so the two records differ
  // in their concentration alone.
  ItemInfosFromJSON(records, R"([[5,"5"],[5,"20"]])", 3, false, {});
  TBasicData* svhc = Table(ldSVHC, {"t", "mark"}, "Lists");
  // The mark "C" is found in the substance's list field, and the text of this row appears under
  // the lists.
  Insert(svhc, 1, {{"mark", "C"}, {"t", "Harmonised"}});
  ASSERT_EQ(records.size(), 2u);
  // at 5 % the corrosivity limited to 10-100 % is left out
  EXPECT_EQ(ItemInfoClassificationText(records, 0, false, Text()),
            "<b> Classes: </b>Flam. Liq. 2 H225 (A.VI)<b> Lists: </b>Harmonised");
  // The third argument puts the position in front, counted from 1, so index 1 is written as 2.
  EXPECT_EQ(ItemInfoClassificationText(records, 1, true, Text()),
            "<b>2:</b><b> Classes: </b>Flam. Liq. 2 H225, Skin Corr. 1A H314 (A.VI)<b> Lists: </b>Harmonised");
  EXPECT_EQ(ItemInfoClassificationText(records, 2, false, Text()), "");
}

TEST_F(ItemInfoCatalogueTest, ClassAndDangerRecords) {
  TClassAndDangerRecords classes;
  AddClassAndDanger(classes, "3", "H302", 0, 0, false);
  // The statement is searched as a piece of text: "H30" is part of "H302" and is therefore not
  // added. H332 is new and is appended to the same class.
  AddClassAndDanger(classes, "3", "H30", 0, 0, false);  // already contained
  AddClassAndDanger(classes, "3", "H332", 0, 0, false);
  AddClassAndDanger(classes, "2", "H314", 10, 100, true);
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes[0].ClassText, "Acute Tox. 4");
  EXPECT_EQ(classes[0].HStatements, "H302 H332");
  EXPECT_EQ(IndexOfClassAndDanger(classes, "2"), 1);
  EXPECT_EQ(IndexOfClassAndDanger(classes, "9"), -1);
  EXPECT_EQ(ClassAndDangerText(classes, 5), "Acute Tox. 4 H302 H332");
  // Both limits belong to the range: class 2 with 10 to 100 is shown at 10 and at 100 but not at
  // 5. Class 3 has no specific limits and is shown at each concentration.
  EXPECT_EQ(ClassAndDangerText(classes, 10), "Acute Tox. 4 H302 H332, Skin Corr. 1A H314");
  EXPECT_EQ(ClassAndDangerText(classes, 100), "Acute Tox. 4 H302 H332, Skin Corr. 1A H314");
}

TEST_F(ItemInfoCatalogueTest, AddItemInfoAddsAndUpdates) {
  TItemInfoRecords records;
  // A position of -1 updates an existing record and does not insert one, so an absent id gives -1
  // and an unchanged list.
  EXPECT_EQ(AddItemInfo(records, "[5]", "5", {}, -1, 0, "1"), -1);  // update only: absent
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(AddItemInfo(records, "[5]", "[5]", {}, 0, 0, "10-20"), 0);
  // The id may be given plainly or in brackets, and the result is the index where the record now
  // stands.
  EXPECT_EQ(AddItemInfo(records, "7", "7", {}, 1, 0, "3"), 1);
  // Position 0 moves the earlier records on, so substance 5 is now at 1 and substance 7 at 2,
  // which the checks below rely on.
  EXPECT_EQ(AddItemInfo(records, "9", "9", {}, 0, 0, "1"), 0);  // put in front
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].ID, 5);
  EXPECT_EQ(records[1].Source, 1);  // Annex VI: listed as "C"
  EXPECT_TRUE(HasAnnexEntries(records[1].Annex));
  EXPECT_EQ(records[1].CASNumber, "64-17-5");
  EXPECT_EQ(records[2].Source, 2);                                 // from the info row
  EXPECT_EQ(records[0].Source, 0);                                 // own data
  EXPECT_NE(records[0].Dossier.json.find("H225"), RawUTF8::npos);  // its stored dossier

  // The id is present, so the record is changed where it stands: the new range and name index
  // replace the old ones and the list does not grow.
  EXPECT_EQ(AddItemInfo(records, "5", "5", {}, -1, 1, "12"), 1);
  EXPECT_DOUBLE_EQ(records[1].ConcTo, 12);
  EXPECT_EQ(records[1].NameIndex, 1);
  EXPECT_EQ(ItemInfoName(records[1]), "alcohol");
  EXPECT_EQ(records.size(), 3u);
}

TEST_F(ItemInfoCatalogueTest, UnknownSourceBecomesDossierWhenOnlyListedAsDossier) {
  // Listed as "D" alone, the substance gets source 2. The "C" in the list of the next one is
  // enough to give it source 1. Neither has an info row that would decide.
  Substance(11, {{"t", "resin"}, {"d", "D"}});
  Substance(12, {{"t", "salt"}, {"d", "CD"}});
  TItemInfoRecords records;
  AddItemInfo(records, "11", "11", {}, 0, 0, "1");
  AddItemInfo(records, "12", "12", {}, 1, 0, "1");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Source, 2);
  EXPECT_EQ(records[1].Source, 1);
}

TEST_F(ItemInfoCatalogueTest, RefreshKeepsNameIndexAndConcentration) {
  TItemInfoRecords records;
  ItemInfosFromJSON(records, R"([[5,"10-20",1],[7,"0.5"]])", 2, false, {});
  // Emptied so that the refresh has to read the name from the catalogue again.
  records[1].Name1.clear();
  // A refresh reads catalogue fields anew; the chosen name and the range belong to the composition
  // and have to stay.
  RefreshItemInfos(records, {});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].NameIndex, 1);
  EXPECT_EQ(ItemInfoName(records[0]), "alcohol");
  EXPECT_DOUBLE_EQ(records[1].ConcTo, 0.5);
  EXPECT_EQ(records[1].Name1, "acetone");
}

TEST_F(ItemInfoCatalogueTest, LoadItemInfosReadsTheRowsItems) {
  TBasicData* items = Open(ldMSDS);
  Insert(items, 40, {{"items", R"([[5,"10-20"],[7,"3"]])"}});
  Insert(items, 41, {{"items", "[]"}});
  // An old record that must be gone after loading, since the list is replaced and not extended.
  TItemInfoRecords records = {Component(99, 1, 1)};
  LoadItemInfos(records, items, 2, false, {}, 40);
  ExpectRanges(records, {{5, 10, 20}, {7, 3, 3}});
  LoadItemInfos(records, items, 2, false, {}, 41);
  EXPECT_TRUE(records.empty());
  // Without a table the result is an empty list, not the records of the previous call.
  LoadItemInfos(records, nullptr, 2, false, {}, 40);
  EXPECT_TRUE(records.empty());
}

// The components of mixtures as the editor built them before they were read
// in one pass: the records of all listed ids, then every entry of every
// mixture added to its record one at a time, scaled by the mixture's share.
TItemInfoRecords ComponentsAddedOneByOne(const RawUTF8& mixtures) {
  TItemInfoRecords components;
  TIDArray ids;
  std::vector<std::pair<int64_t, double>> shares;
  for (const TRawUTF8Array& entry : ParseJSONArrayOfArrays(mixtures)) {
    // Shares come as percent and are turned into factors, so 50 becomes 0.5.
    shares.emplace_back(TextToInt64Def(entry[0], 0), TextToFloatDef(entry[1], 0) * 0.01);
    ids.push_back(shares.back().first);
  }
  auto rows = QuietSelect(ldMSDS, {"id"}, "", qfIn, {"items"}, {IntegersToSQLList(ids)});
  if (!rows) return components;
  std::vector<RawUTF8> lists;
  for (int r = 1; r <= rows->RowCount(); ++r) lists.emplace_back(rows->GetU(r, "items"));
  // Reading the joined lists with existing ids skipped gives one record for each component, even
  // when several mixtures contain it.
  ItemInfosFromJSON(components, MergeJSONArrays(lists), 2, true, {});
  // The ranges read here are those of single entries, not yet scaled, and would be counted twice
  // if they stayed.
  for (TItemInfoRecord& c : components) c.ConcFrom = c.ConcTo = 0;
  for (int r = 1; r <= rows->RowCount(); ++r) {
    double share = 0;
    // Rows may come back in another order than the mixtures were listed, so the share is looked up
    // by id. If an id is listed twice, the last share counts.
    for (const auto& [id, part] : shares)
      if (id == rows->GetID(r)) share = part;
    const RawUTF8 items(rows->GetU(r, "items"));
    TRawUTF8ArrayArray entries;
    // The items field has two forms: entries with ranges, or a plain list of ids, which is turned
    // into entries without a range.
    if (IsJSONArrayOfArrays(items)) entries = ParseJSONArrayOfArrays(items);
    else
      for (const RawUTF8& id : JSONArrayToRawUTF8Array(items)) entries.push_back({id});
    for (const TRawUTF8Array& entry : entries) {
      // An id that is no number becomes 0, is not found among the components and is skipped.
      const int k = IndexOfItemInfo(components, TextToInt64Def(TrimUTF8(entry[0]), 0));
      if (k < 0) continue;
      // Kept aside because AddItemInfo overwrites the range with that of the entry.
      const double from = components[k].ConcFrom, to = components[k].ConcTo;
      AddItemInfo(components, entry[0], entry[0], {}, -1, -1, entry.size() > 1 ? entry[1] : RawUTF8());
      // The fresh range is scaled and the sum so far added. For substance 5 in a half of 10-20 and
      // a quarter of 5, the first pass gives 5 to 10 and the second adds 1.25 to both ends, which
      // makes 6.25 to 11.25.
      components[k].ConcFrom = components[k].ConcFrom * share + from;
      components[k].ConcTo = components[k].ConcTo * share + to;
    }
  }
  // Sorted after all sums are complete, because every added entry can change the order.
  SortItemInfos(components);
  return components;
}

// Compares the fields in groups, so a failure shows which kind of data differs; the trace adds the
// id. A field that is not listed here is not compared.
void ExpectSameComponent(const TItemInfoRecord& a, const TItemInfoRecord& b) {
  SCOPED_TRACE(a.ID);
  EXPECT_EQ(a.ID, b.ID);
  EXPECT_EQ(std::tie(a.ECNumber, a.CASNumber, a.IndexNumber, a.RField, a.INCIName, a.DossierURL, a.Extra),
            std::tie(b.ECNumber, b.CASNumber, b.IndexNumber, b.RField, b.INCIName, b.DossierURL, b.Extra));
  EXPECT_EQ(std::tie(a.Name1, a.Name2, a.Name3, a.Name4, a.NameIndex),
            std::tie(b.Name1, b.Name2, b.Name3, b.Name4, b.NameIndex));
  EXPECT_EQ(a.DList, b.DList);
  EXPECT_EQ(a.DUList, b.DUList);
  EXPECT_EQ(a.Source, b.Source);
  EXPECT_EQ(a.InClassification, b.InClassification);
  EXPECT_DOUBLE_EQ(a.ConcFrom, b.ConcFrom);
  EXPECT_DOUBLE_EQ(a.ConcTo, b.ConcTo);
  EXPECT_EQ(std::tie(a.Annex.i, a.Annex.classno, a.Annex.h, a.Annex.l_limit, a.Annex.scl),
            std::tie(b.Annex.i, b.Annex.classno, b.Annex.h, b.Annex.l_limit, b.Annex.scl));
  EXPECT_EQ(std::tie(a.Dossier.json, a.Dossier.h, a.Dossier.cl), std::tie(b.Dossier.json, b.Dossier.h, b.Dossier.cl));
  EXPECT_EQ(a.StudyDossier.json, b.StudyDossier.json);
}

TEST_F(ItemInfoCatalogueTest, MixtureComponentsAreTheComponentsAddedOneByOne) {
  Substance(11, {{"t", "resin"}, {"d", "D"}});
  Substance(12, {{"t", "water"}});
  TBasicData* sheets = Open(ldMSDS);
  // unknown ids, an id that is no number, ranges written backwards or with a sign, no concentration
  Insert(sheets, 60, {{"items", json::parse(R"([[5,"10-20",1],[7,"3"],[404,"5"],[11,"50-30"],["abc","2"]])")}});
  Insert(sheets, 61, {{"items", json::parse(R"([[9,"40"],[5,"5"],[12],[11,"<5"],[7,"1",3]])")}});
  // Without ranges its components add nothing to a sum, but they still have to appear in the
  // result.
  Insert(sheets, 62, {{"items", json::parse(R"([7,9,12])")}});  // a plain id list
  // The pairs cover shared components, a full share, a plain list next to one with ranges, a plain
  // list alone, and a mixture that has no row.
  for (const char* mixtures : {"[[60,50],[61,25]]", "[[61,100]]", "[[60,40],[62,60]]", "[[62,10]]", "[[63,50]]"}) {
    SCOPED_TRACE(mixtures);
    TItemInfoRecords taken;
    LoadMixtureComponents(mixtures, taken);
    const TItemInfoRecords expected = ComponentsAddedOneByOne(mixtures);
    ASSERT_EQ(taken.size(), expected.size());
    for (size_t k = 0; k < taken.size(); ++k) ExpectSameComponent(taken[k], expected[k]);
  }

  TItemInfoRecords taken;
  LoadMixtureComponents("[[60,50],[61,25]]", taken);
  // Finds a record by id, since the sort by range decides the places. The id has to be present:
  // the -1 of a failed search would turn into a huge index.
  const auto component = [&taken](int64_t id) -> const TItemInfoRecord& {
    return taken[static_cast<size_t>(IndexOfItemInfo(taken, id))];
  };
  EXPECT_DOUBLE_EQ(component(5).ConcFrom, 6.25);  // 10-20 of half, 5 of a quarter
  EXPECT_DOUBLE_EQ(component(5).ConcTo, 11.25);
  EXPECT_TRUE(HasAnnexEntries(component(5).Annex));
  EXPECT_EQ(component(5).Source, 1);
  EXPECT_EQ(component(7).Source, 2);  // from the info row
  EXPECT_EQ(component(9).Source, 0);  // own data, with its stored dossier
  EXPECT_NE(component(9).Dossier.json.find("H225"), RawUTF8::npos);
  EXPECT_EQ(component(11).Source, 2);  // listed as a dossier only
  EXPECT_EQ(component(12).Source, 1);
  EXPECT_EQ(component(12).Name1, "water");
  // An id without a catalogue row stays a component, with its names empty.
  EXPECT_EQ(component(404).Name1, "");
}

// --- change history ---------------------------------------------------------------

class ItemHistoryTest : public ItemInfoCatalogueTest {
 protected:
  void SetUp() override {
    ItemInfoCatalogueTest::SetUp();
    TBasicData* tr = Open(ldTranslator);
    // The values hold the words for changes, with "added" in the first place; the expected text
    // below shows it with a capital letter.
    Insert(tr, 1, {{"n", "<#fill>"}, {"v", json::array({"added", "", "", "removed"})}});
    Insert(tr, 2, {{"n", "btn_aou"}, {"t", "Workplace"}, {"t2", "Workplaces"}});
    Insert(Open(ldMsdsTemplate), 1, {{"shortcut", "B2"}, {"t", "Second"}});
    // The id 3 in a history value is shown as this product name.
    Insert(Open(ldMSDS), 3, {{"nazev_prod", "Acetone SDS"}});
  }
  // Renders into a new record each time, so no text of an earlier case can remain. The first
  // splitter separates the old from the new part in the stored value, the second is put between
  // them in the shown text. No data set is handed in.
  RawUTF8 Render(const RawUTF8& value, const RawUTF8& key) {
    THistoryRecord record;
    HistoryCompositeText(record, value, key, " -> ", " \xE2\x87\x92 ", nullptr);
    return record.Text;
  }
};

TEST_F(ItemHistoryTest, CompositeValuesRenderPerPart) {
  struct Case {
    const char* value;
    const char* key;
    const char* text;
  };
  // Each side of the splitter is rendered on its own and an id is replaced by its name: [3,"x"]
  // becomes the product name followed by x. An unknown key, or a part that is not an array, gives
  // an empty text and not the raw value.
  const Case cases[] = {
      // no splitter: one part
      {R"([[3,"x"]])", "blitems", "Acetone SDS x"},
      // workplaces without a data set take the translator's text
      {R"([[1,"5"]] -> [[1,"6"]])", "aou", "Workplaces 5 \xE2\x87\x92 Workplaces 6"},
      // an added component
      {R"([[5,"10"]] -> [[5,"10"],[7,"3"]])", "items", "Added  \xE2\x87\x92 "},
      // not an array
      {"abc -> [[1]]", "items", ""},
      {R"([[1,"2"]])", "unknown", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Render(c.value, c.key), c.text);
  }
}

}  // namespace
}  // namespace ulvek
