/*
 * Checks the helpers that work on JSON texts and on parsed values: member lookup, array texts,
 * text, number and ID lists, conversions of a single value, and access to a document by name or
 * position. Bad input is mostly expected to give a neutral result, such as null, 0, an empty text
 * or -1, rather than an exception. The documents are ordered_json, which keeps members in the
 * order they were added, and the tests by position depend on that.
 */
#include "data/text/JsonUtils.h"

#include <gtest/gtest.h>

#include "data/numbers/FormatSettings.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

using A = TRawUTF8Array;

TEST(JsonUtils, FindMemberNoCase) {
  const json doc = json::parse(R"({"Name":1,"name":2,"CAS":"x"})");
  ASSERT_NE(FindMemberNoCase(doc, "name"), nullptr);
  EXPECT_EQ(*FindMemberNoCase(doc, "name"), 2);  // the exact name first
  EXPECT_EQ(*FindMemberNoCase(doc, "NAME"), 1);  // then the first caseless match
  EXPECT_EQ(*FindMemberNoCase(doc, "cas"), "x");
  EXPECT_EQ(FindMemberNoCase(doc, "missing"), nullptr);
  // Anything that is not an object has no members, so the lookup gives null instead of throwing.
  EXPECT_EQ(FindMemberNoCase(json::array({1}), "a"), nullptr);
  EXPECT_EQ(FindMemberNoCase(json(), "a"), nullptr);
}

TEST(JsonUtils, ParseJSONOrNull) {
  EXPECT_EQ(ParseJSONOrNull("[1,2]"), json::parse("[1,2]"));
  EXPECT_TRUE(ParseJSONOrNull("[1,").is_null());
  EXPECT_TRUE(ParseJSONOrNull("").is_null());
  EXPECT_TRUE(ParseJSONOrNull("{'a':1}").is_null());  // strict
  // Text nested this deep is refused like any other bad text.
  EXPECT_TRUE(ParseJSONOrNull(std::string(5000, '[') + std::string(5000, ']')).is_null());
}

// These checks look at the characters only. "[[1" passes as an array of arrays although it is
// never closed, while "[[" is too short. EnsureJSONArray adds brackets where there are none;
// ForceJSONArrayBrackets puts them in place of the outer pair, so "(1,2)" becomes "[1,2]".
TEST(JsonUtils, ShapingArrayTexts) {
  EXPECT_FALSE(IsJSONArrayText("["));
  EXPECT_TRUE(IsJSONArrayText("[]"));
  EXPECT_TRUE(IsJSONArrayOfArrays("[[1"));
  EXPECT_FALSE(IsJSONArrayOfArrays("[["));
  EXPECT_EQ(EnsureJSONArray("5"), "[5]");
  EXPECT_EQ(EnsureJSONArray("[5]"), "[5]");
  EXPECT_EQ(EnsureJSONArray(""), "[]");
  EXPECT_EQ(ForceJSONArrayBrackets("(1,2)"), "[1,2]");
  EXPECT_EQ(ForceJSONArrayBrackets("()"), "[]");
  EXPECT_EQ(JSONQuoted(""), "\"\"");
  EXPECT_EQ(JSONQuoted("a\"b"), "\"a\\\"b\"");
}

TEST(JsonUtils, ArrayItems) {
  // The item comes back as JSON text with its quotes, so a string can still be told from a number.
  // A bad index or a bad text gives an empty text.
  EXPECT_EQ(JSONArrayItem(1, R"(["a","b"])"), "\"b\"");
  EXPECT_EQ(JSONArrayItem(0, R"([{"x":[1,2]}, 3])"), R"({"x":[1,2]})");
  EXPECT_EQ(JSONArrayItem(2, R"(["a","b"])"), "");
  EXPECT_EQ(JSONArrayItem(-1, R"(["a"])"), "");
  EXPECT_EQ(JSONArrayItem(0, "garbage"), "");
  // Part of an item is enough for a match: "H3" finds "H300" at 0 and "H31" finds "H310" at 1. An
  // empty search text finds nothing.
  EXPECT_EQ(IndexInJSONArrayText("H3", R"(["H300","H310"])"), 0);
  EXPECT_EQ(IndexInJSONArrayText("H31", R"(["H300", "H310"])"), 1);
  EXPECT_EQ(IndexInJSONArrayText("H4", R"(["H300"])"), -1);
  EXPECT_EQ(IndexInJSONArrayText("", R"(["H300"])"), -1);
}

TEST(JsonUtils, MergeAndBuild) {
  // Empty arrays and empty texts add neither an item nor a comma. With no inputs at all the result
  // is an empty text, not "[]".
  EXPECT_EQ(MergeJSONArrays({"[1,2]", "[]", "[3]"}), "[1,2,3]");
  EXPECT_EQ(MergeJSONArrays({"[]"}), "[]");
  EXPECT_EQ(MergeJSONArrays({}), "");
  EXPECT_EQ(MergeJSONArrays({"[\"a,b\"]", "", "[{\"c\":[1]}]"}), "[\"a,b\",{\"c\":[1]}]");
  EXPECT_EQ(CharsToJSONArray("ab"), R"(["a","b"])");
  EXPECT_EQ(CharsToJSONArray(""), "[]");
  // A text that is already an array is passed through and not split into characters.
  EXPECT_EQ(CharsToJSONArray("[1]"), "[1]");
  // every character is a valid JSON string, quotes and multi-byte ones included
  EXPECT_EQ(json::parse(CharsToJSONArray("\"\\\xC5\xA1")), json::parse(R"(["\"","\\","š"])"));
  // The pieces are trimmed, and the separator at the end leaves an empty last item.
  EXPECT_EQ(SeparatedToJSONArray(" a ; b;", ";"), R"(["a","b",""])");
  EXPECT_EQ(SeparatedToJSONArray("[]", ";"), "[]");
  EXPECT_EQ(SeparatedToJSONArray("x\"y", ";"), R"(["x\"y"])");
}

TEST(JsonUtils, TextArrays) {
  // Here true and null stay words, where JSONArrayToRawUTF8Array gives "1" and an empty text.
  // Numbers keep their digits, so 2.50 is not shortened.
  EXPECT_EQ(TextToRawUTF8Array(R"(["a",true,null,2.50)"), (A{"a", "true", "null", "2.50"}));
  EXPECT_EQ(VariantToTextArray(json("[\"x\"]")), (A{"x"}));
  EXPECT_EQ(VariantToTextArray(json::parse(R"(["x",1,[2],null])")), (A{"x", "1", "[2]", "null"}));
  EXPECT_TRUE(VariantToTextArray(json()).empty());
  EXPECT_EQ(RawUTF8ArrayToJSON({"a", "b\"c"}), R"(["a","b\"c"])");
  EXPECT_EQ(RawUTF8ArrayToJSON({}), "[]");
  // With the flag the items are written as numbers, and one that is no number becomes 0 so that
  // the others keep their places.
  EXPECT_EQ(RawUTF8ArrayToJSONText({"1", "x", "-3"}, true), "[1,0,-3]");
  EXPECT_EQ(RawUTF8ArrayToJSONText({"1"}, false), "[\"1\"]");
  EXPECT_EQ(JSONArrayToStringList(R"(["a","\u010D"])"), (QStringList{"a", QString::fromUtf8("\xC4\x8D")}));
  EXPECT_TRUE(JSONArrayToStringList("").isEmpty());
}

TEST(JsonUtils, ArrayOfArraysToText) {
  const TRawUTF8ArrayArray rows{{"1", "a", "true"}, {"null", "x\"y", "1.5e3"}};
  EXPECT_EQ(ArrayOfArraysToText(rows, false), R"([[1,"a",true],[null,"x\"y",1.5e3]])");
  EXPECT_FALSE(json::parse(ArrayOfArraysToText(rows, false), nullptr, false).is_discarded());
  EXPECT_EQ(ArrayOfArraysToText(rows, true), "1, a, true, null, x\"y, 1.5e3");
  // Only texts that JSON accepts as numbers go without quotes; "01", "-" and "1." would make the
  // output unreadable. 1e999 is quoted too, as it is beyond a double.
  EXPECT_EQ(ArrayOfArraysToText({{"01", "-", "1."}}, false), R"([["01","-","1."]])");
  EXPECT_EQ(ArrayOfArraysToText({}, false), "[]");
  EXPECT_EQ(ArrayOfArraysToText({{"1e999", "-0"}}, false), R"([["1e999",-0]])");
}

TEST(JsonUtils, NumberArrays) {
  // Items that are not numbers are left out, so positions may shift: the -3 moves from index 3 to
  // 2.
  EXPECT_EQ(JSONToIntegerArray("[1, 2.5, \"x\", -3]"), (TIntegerArray{1, 2, -3}));
  EXPECT_EQ(JSONToDoubleArray("[1, 2.5, \"x\"]"), (TDoubleArray{1, 2.5}));
  EXPECT_EQ(DoubleArrayToJSON({0.1, 2, -1e300}), "[0.1,2,-1e+300]");
  // JSON has no way to write NaN, so null takes its place.
  EXPECT_EQ(DoubleArrayToJSON({std::nan("")}), "[null]");
}

TEST(JsonUtils, IDArrays) {
  struct Case {
    const char* text;
    TIDArray expected;
  };
  // A text that is just a number makes a list of one. Inside an array an item that is no number
  // becomes 0 and keeps its place, unlike in JSONToIntegerArray. A negative or overflowing number
  // gives an empty list.
  const Case cases[] = {
      {"42", {42}},      {"[1,\"x\",3]", {1, 0, 3}},   {"abc", {}}, {"", {}}, {"[]", {}}, {" 7 ", {7}},
      {"-12345678", {}}, {"99999999999999999999", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToIDArray(c.text), c.expected) << c.text;
  EXPECT_EQ(IDArrayToJSON({1, 2, 3}), "[1,2,3]");
  EXPECT_EQ(IDArrayToJSON({}), "[]");
  EXPECT_EQ(IDArrayToCSV({1, 2, 3}), "1,2,3");
}

TEST(JsonUtils, EditingTextArrays) {
  A a{"x"};
  // The flag appends the items in reverse, so "1", "2" arrive as "2", "1".
  AppendRawUTF8Items(a, {"1", "2"}, true);
  EXPECT_EQ(a, (A{"x", "2", "1"}));
  AddRawUTF8Unique(a, "x");
  AddRawUTF8Unique(a, "y");
  // The flag puts a new item at the front; without it the item goes to the end.
  AddRawUTF8Unique(a, "z", true);
  EXPECT_EQ(a, (A{"z", "x", "2", "1", "y"}));
  A d;
  DistinctRawUTF8Array({"b", "a", "b", "c", "a"}, d);
  // The first occurrence of each text decides its place.
  EXPECT_EQ(d, (A{"b", "a", "c"}));
  EXPECT_TRUE(DeleteRawUTF8Item(d, 1));
  EXPECT_FALSE(DeleteRawUTF8Item(d, 5));
  EXPECT_FALSE(DeleteRawUTF8Item(d, -1));
  EXPECT_EQ(d, (A{"b", "c"}));
  // The last argument is the index to start from. Empty items keep their separators, and a start
  // past the end gives an empty text.
  EXPECT_EQ(JoinRawUTF8Array({"a", "", "c"}, ",", 0), "a,,c");
  EXPECT_EQ(JoinRawUTF8Array({"a", "b", "c"}, ",", 1), "b,c");
  EXPECT_EQ(JoinRawUTF8Array({"a"}, ",", 3), "");
  EXPECT_EQ(JoinRawUTF8Array({"", "b"}, ",", 0), ",b");
  EXPECT_EQ(RawUTF8ArrayIndexOf({"a", "b", "a"}, "a"), 0);
  EXPECT_EQ(RawUTF8ArrayIndexAfter({"a", "b", "a"}, "a", 0), 2);
  // The search begins behind the given index, so the "a" at 2 is not found again.
  EXPECT_EQ(RawUTF8ArrayIndexAfter({"a", "b", "a"}, "a", 2), -1);
  // List items are trimmed and put in upper case before comparing, letters beyond ASCII included;
  // the text searched for is given in upper case.
  EXPECT_EQ(RawUTF8ArrayIndexOfUpper({"x", " \xC5\xA1kola "}, "\xC5\xA0KOLA"), 1);
  // The index in the middle is the last one searched, so "b" at 1 is out of reach.
  EXPECT_EQ(IndexOfTextInList({"a", "b"}, 0, "b"), -1);
  EXPECT_EQ(IndexOfRowByColumn({{"a"}, {"b", "c"}}, "c", 1), 1);
  EXPECT_EQ(DynArrayIndexOfText({}, "a"), -1);
}

// An empty list passes, as no item breaks the rule. Blanks around a number and a missing leading
// digit are accepted; a decimal comma or an exponent without digits is not.
TEST(JsonUtils, AllItemsNumeric) {
  EXPECT_TRUE(AllItemsNumeric({}));
  EXPECT_TRUE(AllItemsNumeric({"1", " -2.5 ", "+3e-2", ".5"}));
  EXPECT_FALSE(AllItemsNumeric({"1", "1,5"}));
  EXPECT_FALSE(AllItemsNumeric({"-"}));
  EXPECT_FALSE(AllItemsNumeric({""}));
  EXPECT_FALSE(AllItemsNumeric({"1e"}));
}

TEST(JsonUtils, ReorderAndGeneric) {
  // Each number names the source of that place: 2, 0, 1 takes "c", then "a", then "b". An order of
  // the wrong length leaves a text list as it was, and an index out of range gives 0 in an integer
  // list.
  EXPECT_EQ(ReorderRawUTF8Array({"a", "b", "c"}, {2, 0, 1}), (A{"c", "a", "b"}));
  EXPECT_EQ(ReorderRawUTF8Array({"a", "b"}, {1}), (A{"a", "b"}));
  EXPECT_EQ(ReorderIntegerArray({1, 2}, {1, 7}), (TIntegerArray{2, 0}));
  EXPECT_EQ(ReorderBooleanArray({true, false}, {1, 0}), (TBooleanArray{false, true}));
  TIntegerArray ints{3};
  AddIntegerUnique(ints, 3);
  AddInteger(ints, 4);
  EXPECT_EQ(IndexOfInteger(ints, 4), 1);
  EXPECT_TRUE(DeleteInteger(ints, 0));
  EXPECT_FALSE(DeleteInteger(ints, 3));
  TIDArray ids;
  EXPECT_EQ(AddID(ids, 10), 0);
  AddIDUnique(ids, 10);
  AddIDUnique(ids, 11);
  EXPECT_EQ(ids, (TIDArray{10, 11}));
  EXPECT_EQ(IndexOfID(ids, 11), 1);
  struct Pair {
    int key;
    std::string value;
    // The list helpers compare whole items through this operator, so both fields have to agree.
    bool operator==(const Pair& o) const { return key == o.key && value == o.value; }
  };
  std::vector<Pair> pairs{{1, "a"}};
  // An equal item is found and its index returned; a new one is appended and gets the next index.
  EXPECT_EQ(AddOrUpdateDynArrayItem(pairs, Pair{1, "a"}), 0);
  EXPECT_EQ(AddOrUpdateDynArrayItem(pairs, Pair{2, "b"}), 1);
  EXPECT_EQ(DynArrayIndexOf(pairs, Pair{2, "b"}), 1);
  uint16_t set = 0x0281, back = 0;
  EXPECT_EQ(SetToInteger(set, 2), 0x0281);
  // The second argument is the size in bytes, so one byte of 0x0281 leaves 0x81.
  EXPECT_EQ(SetToInteger(set, 1), 0x81);
  IntegerToSet(0x0102, back, 2);
  EXPECT_EQ(back, 0x0102);
}

TEST(JsonUtils, Values) {
  EXPECT_EQ(VariantToInt64("12x"), 0);
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A number too large for 64 bits
  // stops at the highest value, and a text counts only if the whole of it is a number.
  EXPECT_EQ(VariantToInt64(2.5), 2);
  EXPECT_EQ(VariantToInt64(3.5), 4);
  EXPECT_EQ(VariantToInt64("42"), 42);
  EXPECT_EQ(VariantToInt64(json()), 0);
  EXPECT_EQ(VariantToInt64(1e300), INT64_MAX);
  EXPECT_EQ(VariantToID("2000001"), 2000001);
  EXPECT_FALSE(VariantHasValue(0));
  EXPECT_FALSE(VariantHasValue(0.0));
  EXPECT_FALSE(VariantHasValue(""));
  EXPECT_FALSE(VariantHasValue(json()));
  // The text "0" and an empty array count as values, although the number 0 does not.
  EXPECT_TRUE(VariantHasValue("0"));
  EXPECT_TRUE(VariantHasValue(json::array()));
  EXPECT_TRUE(VariantToBool("True"));
  EXPECT_TRUE(VariantToBool("1"));
  EXPECT_TRUE(VariantToBool(5));
  EXPECT_FALSE(VariantToBool("false"));
  EXPECT_FALSE(VariantToBool("0"));
  EXPECT_FALSE(VariantToBool("maybe"));
  // A text that is a number is true unless it is zero, so "1.5" is true, while the number 0.2 is
  // cut to 0 first and is false.
  EXPECT_TRUE(VariantToBool("1.5"));
  EXPECT_FALSE(VariantToBool(" 0 "));
  EXPECT_FALSE(VariantToBool(0.2));  // a number through its integer
  EXPECT_FALSE(VariantToBool(json()));
  EXPECT_DOUBLE_EQ(VariantToFloat("3,5"), 3.5);
  EXPECT_DOUBLE_EQ(VariantToFloat(2), 2);
  EXPECT_DOUBLE_EQ(VariantToFloat("x"), 0);
  EXPECT_EQ(VariantToUTF8Text("a\"b"), "a\"b");
  EXPECT_EQ(VariantToUTF8Text(json::parse("[1,\"x\"]")), "[1,\"x\"]");
  EXPECT_EQ(VariantToUTF8Text(json()), "");
  EXPECT_EQ(VariantToUTF8Text(true), "true");
  // This byte is not valid UTF-8, and the library's dump throws on such text by default; the
  // conversions must get by without an exception.
  EXPECT_EQ(VariantToUTF8Safe(json(std::string("\xFF"))), "\xFF");
  EXPECT_NO_THROW(VariantToUTF8Text(json::array({std::string("\xFF")})));
}

TEST(JsonUtils, VariantToTextUsesLocalDecimalMark) {
  // The settings are shared by the whole program. The checks between use EXPECT, which does not
  // leave the test, so the last line is reached and puts them back.
  const TFormatSettings saved = LocalFormatSettings();
  SetLocalFormatSettings(CzechFormatSettings());
  EXPECT_EQ(VariantToText(1.5), QString("1,5"));
  EXPECT_EQ(VariantToText(15), QString("15"));
  SetLocalFormatSettings(EnglishFormatSettings());
  EXPECT_EQ(VariantToText(1.5), QString("1.5"));
  SetLocalFormatSettings(saved);
}

TEST(JsonUtils, DocumentGetters) {
  const json doc = json::parse(R"({"Name":"Ethanol","count":3,"list":[1,2],"f":2.5})");
  EXPECT_EQ(DocGetVar(doc, "name"), "Ethanol");
  // Position 1 is "count", the second member as written.
  EXPECT_EQ(DocGetVar(doc, 1), 3);
  EXPECT_TRUE(DocGetVar(doc, "missing").is_null());
  EXPECT_TRUE(DocGetVar(doc, 99).is_null());
  EXPECT_EQ(DocGetU(doc, "NAME"), "Ethanol");
  EXPECT_EQ(DocGetU(doc, "list"), "[1,2]");
  EXPECT_EQ(DocGetString(doc, "count"), QString("3"));
  EXPECT_EQ(DocGetInt64(doc, "f"), 2);
  EXPECT_EQ(DocGetName(doc, 2), QString("list"));
  EXPECT_EQ(DocGetName(doc, 9), QString());
  EXPECT_EQ(DocGetCount(doc), 4);
  // A plain string has no members or items, so its count is 0.
  EXPECT_EQ(DocGetCount(json("x")), 0);
  const json arr = json::parse(R"(["a","b"])");
  EXPECT_EQ(DocGetVar(arr, 1), "b");
  EXPECT_EQ(DocGetVar(arr, "1"), "b");  // in an array every key is a position
  EXPECT_TRUE(DocGetVar(arr, "x").is_null());
  EXPECT_TRUE(DocGetVar(json(), "x").is_null());
}

TEST(JsonUtils, DocSetVar) {
  json doc;
  // The text has brackets at both ends but is two arrays in a row, so it is stored as an array of
  // the two. The first call also turns the null document into an object.
  DocSetVar(doc, "pair", "[1,2],[3,4]");
  EXPECT_EQ(doc["pair"], json::parse("[[1,2],[3,4]]"));
  // Text that is unclosed, ends in a blank, is just "[]" or does not parse is stored as a plain
  // string.
  DocSetVar(doc, "open", "[1,2");
  EXPECT_EQ(doc["open"], "[1,2");
  DocSetVar(doc, "blank", "[1] ");
  EXPECT_EQ(doc["blank"], "[1] ");
  DocSetVar(doc, "list", "[\"a\"]");
  EXPECT_EQ(doc["list"], json::parse("[\"a\"]"));
  DocSetVar(doc, "empty", "[]");
  EXPECT_EQ(doc["empty"], "[]");
  DocSetVar(doc, "bad", "[x]");
  EXPECT_EQ(doc["bad"], "[x]");
  DocSetVar(doc, "PAIR", 5);  // an existing member, whatever its case
  EXPECT_EQ(doc["pair"], 5);
  EXPECT_FALSE(doc.contains("PAIR"));
  // A number as key is a position, and 0 is "pair", which was added first.
  DocSetVar(doc, 0, "first");
  EXPECT_EQ(doc["pair"], "first");
  json arr = json::array({1});
  DocSetVar(arr, 0, 9);
  // A position past the end of an array appends, so the 10 lands at index 1 and no gap is filled.
  DocSetVar(arr, 5, 10);
  EXPECT_EQ(arr, json::parse("[9,10]"));
  json scalar = 3;
  // A document that is neither object, array nor null is left unchanged.
  DocSetVar(scalar, "x", 1);
  EXPECT_EQ(scalar, 3);
}

TEST(JsonUtils, RecordCount) {
  TJSONDataRecords records;
  SetJSONDataRecordCount(records, 3);
  EXPECT_EQ(JSONDataRecordCount(records), 3);
  // A negative count is taken as 0 and empties the records.
  SetJSONDataRecordCount(records, -1);
  EXPECT_EQ(JSONDataRecordCount(records), 0);
}

}  // namespace
