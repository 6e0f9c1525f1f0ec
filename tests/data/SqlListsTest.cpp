/*
 * Checks the functions that turn JSON arrays, separated text and value arrays into SQL lists such
 * as ('a',2), and ParseSQLList, which reads such a list back into typed values for binding. The
 * enclosing quote is doubled inside a text and only complete numbers may stand bare, so that an
 * item stays one value.
 */
#include "data/store/SqlLists.h"

#include <gtest/gtest.h>

#include "data/store/Database.h"

using namespace ulvek;

namespace {

TEST(SqlLists, JSONArrayToSQLList) {
  struct Case {
    const char* text;
    bool doubleToSingle;
    const char* expected;
  };
  // A lone "[" and plain text come back unchanged, while a closing bracket missing after complete
  // items is accepted. Bare words that are no numbers are split at blanks and quoted, so [1);drop
  // table x;--] gives three texts.
  const Case cases[] = {
      {R"(["a","b"])", true, "('a','b')"},
      {R"(["a","b"])", false, R"(("a","b"))"},
      {"[1,2.5,-3]", true, "(1,2.5,-3)"},
      {"no list", true, "no list"},
      {"[", true, "["},
      {"[]", true, "()"},
      {R"(["O'Brien"])", true, "('O''Brien')"},
      {R"(["x\"y"])", false, R"(("x""y"))"},
      {"[1);drop table x;--]", true, "('1);drop','table','x;--')"},
      {R"(["a","b")", true, "('a','b')"},
  };
  for (const auto& c : cases) EXPECT_EQ(JSONArrayToSQLList(c.text, c.doubleToSingle), c.expected) << c.text;
}

TEST(SqlLists, TextToSQLList) {
  struct Case {
    const char* text;
    bool unquoted;
    const char* separator;
    const char* expected;
  };
  // A JSON array is recognised first and the separator then plays no part; other text is split at
  // it. With unquoted set, "1;2 or 1=1" gives a bare 1, but the second item stays a quoted text.
  const Case cases[] = {
      {R"(["a",2])", false, ";", "('a',2)"},
      {R"(["1"])", false, ";", "('1')"},  // a JSON string stays a text
      {"a;b", false, ";", "('a','b')"},
      {"1;2", true, ";", "(1,2)"},
      {"a;b", true, ";", "('a','b')"},  // bare only for numbers
      {"", false, ";", ""},
      {"it's", false, ";", "('it''s')"},
      {"1;2 or 1=1", true, ";", "(1,'2 or 1=1')"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToSQLList(c.text, c.unquoted, c.separator), c.expected) << c.text;
}

TEST(SqlLists, ArraysAndIntegers) {
  EXPECT_EQ(RawUTF8ArrayToSQLList({}, false), "");
  EXPECT_EQ(RawUTF8ArrayToSQLList({"a", "b'c"}, false), "('a','b''c')");
  EXPECT_EQ(RawUTF8ArrayToSQLList({"1", "x"}, true), "(1,'x')");
  EXPECT_EQ(IntegersToSQLList({1, -2, 3}), "(1,-2,3)");
  EXPECT_EQ(TextsToSQLList({"a", "b"}, false, true), R"((\u0027a\u0027,\u0027b\u0027))");
  EXPECT_EQ(TextsToSQLList({"a", "b"}, false, false), "('a','b')");
  // Empty texts are dropped here, and with none left there is no list at all.
  // RawUTF8ArrayToSQLList keeps them as '', which the round trip below relies on.
  EXPECT_EQ(TextsToSQLList({"1", "", "x"}, true, false), "(1,'x')");
  EXPECT_EQ(TextsToSQLList({""}, true, false), "");
  EXPECT_EQ(TextsToSQLList({}, false, false), "");
  // inside a JSON string the list decodes to the plain SQL list
  const std::string json = "\"" + TextsToSQLList({"O'B", "x\"y"}, false, true) + "\"";
  EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), "('O''B','x\"y')");
}

TEST(SqlLists, ParseSQLListReadsWhatTheBuildersWrite) {
  const TRawUTF8Array items{"plain", "O'Brien", "a,b", "", "x\"y", "12", "-1.5"};
  auto parsed = ParseSQLList(RawUTF8ArrayToSQLList(items, true));
  ASSERT_EQ(parsed.size(), items.size());
  EXPECT_EQ(std::get<std::string>(parsed[0]), "plain");
  EXPECT_EQ(std::get<std::string>(parsed[1]), "O'Brien");
  EXPECT_EQ(std::get<std::string>(parsed[2]), "a,b");
  EXPECT_EQ(std::get<std::string>(parsed[3]), "");
  EXPECT_EQ(std::get<std::string>(parsed[4]), "x\"y");
  EXPECT_EQ(std::get<int64_t>(parsed[5]), 12);
  EXPECT_DOUBLE_EQ(std::get<double>(parsed[6]), -1.5);
}

TEST(SqlLists, ParseSQLListEdges) {
  EXPECT_TRUE(ParseSQLList("()").empty());
  auto one = ParseSQLList("not a list");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(std::get<std::string>(one[0]), "not a list");
  // true is read as the integer 1 and null as std::monostate.
  auto typed = ParseSQLList("(true, null, 'x')");
  ASSERT_EQ(typed.size(), 3u);
  EXPECT_EQ(std::get<int64_t>(typed[0]), 1);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(typed[1]));
  auto garbage = ParseSQLList("('a' x)");
  ASSERT_EQ(garbage.size(), 2u);
  EXPECT_EQ(std::get<std::string>(garbage[1]), "x");
  EXPECT_NO_THROW(ParseSQLList("('unterminated)"));
}

TEST(SqlLists, ListsBindIntoStatements) {
  TSqlDatabase db;
  // The column has no type, so in SQLite the stored 2 equals a bound integer but not a text.
  // ParseSQLList therefore has to give the number back as int64_t.
  db.ExecuteScript("create table t(v); insert into t values('O''Brien'),('x'),(2);");
  auto items = ParseSQLList(RawUTF8ArrayToSQLList({"O'Brien", "2"}, true));
  std::string sql = "select count(*) from t where v in (";
  // Placeholders and bound values must be equal in number; two items give "?,?".
  for (size_t i = 0; i < items.size(); ++i) sql += i ? ",?" : "?";
  sql += ")";
  EXPECT_EQ(db.Scalar(sql, items).value_or(""), "2");
}

TEST(SqlLists, QuotingAndNumbers) {
  EXPECT_EQ(QuoteSQLText("a'b"), "'a''b'");
  EXPECT_EQ(QuoteSQLText(""), "''");
  for (const char* n : {"1", "-2", "+3", "1.5", ".5", "1e3", "2E-4"}) EXPECT_TRUE(IsSQLNumber(n)) << n;
  // The whole text has to be the number: a trailing blank or semicolon is enough to fail.
  for (const char* n : {"", "-", ".", "1e", "0x10", "1 ", "1;", "NaN", "1,5"}) EXPECT_FALSE(IsSQLNumber(n)) << n;
}

}  // namespace
