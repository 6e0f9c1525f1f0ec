// Exposure limits of an item: read from the stored row ids, changed by CAS
// number, written back as ids, display texts and report rows.

#include "hazard/ExposureLimits.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The fixture fills three tables before a test: national limits under ids 10 to 16, EU limits
// under 20 to 22 and biological limits under 30 to 33, so an id in an expected list also tells its
// table. Tests fill the lists either from stored ids through Load or by CAS number, then compare
// them through Ids. The expected ids, texts and report rows rest on these exact values, so editing
// one row can break several tests.
class ExposureLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry.Open();
    // Toluene has two national rows: the first has the higher PEL, the second the higher NPK.
    Pel(10, "Toluen", "108-88-3", "192", "384", "D");
    Pel(11, "Toluen", "108-88-3", "150", "500", "D");
    Pel(12, "Methanol", "67-56-1", "250", "1000", "D, I");
    // The blanks around this CAS number are kept in the stored row, so that a loaded record shows
    // the trimming.
    Pel(13, "Ethanol", " 64-17-5 ", "1000", "3000", "");
    Pel(14, "Prach", "-", "-", "0", "");  // no limit at all
    // Without a CAS number the display text has to fall back on the name, and the empty qualifier
    // leaves out the brackets.
    Pel(15, "Saze", "-", "2", "", "");
    Pel(16, "Aceton", "67-64-1", "800", "1500", "");
    Eu(20, "Toluen", "108-88-3", "192", "384", "skin");
    // The STEL is "-": the row can still be listed by id, but it yields no display text.
    Eu(21, "Methanol", "67-56-1", "260", "-", "skin");
    // The quote and the backslash test the escaping: plain in display texts, escaped twice in the
    // report rows.
    Eu(22, "Aceton", "67-64-1", "1210", "2420", "pozn. \"a\" \\ b");
    Bio(30, "Toluen", "108-88-3", "o-kresol v moči", "0,3 mg/g kreatininu");
    Bio(31, "Toluen", "108-88-3", "toluen v krvi", "0,6 mg/l");
    Bio(32, "Toluen", "108-88-3", "kyselina hippurová v moči", "1600 mg/g kreatininu");
    Bio(33, "Methanol", "67-56-1", "methanol v moči", "30 mg/l");
  }
  void TearDown() override { registry.Close(); }

  // The CAS number goes in twice, as a member of the row and as the last argument of PutRow, in
  // both places with its blanks.
  void Pel(int64_t id, const char* name, const char* cas, const char* pel, const char* npk, const char* m) {
    PutRow(*state, *all, ldPelNpk, id, {{"t", name}, {"cas", cas}, {"pel", pel}, {"npk", npk}, {"m", m}}, "CZ", cas);
  }
  void Eu(int64_t id, const char* name, const char* cas, const char* oel, const char* stel, const char* m) {
    PutRow(*state, *all, ldPelNpkEU, id, {{"t", name}, {"cas", cas}, {"oel", oel}, {"stel", stel}, {"m", m}}, "CZ",
           cas);
  }
  // The names cross over on loading: "l" (the substance) comes back as the record's n, and "n"
  // (what is measured) as its m.
  void Bio(int64_t id, const char* name, const char* cas, const char* what, const char* value) {
    PutRow(*state, *all, ldBioLimit, id, {{"l", name}, {"cas", cas}, {"n", what}, {"v", value}}, "CZ", cas);
  }
  // Comparing ids in list order checks the selection and the order in one step.
  static std::vector<int64_t> Ids(const TPelRecords& records) {
    std::vector<int64_t> out;
    for (const auto& r : records) out.push_back(r.id);
    return out;
  }
  TPelNPKInfo Load(const json& item) {
    TPelNPKInfo info;
    LoadPelNPKFromJSON(info, item.dump(), {});
    return info;
  }

  // The registry must stay declared before the two references below, since members are initialised
  // in declaration order. They refer to the pointers themselves, so a pointer set after
  // construction is seen through them.
  THazardRegistry registry;
  std::unique_ptr<tState>& state = registry.state;
  std::unique_ptr<TAllData>& all = registry.all;
};

// The comparison is one of text after trimming, not of numbers: "0" is empty but "0.0" is not, and
// a single dash is empty but "--" is not.
TEST(ExposureLimitValuesTest, EmptyLimitValues) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},     {"  ", true},   {"-", true},   {" - ", true},   {"0", true},
      {"0.0", false}, {"192", false}, {"--", false}, {"0 mg", false},
  };
  for (const auto& [text, empty] : cases) EXPECT_EQ(IsEmptyLimitValue(text), empty) << text;
}

// Only positive whole numbers count, given as a number, as text, in an array or in the text of an
// array. 12.0 fails because JSON holds it as a floating-point value, and 18446744073709551615
// because it exceeds the range of int64_t. A bad element costs only itself: of the ten in the
// mixed array, "7" and 8 remain.
TEST(ExposureLimitValuesTest, StoredIdsThatCount) {
  const std::pair<json, std::vector<int64_t>> cases[] = {
      {12, {12}},
      {"12", {12}},
      {" 12 ", {12}},
      {json::array({12, "13"}), {12, 13}},
      {"[12,13]", {12, 13}},
      {12.5, {}},
      {12.0, {}},
      {-3, {}},
      {0, {}},
      {"-3", {}},
      {"1.5", {}},
      {"abc", {}},
      {nullptr, {}},
      {true, {}},
      {json::object(), {}},
      {json::parse("[[12]]"), {}},
      {json::parse(R"([1.5,-2,null,[3],"x","7",0,8,{"a":1},"+4"])"), {7, 8}},
      {json::parse("18446744073709551615"), {}},
  };
  for (const auto& [stored, ids] : cases) EXPECT_EQ(StoredLimitIds(stored), ids) << stored.dump();
}

// The keys exp_limit, expozice, oel and stel feed the lists pel, npk, oel and stel. The first two
// read the same national table and differ in the value they take: row 12 gives "250" as PEL and
// "1000" as NPK.
TEST_F(ExposureLimitsTest, ListsReadFromTheStoredIds) {
  const TPelNPKInfo info =
      Load({{"exp_limit", 12}, {"expozice", json::array({12, 10})}, {"oel", "20"}, {"stel", json::array({21})}});
  // The assertion stops the test before info.pel[0] is read from an empty list.
  ASSERT_EQ(Ids(info.pel), std::vector<int64_t>({12}));
  EXPECT_EQ(Ids(info.npk), std::vector<int64_t>({10, 12}));  // the table's order
  EXPECT_EQ(Ids(info.oel), std::vector<int64_t>({20}));
  EXPECT_EQ(Ids(info.stel), std::vector<int64_t>({21}));
  const TPelRecord& pel = info.pel[0];
  EXPECT_EQ(pel.n, "Methanol");
  EXPECT_EQ(pel.cas, "67-56-1");
  EXPECT_EQ(pel.m, "D, I");
  EXPECT_EQ(pel.v, "250");
  EXPECT_EQ(info.npk[1].v, "1000");
  EXPECT_EQ(info.oel[0].v, "192");
  // Loading by id keeps a row whose value is no limit; such values are left out later, when the
  // texts are made.
  EXPECT_EQ(info.stel[0].v, "-");
  // a single number reads as the array of it; the CAS number is trimmed
  const TPelNPKInfo one = Load({{"exp_limit", 13}});
  const TPelNPKInfo array = Load({{"exp_limit", json::array({13})}});
  ASSERT_EQ(Ids(one.pel), Ids(array.pel));
  EXPECT_EQ(one.pel[0].cas, "64-17-5");
  EXPECT_TRUE(one.npk.empty() && one.oel.empty() && one.stel.empty());
}

// The cases cover unusable values, text that is no JSON, JSON that is no object, and a well-formed
// id without a row (999999). "10 or 1=1" is refused as a whole rather than read as 10.
TEST_F(ExposureLimitsTest, BadStoredValuesGiveEmptyLists) {
  for (const char* item : {R"({"exp_limit":1.5,"expozice":-10,"oel":[[20]],"stel":null})",
                           R"x({"exp_limit":"10 or 1=1","expozice":"(10)","oel":{},"stel":true})x", "not json", "",
                           "[10,11]", R"({"exp_limit":[999999,"x"]})"}) {
    SCOPED_TRACE(item);
    TPelNPKInfo info;
    // The old record shows that a failed load empties the list instead of leaving what was there.
    info.pel.push_back({1, "old", "", "", "1"});
    LoadPelNPKFromJSON(info, item, {});
    EXPECT_TRUE(info.pel.empty() && info.npk.empty() && info.oel.empty() && info.stel.empty());
  }
}

TEST_F(ExposureLimitsTest, BiologicalLimitsReadFromTheirIds) {
  TBioLimitInfo info;
  LoadBioLimitFromJSON(info, R"({"blim":[33,"31"]})", {});
  ASSERT_EQ(Ids(info.bio), std::vector<int64_t>({31, 33}));
  EXPECT_EQ(info.bio[0].n, "Toluen");
  EXPECT_EQ(info.bio[0].m, "toluen v krvi");
  EXPECT_EQ(info.bio[0].v, "0,6 mg/l");
  // The ids are written as numbers in list order, so the stored [33,"31"] comes back as [31,33].
  EXPECT_EQ(BioLimitsToJSON(info.bio), "[31,33]");
  LoadBioLimitFromJSON(info, R"({"blim":-1})", {});
  EXPECT_TRUE(info.bio.empty());
  EXPECT_EQ(BioLimitsToJSON(info.bio), "[]");
}

// Adding looks for the best row separately for each list. For toluene the PEL comes from row 10
// (192 against 150) and the NPK from row 11 (500 against 384), so the two lists may hold different
// rows of one substance.
TEST_F(ExposureLimitsTest, AddedAndRemovedByCasNumber) {
  TPelNPKInfo info;
  AddPelNPKByCAS(info, " 108-88-3 ");
  // of the two national rows each list takes the one with its own highest value
  EXPECT_EQ(Ids(info.pel), std::vector<int64_t>({10}));
  EXPECT_EQ(Ids(info.npk), std::vector<int64_t>({11}));
  EXPECT_EQ(Ids(info.oel), std::vector<int64_t>({20}));
  EXPECT_EQ(Ids(info.stel), std::vector<int64_t>({20}));
  EXPECT_EQ(info.npk[0].v, "500");
  EXPECT_EQ(info.oel[0].m, "skin");
  AddPelNPKByCAS(info, "108-88-3");  // twice: nothing more
  EXPECT_EQ(Ids(info.pel).size() + Ids(info.npk).size() + Ids(info.oel).size() + Ids(info.stel).size(), 4u);
  AddPelNPKByCAS(info, "67-56-1");
  EXPECT_EQ(Ids(info.pel), std::vector<int64_t>({10, 12}));
  // Row 21 joins the STEL list although its STEL is "-": adding by CAS number does not require a
  // limit value.
  EXPECT_EQ(Ids(info.stel), std::vector<int64_t>({20, 21}));
  // Blank text and dashes alone name no substance, 50-00-0 has no row here, and the last two hold
  // a known number with more text behind it, which must not match.
  for (const char* nothing : {"", "   ", "---", " - - ", "50-00-0", "108-88-3' or '1'='1", "108-88-3 x"}) {
    SCOPED_TRACE(nothing);
    const TPelNPKInfo before = info;
    AddPelNPKByCAS(info, nothing);
    EXPECT_EQ(Ids(info.pel), Ids(before.pel));
    EXPECT_EQ(Ids(info.npk), Ids(before.npk));
    EXPECT_EQ(Ids(info.oel), Ids(before.oel));
  }
  const TPelNPKTexts stored = PelNPKInfoToJSON(info);
  EXPECT_EQ(stored.pel, "[10,12]");
  EXPECT_EQ(stored.npk, "[11,12]");
  EXPECT_EQ(stored.oel, "[20,21]");
  EXPECT_EQ(stored.stel, "[20,21]");

  // The argument is trimmed here too, and the rows of this CAS number leave all four lists,
  // whichever row each list had taken.
  RemovePelNPKByCAS(info, "108-88-3 ");
  EXPECT_EQ(Ids(info.pel), std::vector<int64_t>({12}));
  EXPECT_EQ(Ids(info.npk), std::vector<int64_t>({12}));
  EXPECT_EQ(Ids(info.oel), std::vector<int64_t>({21}));
  EXPECT_EQ(Ids(info.stel), std::vector<int64_t>({21}));
  // The find functions return a position, not an id, and -1 when nothing fits. They compare
  // exactly: a trailing blank, which adding and removing tolerate, makes this search fail.
  EXPECT_EQ(FindPelRecordByCAS(info.pel, "67-56-1"), 0);
  EXPECT_EQ(FindPelRecordByCAS(info.pel, "67-56-1 "), -1);
  EXPECT_EQ(FindPelRecordByID(info.oel, 21), 0);
  EXPECT_EQ(FindPelRecordByID(info.oel, 20), -1);
  EXPECT_EQ(PelNPKInfoToJSON(TPelNPKInfo{}).pel, "[]");
}

// Unlike the PEL and NPK lists, which take one row per substance, this list takes all biological
// limits of the CAS number, three for toluene. Adding the number again adds none of them twice.
TEST_F(ExposureLimitsTest, BiologicalLimitsByCasNumber) {
  TPelRecords bio;
  AddBioLimitByCAS(bio, "108-88-3");
  EXPECT_EQ(Ids(bio), std::vector<int64_t>({30, 31, 32}));
  AddBioLimitByCAS(bio, " 108-88-3");
  EXPECT_EQ(bio.size(), 3u);
  AddBioLimitByCAS(bio, "---");
  AddBioLimitByCAS(bio, "67-56-1");
  EXPECT_EQ(Ids(bio), std::vector<int64_t>({30, 31, 32, 33}));
  EXPECT_EQ(bio[3].m, "methanol v moči");
  RemoveBioLimitByCAS(bio, " 108-88-3 ");
  EXPECT_EQ(Ids(bio), std::vector<int64_t>({33}));
}

// An entry reads label, qualifier in brackets, colon, value. Row 10 becomes "108-88-3 [D]: 192"
// and row 15 "Saze: 2". Row 14 has "-" as its PEL and is skipped together with its separator.
TEST_F(ExposureLimitsTest, DisplayTextsLabelByCasOrName) {
  const TPelNPKInfo info = Load({{"exp_limit", json::array({10, 12, 14, 15})},
                                 {"expozice", json::array({14, 15})},
                                 {"oel", json::array({22})},
                                 {"stel", json::array({21})}});
  const TPelNPKTexts texts = PelNPKInfoTexts(info, "; ");
  EXPECT_EQ(texts.pel, "108-88-3 [D]: 192; 67-56-1 [D, I]: 250; Saze: 2");
  EXPECT_EQ(texts.npk, "");  // "0" and "" are no limits
  EXPECT_EQ(texts.oel, "67-64-1 [pozn. \"a\" \\ b]: 1210");
  // The only row in the STEL list is 21, whose value "-" counts as no limit.
  EXPECT_EQ(texts.stel, "");
  EXPECT_EQ(PelNPKInfoTexts(TPelNPKInfo{}, ", ").pel, "");
}

// The four texts as the exposure-scenario sheet takes them: whatever the
// caller held before is replaced, an empty list gives an empty text.
TEST_F(ExposureLimitsTest, FourTextsReplaceWhatTheCallerHeld) {
  const TPelNPKInfo info = Load({{"exp_limit", json::array({10, 12, 14})},
                                 {"expozice", json::array({10})},
                                 {"oel", json::array({20, 22})},
                                 {"stel", json::array({})}});
  // All four members start filled, so the empty STEL text proves that an empty list overwrites as
  // well.
  TPelNPKTexts texts{"old", "old", "old", "old"};
  PelNPKTexts(info, ", ", texts);
  EXPECT_EQ(texts.pel, "108-88-3 [D]: 192, 67-56-1 [D, I]: 250");
  EXPECT_EQ(texts.npk, "108-88-3 [D]: 384");
  EXPECT_EQ(texts.oel, "108-88-3 [skin]: 192, 67-64-1 [pozn. \"a\" \\ b]: 1210");
  EXPECT_EQ(texts.stel, "");
}

// The text form of the report rows, pinned; the qualifier with a quote and a
// backslash stays readable at both levels.
TEST_F(ExposureLimitsTest, ReportRowsPairTheLimitsOfOneRow) {
  // A report row joins the two limits of one row id. Ids of the first list come first, then those
  // found only in the second, so pelNpk runs 10, 15, 12. A limit missing from its list becomes "",
  // while a stored "-" stays if its partner is a real limit, as in row 21.
  const TPelNPKInfo info = Load({{"exp_limit", json::array({10, 14, 15})},
                                 {"expozice", json::array({10, 12, 14})},
                                 {"oel", json::array({20, 21, 22})},
                                 {"stel", json::array({22, 21})}});
  const TPelNPKRows rows = PelNPKInfoRows(info);
  // The fifth column is a JSON array written as a string: "D, I" is split at the comma, and an
  // empty qualifier gives "" rather than "[]".
  EXPECT_EQ(rows.pelNpk, R"(["Toluen","108-88-3","192","384","[\"D\"]"],["Saze","-","2","",""],)"
                         R"(["Methanol","67-56-1","","1000","[\"D\",\"I\"]"])");
  EXPECT_EQ(rows.stelOel, R"(["Methanol","67-56-1","-","260","[\"skin\"]"],)"
                          R"(["Aceton","67-64-1","2420","1210","[\"pozn. \\\"a\\\" \\\\ b\"]"],)"
                          R"(["Toluen","108-88-3","","192","[\"skin\"]"])");
  // The rows are joined by commas without outer brackets, so these are added before parsing. The
  // qualifier needs a second parse because it is JSON inside a JSON string.
  const json table = json::parse("[" + rows.stelOel + "]");
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(json::parse(table[1][4].get<std::string>()), json::array({"pozn. \"a\" \\ b"}));
  EXPECT_EQ(json::parse("[" + rows.pelNpk + "]").size(), 3u);

  // With no rows the text is "[]", not an empty string.
  const TPelNPKRows none = PelNPKInfoRows(TPelNPKInfo{});
  EXPECT_EQ(none.pelNpk, "[]");
  EXPECT_EQ(none.stelOel, "[]");
  // "-" with a partner of "0": no row
  EXPECT_EQ(PelNPKInfoRows(Load({{"exp_limit", 14}, {"expozice", 14}})).pelNpk, "[]");
}

}  // namespace
}  // namespace ulvek::test
