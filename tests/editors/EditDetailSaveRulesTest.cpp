// The record editor's save rules without widgets: the values written per
// column type, the required controls, the field forms, the duplicate rules,
// the per-language completeness, the classification-row conflicts, the keys
// derived before sending and the SVHC marks.

#include <gtest/gtest.h>

#include <set>

#include "data/numbers/FormatSettings.h"
#include "editors/EditDetailSaveRules.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Each input gives the column type, the stored value, the shown text, the check mark, the chosen
// item and a final flag. Type 3 prefers the stored value and uses the text when it is empty; a
// stored pair of quotes gives way to the text only with the final flag set. Unreadable numbers
// become 0 and unreadable dates an empty string, so bad input still gives a value to write.
TEST(EditDetailSaveRules, ValueWrittenPerColumnType) {
  // These settings let "3,25" be read with its decimal comma as 3.25; type 7 keeps its text with
  // the comma as typed.
  const TFormatSettings cz = CzechFormatSettings();
  struct TCase {
    TControlValueInput In;
    json Expected;
  } cases[] = {
      {{3, "12", "Water", false, -1, true}, 12},
      {{3, "[12,13]", "Water", false, -1, true}, json::array({12, 13})},
      {{3, "", "shown text", false, -1, true}, "shown text"},
      {{3, "\"\"", "typed", false, -1, true}, "typed"},
      {{3, "\"\"", "typed", false, -1, false}, "\"\""},
      {{10, R"(["Liquid"])", "Liquid", false, 0, true}, json::array({"Liquid"})},
      {{4, "", " 42 ", false, -1, true}, 42},
      {{4, "", "4x", false, -1, true}, 0},
      {{5, "", "Active", true, -1, true}, 1},
      {{5, "", "Active", false, -1, true}, 0},
      {{6, "", "3,25", false, -1, true}, 3.25},
      {{6, "", "abc", false, -1, true}, 0.0},
      {{6, "", "", false, -1, true}, 0.0},
      {{7, "", "0,5 - 2", false, -1, true}, "0,5 - 2"},
      {{8, "EN", "English", false, 1, true}, "EN"},
      {{9, "", "31.12.2025", false, -1, true}, "31.12.2025"},
      {{9, "", "2025-12-31", false, -1, true}, "31.12.2025"},
      {{9, "", "not a date", false, -1, true}, ""},
      {{11, "", "Second", false, 1, true}, 1},
      {{1, "", "plain", false, -1, true}, "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.In.ColumnType);
    SCOPED_TRACE(c.In.Text.toStdString());
    // JSON equality compares integers and floats by value, but a number never equals a string. A
    // column that wrote "12" instead of 12 would fail here, while 0 and 0.0 count as the same.
    EXPECT_EQ(ControlValueToJson(c.In, cz), c.Expected);
  }
}

// The result is the index of the control to fill in, or -1 when nothing is missing. The first case
// has both no file and an empty first control and expects 56, so the file is checked before the
// first control. A new document in file state 1 also needs its upload record, while state 2 passes
// without one. For ldEccs one filled number out of four is enough, and index 0 is reported when
// all are empty.
TEST(EditDetailSaveRules, RequiredControls) {
  struct TCase {
    const char* Name;
    TRequiredInput In;
    int Expected;
  } cases[] = {
      {"new document without a file", {ldDocTemplate, true, 0, false, {""}, {}, -1, true}, 56},
      {"file chosen but no upload record", {ldTemplate, true, 1, false, {"a"}, {}, -1, true}, 56},
      {"file chosen with its upload", {ldTemplate, true, 1, true, {"a"}, {}, -1, true}, -1},
      {"file named only", {ldMSDSI, true, 2, false, {"a"}, {}, -1, true}, -1},
      {"existing document needs no file", {ldDocTemplate, false, 0, false, {"a"}, {}, -1, true}, -1},
      {"empty first control", {ldAccident, false, 0, false, {""}, {}, -1, true}, 0},
      {"filled first control", {ldAccident, false, 0, false, {"x"}, {}, -1, true}, -1},
      {"classification row of an EUH code", {ldClassI, false, 0, false, {""}, "[\"EUH066\"]", -1, true}, -1},
      {"classification row without a class", {ldClassI, false, 0, false, {""}, "[\"H301\"]", -1, true}, 0},
      {"substance with one of four numbers", {ldEccs, false, 0, false, {"", "", "50-00-0", ""}, {}, -1, true}, -1},
      {"substance without numbers", {ldEccs, false, 0, false, {"", "", "", ""}, {}, -1, true}, 0},
      {"consignment line without amount", {ldCMR, false, 0, false, {"x"}, {}, 5, false}, 5},
      {"consignment line with amount", {ldCMR, false, 0, false, {"x"}, {}, 5, true}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(RequiredControlIndex(c.In), c.Expected);
  }
  // EXPECT_STREQ compares the characters, not the pointers, and a null pointer does not match "".
  // A table without a required key must therefore return an empty string.
  EXPECT_STREQ(TableRequiredKey(ldCMR), "mnozstvi");
  EXPECT_STREQ(TableRequiredKey(ldAddon), "atyp");
  EXPECT_STREQ(TableRequiredKey(ldInfoMail), "mtyp");
  EXPECT_STREQ(TableRequiredKey(ldProducer), "");
}

TEST(EditDetailSaveRules, FieldFormsAndBeforeSaveKeys) {
  // The argument is a column key and the result a kind of check, and the two can look alike: key
  // "ico" gives kind "ic", while key "ic" has no check at all.
  EXPECT_EQ(FieldFormatKind("mail1"), "mail");
  EXPECT_EQ(FieldFormatKind("email"), "mail");
  EXPECT_EQ(FieldFormatKind("dic"), "dic");
  EXPECT_EQ(FieldFormatKind("ico"), "ic");
  EXPECT_EQ(FieldFormatKind("ic"), "");  // "ico" names the company number field
  EXPECT_EQ(FieldFormatKind("n"), "");
  const auto keys = BeforeSaveRequiredKeys(ldPCNContact);
  // ASSERT ends the test on a wrong count, so keys[4] below is never read past the end.
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_STREQ(keys[0], "n");
  EXPECT_STREQ(keys[4], "lng");
  EXPECT_TRUE(BeforeSaveRequiredKeys(ldProducer).empty());
}

// For a new record any row found is a duplicate. For an edited one the result is unique only if
// the record itself is all that was found: {7} passes for record 7, but {8} and {7, 8} do not.
TEST(EditDetailSaveRules, DuplicatesByTheRowsFound) {
  struct TCase {
    const char* Name;
    std::vector<int64_t> Ids;
    bool New;
    int64_t Record;
    bool Unique;
  } cases[] = {
      {"nothing found", {}, true, -1, true},
      {"a new record meeting a row", {7}, true, -1, false},
      {"the record itself (own key)", {7}, false, 7, true},
      {"another row of the same key", {8}, false, 7, false},
      {"itself and another", {7, 8}, false, 7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(UniqueByRows(c.Ids, c.New, c.Record), c.Unique);
  }
  // The query rules differ per table in the keys compared, the way of matching and the use of the
  // row id. An empty key list, as for ldAccident, leaves nothing to compare.
  EXPECT_EQ(UniqueQueryOf(ldStorage).Keys, (std::vector<RawUTF8>{"t", "p"}));
  EXPECT_EQ(UniqueQueryOf(ldAouI).Match, TUniqueMatch::OrTyped);
  // consignment lines compare their value whole: "1" must not find "10"
  EXPECT_EQ(UniqueQueryOf(ldCMR).Match, TUniqueMatch::Typed);
  EXPECT_TRUE(UniqueQueryOf(ldCMR).RowIdAsID);
  EXPECT_TRUE(UniqueQueryOf(ldAccident).Keys.empty());
}

// Edits of one key stand next to each other, one per language. A key filled in some languages but
// not in all yields the index of its first empty edit, counted over the whole list: two keys in
// three languages with the last one empty give 5. Complete texts give -1.
TEST(EditDetailSaveRules, PerLanguageTextsComplete) {
  auto edits = [](std::initializer_list<std::pair<const char*, bool>> list) {
    std::vector<TMultiLangEditState> out;
    // The third member says that the key is a column of the table; it is true for all edits built
    // here, so the opposite case is written out by hand below.
    for (const auto& [key, filled] : list) out.push_back({key, filled, true});
    return out;
  };
  // Czech filled, English empty: the English edit
  EXPECT_EQ(IncompleteMultiLangEdit(edits({{"t", true}, {"t", false}}), false), 1);
  // Czech empty, English filled: the Czech edit
  EXPECT_EQ(IncompleteMultiLangEdit(edits({{"t", false}, {"t", true}}), false), 0);
  EXPECT_EQ(IncompleteMultiLangEdit(edits({{"t", true}, {"t", true}, {"d", true}, {"d", true}}), false), -1);
  // second column incomplete in its third language
  EXPECT_EQ(IncompleteMultiLangEdit(
                edits({{"t", true}, {"t", true}, {"t", true}, {"d", true}, {"d", true}, {"d", false}}), false),
            5);
  // nothing written at all: the first edit, unless the table allows it
  EXPECT_EQ(IncompleteMultiLangEdit(edits({{"t", false}, {"t", false}}), false), 0);
  EXPECT_EQ(IncompleteMultiLangEdit(edits({{"t", false}, {"t", false}}), true), -1);
  // a key that is no column of the table is not compared
  std::vector<TMultiLangEditState> notColumn = {{"x", true, false}, {"x", false, false}, {"t", true, true}};
  // Key "x" is filled in one of its two edits and would be reported as index 1 if it were
  // compared; the false flag skips it, and "t" is complete.
  EXPECT_EQ(IncompleteMultiLangEdit(notColumn, false), -1);
}

TEST(EditDetailSaveRules, LimitRanges) {
  struct TCase {
    std::optional<double> Low, High;
    bool Range;
  } cases[] = {
      {std::nullopt, std::nullopt, false}, {0.0, 100.0, false}, {0.0, 0.0, false},
      {std::nullopt, 0.0, false},          {1.0, 100.0, true},  {0.0, 25.0, true},
      {std::nullopt, 5.0, true},
  };
  // A missing low limit counts like 0, and a high limit of 0 or 100 sets no bound of its own. So 0
  // to 100 is no range, while 1 to 100 is one through its low limit and 0 to 25 through its high
  // one.
  for (const auto& c : cases) EXPECT_EQ(HasLimitRange(c.Low, c.High), c.Range);
}

// A stored row is skipped when it is the edited record itself, and a row with a range, on either
// side, does not take part in the code comparison. The class id 0 means no class and matches
// nothing, not even another 0.
TEST(EditDetailSaveRules, ClassificationRowConflicts) {
  const std::vector<std::vector<int64_t>> groups = {{20, 21, 22}};
  struct TCase {
    const char* Name;
    int64_t Class;
    RawUTF8 Codes;
    bool Range;
    int64_t Record;
    std::vector<TClassRow> Rows;
    bool Unique;
    std::vector<int64_t> Classes;
  } cases[] = {
      {"H301 beside H302", 3, "H301", false, -1, {{1, 4, "H302", false}}, false, {3}},
      {"H301 beside H311", 3, "H301", false, -1, {{1, 4, "H311", false}}, true, {}},
      {"H302 beside a ranged H301", 4, "H302", false, -1, {{1, 3, "H301", true}}, true, {}},
      {"an edited ranged row is not compared", 3, "H301", true, -1, {{1, 4, "H302", false}}, true, {}},
      {"the record's own stored row", 3, "H301", false, 1, {{1, 3, "H302", false}}, true, {}},
      {"two STOT SE with H335", 82, "H335", false, -1, {{1, 82, "H335", false}}, false, {82}},
      {"STOT SE H335 and H336", 82, "H335", false, -1, {{1, 82, "H336", false}}, true, {}},
      {"the same class twice", 30, "H314", false, -1, {{1, 30, "H314", false}}, false, {}},
      {"the same class, edited itself", 30, "H314", false, 1, {{1, 30, "H314", false}}, true, {}},
      {"two classes of a forbidden group", 21, "", false, -1, {{1, 20, "", false}}, false, {20, 21, 22}},
      {"a class outside the group", 23, "", false, -1, {{1, 20, "", false}}, true, {}},
      {"no class", 0, "", false, -1, {{1, 0, "", false}}, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Classes tells which rule failed: conflicting codes return the edited class, such as {3} for
    // H301 beside H302; a forbidden group returns all its members, {20, 21, 22}; and a plain
    // repeat of the same class returns an empty list. Unique has to be read first, because an
    // empty list also comes with a passing row.
    const TClassRowCheck check = CheckClassRow(c.Class, c.Codes, c.Range, c.Record, c.Rows, groups);
    EXPECT_EQ(check.Unique, c.Unique);
    EXPECT_EQ(check.Classes, c.Classes);
  }
  // Numeric texts inside a group are converted, so [1,"2"] becomes {1, 2}; empty groups and
  // entries that are no array are dropped.
  EXPECT_EQ(ParseClassGroups(json::parse(R"([[1,"2"],[],"x",[82]])")),
            (std::vector<std::vector<int64_t>>{{1, 2}, {82}}));
  // Here the JSON value is a string that holds the array as text, not a parsed array, and it must
  // be read all the same.
  EXPECT_EQ(ParseClassGroups(json("[[5,6]]")), (std::vector<std::vector<int64_t>>{{5, 6}}));
}

TEST(EditDetailSaveRules, DerivedKeysPerTable) {
  TSaveHookInput in;
  in.ActionLanguage = "DE";
  in.ActionLanguage2 = "SK";
  in.FixedConditionValue = "3";
  in.PodlimitEmpty = true;
  in.NewRecord = true;
  // The two callbacks stand in for the mark search and the study lookup, so the rules run without
  // a database. The second puts the language it receives into its result, which shows that "CZ"
  // from the call reaches it.
  in.NewSVHCMark = [] { return RawUTF8("C"); };
  in.CustomStudies = [](const RawUTF8& language) { return "[[1,\"" + language + "\"]]"; };
  struct TCase {
    LoadData Table;
    // List values are reduced to their first item, whether they are real arrays or array text,
    // even with single quotes: "['7']" becomes "7", and the number in [4] stays a number. Other
    // rows add a language, a mark or a null, and ldAccident must come out unchanged.
    json Before, After;
  } cases[] = {
      {ldReportDefs, {{"n", "x"}}, {{"n", "x"}, {"lng", "DE"}}},
      {ldMSDSCategory, {{"pcn", "['7']"}}, {{"pcn", "7"}}},
      {ldSVHC, {{"n", "x"}}, {{"n", "x"}, {"mark", "C"}}},
      {ldMSDSTemplateText, {{"msdstkey", json::array({"k1", "k2"})}}, {{"msdstkey", "k1"}, {"lng", "DE"}}},
      {ldColorsMSDS, {{"pcn", "[\"a\"]"}, {"pcn2", json::array({4})}}, {{"pcn", "a"}, {"pcn2", 4}}},
      {ldStudy, {{"t", "x"}}, {{"t", "x"}, {"f", "3"}}},
      {ldCMR, {{"podlimit", 5}}, {{"podlimit", nullptr}}},
      {ldStorage, {{"typ", json::array({2})}}, {{"typ", 2}}},
      {ldAddon, {{"n", "x"}}, {{"n", "x"}, {"lng", "SK"}}},
      {ldPCNL, {}, {{"lng1", "DE"}, {"lng2", "SK"}}},
      {ldECCSInfo, {}, {{"cltyp", nullptr}, {"s", "[[1,\"CZ\"]]"}}},
      {ldAccident, {{"n", "x"}}, {{"n", "x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Table));
    // Empty braces in the table create a null JSON value, not an object, so both Before and After
    // are turned into an empty object where they were left blank.
    std::vector<json> records = {c.Before.is_null() ? json::object() : c.Before};
    ApplyDerivedKeys(c.Table, records, {"CZ"}, in);
    // Objects of ordered_json compare with their key order, so added keys must follow the existing
    // ones in the order listed, "lng1" before "lng2".
    EXPECT_EQ(records[0], c.After.is_null() ? json::object() : c.After);
  }
  // "lng" of the add-on goes into the first record only; ldSVHC marks only new records
  std::vector<json> two = {json::object(), json::object()};
  ApplyDerivedKeys(ldAddon, two, {"CZ", "EN"}, in);
  EXPECT_TRUE(two[0].contains("lng"));
  EXPECT_FALSE(two[1].contains("lng"));
  // The mark callback is still set, so a missing "mark" can come only from NewRecord being false.
  in.NewRecord = false;
  std::vector<json> old = {json::object()};
  ApplyDerivedKeys(ldSVHC, old, {"A"}, in);
  EXPECT_FALSE(old[0].contains("mark"));
}

TEST(EditDetailSaveRules, SVHCMarks) {
  // The fixed seed makes the random tries repeatable from run to run.
  std::mt19937 random(7);
  // the reference sequence: A..Y, then U+0101, then the characters after Z
  EXPECT_EQ(SVHCMarkOfTry(true, 0, random), "A");
  // The reference mark is "A" moved on by the number of the try. Try 25 would be "Z" and gives
  // U+0101 instead, two bytes in UTF-8; try 26 continues with the character after "Z", which is
  // "[".
  EXPECT_EQ(SVHCMarkOfTry(true, 24, random), "Y");
  EXPECT_EQ(SVHCMarkOfTry(true, 25, random), "\xC4\x81");
  EXPECT_EQ(SVHCMarkOfTry(true, 26, random), "[");
  std::set<RawUTF8> stored = {"A", "B"};
  // The callback answers whether a mark is taken. With "A" and "B" stored, the third try is the
  // first free one.
  EXPECT_EQ(FindFreeSVHCMark(
                true, [&](const RawUTF8& m) { return stored.count(m) > 0; }, random),
            "C");
  // a customer's marks: letters and digits; the search ends when all 36 are taken
  std::set<RawUTF8> seen;
  int calls = 0;
  const RawUTF8 none = FindFreeSVHCMark(
      false,
      [&](const RawUTF8& m) {
        ++calls;
        seen.insert(m);
        return true;
      },
      random);
  EXPECT_EQ(none, "");
  // All marks are refused, so 36 different ones in exactly 36 calls prove that each of the 26
  // letters and 10 digits is asked for once, without repeats, before the empty result.
  EXPECT_EQ(seen.size(), 36u);
  EXPECT_EQ(calls, 36);
  for (const auto& m : seen) EXPECT_TRUE(m.size() == 1 && (std::isdigit(m[0]) || std::islower(m[0]))) << m;
  // one free mark is found among the taken ones
  const RawUTF8 free = FindFreeSVHCMark(
      false, [](const RawUTF8& m) { return m != "q"; }, random);
  // With one mark free, the result does not depend on the random order, since the search goes
  // through all marks before giving up.
  EXPECT_EQ(free, "q");
}

}  // namespace
}  // namespace ulvek::test
