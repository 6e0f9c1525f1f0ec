/*
 * Tests the tolerant splitting of JSON array texts into flat lists and rows, and the small text
 * helpers around it: predicates, bracket trimming, lookups, escaping and SQL field expressions.
 * The splitters accept unfinished input and return what they could read instead of failing. The
 * expected values show where they differ: the flat splitter dissolves inner arrays, the nested one
 * keeps each as one text, and ParseJSONArrayOfArrays makes rows of them.
 */
#include "data/text/JsonArrays.h"

#include <gtest/gtest.h>

using namespace ulvek;

namespace {

using A = TRawUTF8Array;

// Words turn into cell texts here: true is "1", false is "0" and null is an empty text that keeps
// its place. Numbers keep their spelling, and a text with an unknown escape is left as it was
// written.
TEST(JsonArrays, FlatSplitter) {
  struct Case {
    const char* json;
    A expected;
  };
  const Case cases[] = {
      {"[]", {}},
      {"null", {}},
      {"{}", {}},
      {"", {}},
      {"   ", {}},
      {"[\"a\",\"b\"", {"a", "b"}},  // closing bracket missing
      {"[true,null,5]", {"1", "", "5"}},
      {"[false, -1.5e3 ,\"x\"]", {"0", "-1.5e3", "x"}},
      {"[\"a\\\"b\",\"\\u010D\"]", {"a\"b", "\xC4\x8D"}},
      {"[\"a,b\",\"c]d\"]", {"a,b", "c]d"}},
      {"[\"unterminated", {"unterminated"}},
      {"[[1,2],[3]]", {"1", "2", "3"}},
      {"[\"bad \\q escape\"]", {"bad \\q escape"}},
  };
  for (const auto& c : cases) EXPECT_EQ(JSONArrayToRawUTF8Array(c.json), c.expected) << c.json;
}

TEST(JsonArrays, VariantAndStringForms) {
  // A variant that holds a string is read as JSON text, so this gives the two items and not one
  // string.
  EXPECT_EQ(VariantToRawUTF8Array(nlohmann::ordered_json("[\"a\",2]")), (A{"a", "2"}));
  EXPECT_EQ(VariantToRawUTF8Array(nlohmann::ordered_json::parse("[\"a\",2,true,null]")), (A{"a", "2", "1", ""}));
  EXPECT_TRUE(VariantToRawUTF8Array(nullptr).empty());
  EXPECT_TRUE(VariantToRawUTF8Array("").empty());
  EXPECT_EQ(StringToRawUTF8Array(QString::fromUtf8("[\"\xC5\xA1\"]")), (A{"\xC5\xA1"}));
}

// An inner array loses its outer brackets, an object stays whole and a string loses its quotes.
// Unlike in the flat splitter, true stays "true".
TEST(JsonArrays, NestedSplitter) {
  EXPECT_EQ(JSONNestedArrayToRawUTF8Array("[[1,2],[3]]"), (A{"1,2", "3"}));
  EXPECT_EQ(JSONNestedArrayToRawUTF8Array("[{\"a\":1},true,\"x\"]"), (A{"{\"a\":1}", "true", "x"}));
  EXPECT_EQ(JSONNestedArrayToRawUTF8Array("  [[1,[2]],3"), (A{"1,[2]", "3"}));
  EXPECT_EQ(JSONNestedArrayToRawUTF8Array("[[1,2"), (A{"1,"}));  // unterminated: what was there, minus its ends
  EXPECT_TRUE(JSONNestedArrayToRawUTF8Array("[]").empty());
}

TEST(JsonArrays, ArrayOfArrays) {
  using R = TRawUTF8ArrayArray;
  struct Case {
    const char* json;
    R expected;
  };
  // An empty row between others is kept, so the rows after it keep their index, but "[[]]" alone
  // gives no rows. A flat array such as "[1,2]" counts as one row.
  const Case cases[] = {
      {"[[1]]", {{"1"}}},  // short texts are not dropped
      {"[[]]", {}},
      {"null", {}},
      {"[]", {}},
      {" ", {}},
      {"[[1,\"a\"],[true,null]]", {{"1", "a"}, {"1", ""}}},
      {"[[\"x,y\",\"]\"],[2]", {{"x,y", "]"}, {"2"}}},
      {"[[1],[],[2]]", {{"1"}, {}, {"2"}}},
      {"[[1,{\"a\":[2]}]]", {{"1", "{\"a\":[2]}"}}},
      {"[1,2]", {{"1", "2"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseJSONArrayOfArrays(c.json), c.expected) << c.json;
  EXPECT_EQ(VariantToArrayOfArrays(nlohmann::ordered_json::parse("[[1,2],[3]]")), (R{{"1", "2"}, {"3"}}));
  EXPECT_EQ(VariantToArrayOfArrays("[[\"a\"]]"), (R{{"a"}}));
}

TEST(JsonArrays, Column) {
  // The result is passed in filled, to show that an empty text leaves it as it was while the other
  // inputs replace it.
  A result{"kept"};
  JSONArrayColumn("", 0, result);
  EXPECT_EQ(result, (A{"kept"}));
  JSONArrayColumn("a;b", 0, result);
  EXPECT_EQ(result, (A{"a", "b"}));
  JSONArrayColumn("[\"x\",\"y\"]", 0, result);
  EXPECT_EQ(result, (A{"x", "y"}));
  // A text that is not JSON is split at semicolons and the column plays no part, so column 3 still
  // gives the single item.
  JSONArrayColumn("single", 3, result);
  EXPECT_EQ(result, (A{"single"}));
  // The row [3] has no column 1 and gives an empty text, so result and rows stay aligned.
  JSONArrayColumn("[[1,\"a\"],[2,\"b\"],[3]]", 1, result);
  EXPECT_EQ(result, (A{"a", "b", ""}));
}

// Empty pieces are kept, also after a trailing separator. The word "null" stands for no list at
// all.
TEST(JsonArrays, SplitAtSeparator) {
  EXPECT_EQ(SplitAtSeparator("a;;b", ";"), (A{"a", "", "b"}));
  EXPECT_EQ(SplitAtSeparator("a;", ";"), (A{"a", ""}));
  EXPECT_EQ(SplitAtSeparator("a||b", "||"), (A{"a", "b"}));
  EXPECT_TRUE(SplitAtSeparator("null", ";").empty());
}

// The predicates look at the outer characters and do not parse: "[1}" passes as array or object,
// while the leading space in " {}" makes it neither empty nor an object.
TEST(JsonArrays, Predicates) {
  struct Case {
    const char* text;
    bool empty, arrayOrObject, objectArray;
  };
  const Case cases[] = {
      {"", true, false, false},    {"  ", true, false, false},         {" {}", false, false, false},
      {"{}", true, true, false},   {"[]", true, true, false},          {"null", true, false, false},
      {"[{}]", false, true, true}, {"[{\"a\":1}]", false, true, true}, {"[1}", false, true, false},
      {"{", false, false, false},  {"x", false, false, false},         {"\t\n", true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsJSONEmpty(c.text), c.empty) << c.text;
    EXPECT_EQ(IsJSONArrayOrObject(c.text), c.arrayOrObject) << c.text;
    EXPECT_EQ(IsJSONObjectArray(c.text), c.objectArray) << c.text;
  }
  EXPECT_TRUE(IsJSONVariantEmpty(nullptr));
  EXPECT_TRUE(IsJSONVariantEmpty("[]"));
  EXPECT_TRUE(IsJSONVariantEmpty(nlohmann::ordered_json::array()));
  // The number 0 is a value, so it does not count as empty.
  EXPECT_FALSE(IsJSONVariantEmpty(0));
  EXPECT_FALSE(IsJSONVariantEmpty("x"));
}

TEST(JsonArrays, PunctuationAndEnclosing) {
  size_t pos = 0;
  SkipJSONPunctuation("[{'\"a", pos);
  // The bracket, the brace and the single quote are skipped; the double quote at index 3, where a
  // string starts, is not.
  EXPECT_EQ(pos, 3u);
  pos = 5;
  SkipJSONPunctuation("[[", pos);
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(RemoveEnclosingChars("[", "[", "]"), "");
  // Each end is removed on its own, so a missing closing bracket does no harm. With an empty
  // opening text nothing is removed.
  EXPECT_EQ(RemoveEnclosingChars("[x", "[", "]"), "x");
  EXPECT_EQ(RemoveEnclosingChars("[x]", "[", "]"), "x");
  EXPECT_EQ(RemoveEnclosingChars("[x]", "", "]"), "[x]");
  EXPECT_EQ(RemoveEnclosingChars("", "[", "]"), "");
  EXPECT_EQ(TextBetween("<", ">", "a<b>c"), "b");
  // Without the closing mark the result is empty, not the rest of the text.
  EXPECT_EQ(TextBetween("<", ">", "a<b"), "");
}

// The number after the list is the last index searched: "c" at 2 is not found with 1, and 99 is
// cut to the end. Rows too short for the asked column are passed over.
TEST(JsonArrays, IndexLookups) {
  const A items{"a", "b", "c"};
  EXPECT_EQ(IndexOfRawUTF8("b", items, 2), 1);
  EXPECT_EQ(IndexOfRawUTF8("c", items, 1), -1);
  EXPECT_EQ(IndexOfRawUTF8("c", items, 99), 2);
  EXPECT_EQ(IndexOfRawUTF8("B", items, 2), -1);
  const TRawUTF8ArrayArray rows{{"1", "x"}, {"2"}, {"3", "y"}};
  EXPECT_EQ(RowIndexByColumn("y", rows, 1), 2);
  EXPECT_EQ(RowIndexByColumn("z", rows, 1), -1);
  EXPECT_EQ(RowIndexByColumn("y", {}, 1), -1);
  EXPECT_EQ(RowIndexByColumn("y", rows, -1), -1);
}

// The flag adds the surrounding quotes. QuoteJSONString leaves a text alone if it has quotes at
// both ends; with only a leading one it escapes that quote and adds the pair.
TEST(JsonArrays, Escapes) {
  EXPECT_EQ(EscapeJSONString("plain", false), "plain");
  EXPECT_EQ(EscapeJSONString("plain", true), "\"plain\"");
  EXPECT_EQ(EscapeJSONString("a\"b\\c\n\x01", true), "\"a\\\"b\\\\c\\n\\u0001\"");
  EXPECT_EQ(EscapeJSONText("a\"b"), "a\\\"b");
  EXPECT_EQ(QuoteJSONString("\"x\""), "\"x\"");
  EXPECT_EQ(QuoteJSONString("x"), "\"x\"");
  EXPECT_EQ(QuoteJSONString("\"x"), "\"\\\"x\"");
  // the result always parses back to the text
  for (const char* t : {"", "a", "\"", "\\", "a\tb", "\xC5\xA1"})
    EXPECT_EQ(nlohmann::json::parse(EscapeJSONString(t, true)).get<std::string>(), t);
}

// The flag adds the alias, as in "as n". A database kind without its own JSON expression gets the
// bare name, and a refused key becomes NULL without an alias.
TEST(JsonArrays, FieldSQL) {
  EXPECT_EQ(JSONFieldSQLText("n", TSqlDBKind::SQLite, true), "JsonGet(data,'n') as n");
  EXPECT_EQ(JSONFieldSQLText("n", TSqlDBKind::SQLite, false), "JsonGet(data,'n')");
  EXPECT_EQ(JSONFieldSQLText("n", TSqlDBKind::PostgreSQL, false), "data->>'n'");
  EXPECT_EQ(JSONFieldSQLText("n", TSqlDBKind::MSSQL, true), "JSON_Value(data,'$.n') as n");
  EXPECT_EQ(JSONFieldSQLText("n", TSqlDBKind::Other, false), "n");
  EXPECT_EQ(JSONFieldSQL("cas_no", TSqlDBKind::SQLite, false), "JsonGet(data,'cas_no')");
  // a key that is not a plain name never reaches the statement
  EXPECT_EQ(JSONFieldSQLText("n') or 1=1 --", TSqlDBKind::SQLite, true), "NULL");
  EXPECT_EQ(JSONFieldSQLText("", TSqlDBKind::SQLite, false), "NULL");
}

// Lengths count characters, not bytes: the first letter of the sample word takes two bytes, so two
// characters from the left are three bytes.
TEST(JsonArrays, CharactersAndDigits) {
  EXPECT_EQ(FilterChars("a1b2c3", "abc"), "abc");
  EXPECT_EQ(DigitsOnly("CZ 123-45"), "12345");
  EXPECT_EQ(LeftText("\xC5\xA1kola", 2), "\xC5\xA1k");
  EXPECT_EQ(RightText("\xC5\xA1kola", 4), "kola");
  EXPECT_EQ(RightText("\xC5\xA1kola", 5), "\xC5\xA1kola");
  EXPECT_EQ(LeftText("ab", 5), "ab");
  EXPECT_EQ(LeftText("ab", 0), "");
}

}  // namespace
