/*
 * Checks the strict JSON test and TJsonTable, which reads a result text and hands out its cells by
 * row and column name. Read accepts a compact form with a field count, an array of row objects and
 * loose row objects, and it must succeed before cells are asked for. Absent rows and columns come
 * back as Missing values, and a text that cannot be read leaves the table without rows.
 */
#include <gtest/gtest.h>

#include "data/text/JsonTable.h"

using namespace ulvek;

TEST(JsonTable, StrictCheck) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Numbers are held to the range of a double: 1e404 and 320 nines are too large and refused,
  // while 1e-400 only shrinks to zero and passes.
  const Case cases[] = {
      {"{}", true},
      {" [1, -0.5e+3, \"a\\u00e9\\n\", true, false, null, {\"k\": []}] ", true},
      {"\"\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD\"", true},
      {"", false},
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"[01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"['a']", false},
      {"[\"a\tb\"]", false},  // raw control character
      {"[\"\\x\"]", false},   // unknown escape
      {"[\"\\u12G4\"]", false},
      {"[\"\\udfda\"]", false},    // a lone low surrogate
      {"[\"\\ud83d x\"]", false},  // a high surrogate without its pair
      {"[\"\\ud83d\\u0041\"]", false},
      {"[\"\\ud83d\\ude00\"]", true},
      {"[\"\xC3\x28\"]", false},      // broken UTF-8
      {"[\"\xED\xA0\x80\"]", false},  // an encoded surrogate
      {"[\"\xC0\xAF\"]", false},      // overlong
      {"[tru]", false},
      {"[1e404]", false},  // beyond a double, as the JSON library refuses it
      {"[-1.5E+309]", false},
      {"[" + std::string(320, '9') + "]", false},
      {"[1e-400, 0.0001e-330, 1.7e308]", true},
      {"[1] [2]", false},
      {"{\"a\" 1}", false},
      {std::string(600, '[') + std::string(600, ']'), false},  // too deep
      {std::string(100, '[') + std::string(100, ']'), true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsStrictJson(c.text), c.valid) << c.text;
  EXPECT_TRUE(IsStrictJsonObject(" {\"a\":[1]} "));
  // The outermost value decides, so neither an array of objects nor a string that contains braces
  // will do.
  EXPECT_FALSE(IsStrictJsonObject("[{}]"));
  EXPECT_FALSE(IsStrictJsonObject("\"{}\""));
}

TEST(JsonTable, CellValues) {
  TJsonTable t;
  const std::string text =
      R"([{"a":"x\"y\u00e9\ud83d\ude00\n","b":12,"c":"34","d":-5,"e":1.5,"f":null,"g":"1e3","h":" 7","i":true}])";
  ASSERT_TRUE(t.Read(text));
  auto cell = [&](const char* n) { return t.Cell(0, n); };
  EXPECT_EQ(cell("a").Text(), "x\"y\xC3\xA9\xF0\x9F\x98\x80\n");
  EXPECT_EQ(cell("b").Int64(), 12);
  // A quoted integer counts as a number, but a fraction, an exponent or a leading space gives no
  // value instead of a rounded one.
  EXPECT_EQ(cell("c").Int64(), 34);
  EXPECT_EQ(cell("d").Int64(), -5);
  EXPECT_EQ(cell("e").Int64(), std::nullopt);
  EXPECT_EQ(cell("e").Text(), "1.5");
  EXPECT_TRUE(cell("f").IsMissingOrNull());
  EXPECT_EQ(cell("f").Text(), "");
  EXPECT_EQ(cell("g").Int64(), std::nullopt);
  EXPECT_EQ(cell("h").Int64(), std::nullopt);
  EXPECT_EQ(cell("i").Text(), "true");
  // An unknown column and a row past the end are both answered with Missing; null, as in "f", is a
  // kind of its own with an empty text.
  EXPECT_EQ(cell("zz").Kind, TJsonValueKind::Missing);
  EXPECT_EQ(t.Cell(5, "a").Kind, TJsonValueKind::Missing);
  std::string buffer = "old";
  cell("b").TextInto(buffer);
  EXPECT_EQ(buffer, "12");
}

TEST(JsonTable, FormsAndColumns) {
  TJsonTable t;
  // compact form, columns found without regard to case
  const std::string compact = R"({"fieldCount":2,"rowCount":2,"values":["ID","Data",1,"{}",2,"{\"n\":1}"]})";
  // With a field count of 2 the first two values are the names and the other four fill two rows,
  // so row 1 holds 2 and {"n":1}.
  ASSERT_TRUE(t.Read(compact));
  EXPECT_EQ(t.RowCount(), 2);
  EXPECT_EQ(t.Names(), (std::vector<std::string>{"ID", "Data"}));
  EXPECT_EQ(t.Cell(1, "id").Int64(), 2);
  EXPECT_EQ(t.Cell(1, "data").Text(), R"({"n":1})");
  EXPECT_EQ(t.RowCells(1).size(), 2u);
  // An array around one compact table is read as that table, not as a single row.
  const std::string wrapped = "[" + compact + "]";
  ASSERT_TRUE(t.Read(wrapped));
  EXPECT_EQ(t.RowCount(), 2);

  // rows with members in different orders and sets
  const std::string objects = R"([{"id":1,"lang":"CZ"},{"lang":"EN","ID":2,"x":3},5,[7,8]])";
  ASSERT_TRUE(t.Read(objects));
  EXPECT_EQ(t.RowCount(), 4);
  // The names come from the first row alone, so "x" from the second one is not a column. Items
  // that are not objects still count as rows.
  EXPECT_EQ(t.Names(), (std::vector<std::string>{"id", "lang"}));
  TJsonRow row;
  ASSERT_TRUE(t.ReadRow(1, row));
  EXPECT_TRUE(row.Object);
  EXPECT_EQ(row.Find("id").Int64(), 2);
  EXPECT_EQ(row.Find("lang").Text(), "EN");
  EXPECT_EQ(t.Cell(0, "x").Kind, TJsonValueKind::Missing);
  // The same row object is reused, so ReadRow has to clear the cells of the row before.
  ASSERT_TRUE(t.ReadRow(2, row));
  EXPECT_FALSE(row.Object);
  EXPECT_TRUE(row.Cells.empty());
  // An array item fills cells that are reached by position, as it has no names.
  ASSERT_TRUE(t.ReadRow(3, row));
  EXPECT_FALSE(row.Object);
  ASSERT_EQ(row.Cells.size(), 2u);
  EXPECT_EQ(row.Cells[1].Int64(), 8);
  EXPECT_FALSE(t.ReadRow(4, row));

  // loose row objects are read as the items of an array
  ASSERT_TRUE(t.Read(R"({"id":1},{"id":2})"));
  EXPECT_EQ(t.RowCount(), 2);
  EXPECT_EQ(t.Cell(1, "id").Int64(), 2);
  // An empty text is a valid table without rows, unlike the texts below.
  ASSERT_TRUE(t.Read(""));
  EXPECT_EQ(t.RowCount(), 0);
  // The second text has two names but just one cell, which does not fill a row; the third has a
  // field count that is no number.
  for (const char* bad : {"[1,2", R"({"fieldCount":2,"values":["a","b",1]})", R"({"fieldCount":"x","values":[]})",
                          "{\"fieldCount\":1,\"values\":[\"a\",1]", "nonsense"}) {
    EXPECT_FALSE(t.Read(bad)) << bad;
    EXPECT_EQ(t.RowCount(), 0) << bad;
  }
}
