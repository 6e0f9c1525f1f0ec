/*
 * Tests the SQL layer and the JSON scanner beneath it. The JSON functions and collations are
 * reached through SQL on a TSqlDatabase that each test opens for itself, so what is checked is
 * what a query would see. Further tests cover nested statements and the lock that a transaction
 * holds against other threads. The scanner tests at the end call their functions directly and need
 * no database.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "data/store/Database.h"
#include "data/text/JsonScan.h"

using namespace ulvek;

// The type is asked for along with the value, because ColumnText turns both the number 12 and the
// text "12" into the same string. Booleans become 1 and 0, arrays come back as their JSON text,
// and a dot in the key steps into an inner object. A missing key or a broken document gives null
// instead of an error.
TEST(JsonGet, KeepsTheJsonType) {
  TSqlDatabase db;
  struct Case {
    const char* doc;
    const char* key;
    const char* type;
    const char* value;
  } cases[] = {
      {R"({"n":"text"})", "n", "text", "text"},
      {R"({"n":"a\"b\u00e9\n"})", "n", "text", "a\"bé\n"},
      {R"({"n":12})", "n", "integer", "12"},
      {R"({"n":-12})", "n", "integer", "-12"},
      {R"({"n":1.5e3})", "n", "real", "1500.0"},
      {R"({"n":true})", "n", "integer", "1"},
      {R"({"n":false})", "n", "integer", "0"},
      {R"({"n":null})", "n", "null", ""},
      {R"({"a":1})", "n", "null", ""},
      {R"({"n":[1,"x"]})", "n", "text", "[1,\"x\"]"},
      {R"({"n":{"m":2}})", "n.m", "integer", "2"},
      {R"({"N":3})", "n", "integer", "3"},        // case ignored when there is no exact key
      {R"({"N":3,"n":4})", "n", "integer", "4"},  // the exact key wins
      {R"( { "x" : "}" , "n" : "v" } )", "n", "text", "v"},
      {R"({"n":)", "n", "null", ""},
      {R"([{"n":1}])", "n", "null", ""},
      {"not json", "n", "null", ""},
      {"", "n", "null", ""},
      {R"({"n":123456789012345678901})", "n", "real", "1.23456789012346e+20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    TSqlStatement st(db, "select typeof(JsonGet(?,?)), JsonGet(?,?)");
    // The statement has four placeholders, so document and key are each bound twice.
    st.Bind({std::string(c.doc), std::string(c.key), std::string(c.doc), std::string(c.key)});
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.ColumnText(0), c.type);
    EXPECT_EQ(st.ColumnText(1), c.value);
  }
  // Scalar keeps NULL apart from an empty text by returning no value.
  EXPECT_EQ(db.Scalar("select JsonGet(NULL,'n')"), std::nullopt);
}

TEST(JsonGet, AgreesWithSQLiteOwnJsonOnEquality) {
  TSqlDatabase db;
  db.ExecuteScript("create table t(id integer primary key, data text)");
  db.Execute("insert into t(data) values(?)", {std::string(R"({"n":5,"s":"5","t":"abc"})")});
  // Each pair puts the same question to JsonGet and to SQLite's own json_extract. The last one
  // compares a number with a text, which SQLite treats as unequal when neither side has a column's
  // affinity.
  const std::pair<const char*, const char*> pairs[] = {
      {"JsonGet(data,'n') = 5", "json_extract(data,'$.n') = 5"},
      {"JsonGet(data,'s') = '5'", "json_extract(data,'$.s') = '5'"},
      {"JsonGet(data,'t') = 'abc'", "json_extract(data,'$.t') = 'abc'"},
      {"JsonGet(data,'n') = '5'", "json_extract(data,'$.n') = '5'"},
  };
  for (const auto& [mine, theirs] : pairs) {
    EXPECT_EQ(db.Scalar(std::string("select count(*) from t where ") + mine),
              db.Scalar(std::string("select count(*) from t where ") + theirs))
        << mine;
  }
  // The loop shows just that both sides agree, so this line pins the number itself: 5 is not '5'.
  EXPECT_EQ(db.Scalar("select count(*) from t where JsonGet(data,'n') = '5'").value_or(""), "0");
}

// The members a reader asks for, as their raw texts in the order asked.
TEST(JsonMembers, PicksRawMembersInOneObject) {
  TSqlDatabase db;
  // The result is optional, because "{}" (a valid object with none of the members) must differ
  // from NULL (no valid object).
  struct Case {
    const char* doc;
    std::optional<std::string> members;
  } cases[] = {
      {R"({"a":1,"big":{"x":[1,2,{"y":"}"}]},"b":"t\"x","c":[[1,2.50,0]]})", R"({"b":"t\"x","c":[[1,2.50,0]],"a":1})"},
      {R"( { "c" : null , "z" : 3 } )", R"({"c":null})"},
      {R"({"z":3})", "{}"},
      {R"({})", "{}"},
      {R"({"a":1,"a":2})", R"({"a":2})"},  // a repeated name: its last value, as the JSON library reads it
      {R"({"a":1)", std::nullopt},         // no valid object: NULL
      {R"([{"a":1}])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    // The members are asked for as b, c, a, and the result follows that order and not the
    // document's. Values are copied as written, so 2.50 keeps its last zero and a null member
    // stays, while an absent one is left out.
    EXPECT_EQ(db.Scalar("select JsonMembers(?,'b','c','a')", {std::string(c.doc)}), c.members);
  }
  EXPECT_EQ(db.Scalar("select JsonMembers(NULL,'a')"), std::nullopt);
}

TEST(Collations, NoCaseFoldsAccentedLetters) {
  EXPECT_EQ(CompareNoCaseUtf8("ŽLUŤOUČKÝ", "žluťoučký"), 0);
  // The result is -1, 0 or 1. Case is ignored before the order is decided, and a text that is the
  // start of another sorts before it.
  EXPECT_EQ(CompareNoCaseUtf8("abc", "ABD"), -1);
  EXPECT_EQ(CompareNoCaseUtf8("abc", "ab"), 1);
  EXPECT_NE(CompareNoCaseUtf8("\xff\xfe", "\xff"), 0);  // invalid bytes do not crash
  TSqlDatabase db;
  // SQLite's built-in nocase folds ASCII letters alone, so a result of 1 shows that the database
  // has put its own collation in its place.
  EXPECT_EQ(db.Scalar("select 'ČAJ' = 'čaj' collate nocase"), "1");
  db.ExecuteScript("create table w(x text); insert into w values('cukr'),('Čaj'),('chleba'),('dort'),('Ćevapi')");
  // The sorted words are joined into one string, so a word's position in it stands for its place
  // in the order.
  std::string order;
  TSqlStatement st(db, "select x from w order by x collate WIN32NOCASE");
  while (st.Step()) order += std::string(st.ColumnText(0)) + " ";
  // accents sort with their base letter, never after 'z'
  EXPECT_LT(order.find("Čaj"), order.find("dort"));
  EXPECT_LT(order.find("Ćevapi"), order.find("dort"));
}

TEST(Database, StatementsAreReusedAndNested) {
  TSqlDatabase db;
  db.ExecuteScript("create table t(v integer)");
  // The values 0 to 99 add up to 4950, so each run must have used its own bound value and not one
  // left from the run before.
  for (int i = 0; i < 100; ++i) db.Execute("insert into t values(?)", {int64_t{i}});
  EXPECT_EQ(db.Scalar("select sum(v) from t"), "4950");
  // the same statement used while it is already stepping
  TSqlStatement outer(db, "select v from t where v < ?");
  outer.Bind({int64_t{3}});
  int rows = 0;
  while (outer.Step()) {
    // The text is the same as the outer statement's, which is in the middle of its rows. If the
    // two shared one prepared statement, this call would rebind and reset it, and the outer loop
    // would not deliver exactly 0, 1 and 2.
    EXPECT_EQ(db.Scalar("select v from t where v < ?", {int64_t{1}}), "0");
    ++rows;
  }
  EXPECT_EQ(rows, 3);
  EXPECT_THROW(db.Execute("select * from missing"), ESqlError);
  // Two values for a single placeholder are an error and are not cut down to one.
  EXPECT_THROW(db.Execute("insert into t values(?)", {int64_t{1}, int64_t{2}}), ESqlError);
}

TEST(Database, TransactionHoldsTheLockAgainstOtherThreads) {
  TSqlDatabase db;
  db.ExecuteScript("create table t(v integer)");
  std::atomic<bool> inside{false}, readerDone{false};
  std::string seen;
  std::thread reader;
  {
    // The transaction is opened before the reader starts, so the lock is already held when the
    // reader runs its query.
    TSqlTransaction tx(db);
    db.Execute("insert into t values(1)");
    reader = std::thread([&] {
      while (!inside) std::this_thread::yield();
      seen = db.Scalar("select count(*) from t").value_or("?");  // waits for the commit
      readerDone = true;
    });
    // Lets the reader go on to its query, and the pause below gives it time to get there while the
    // transaction is still open.
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(readerDone.load()) << "a statement ran inside a foreign transaction";
    db.Execute("insert into t values(2)");
    tx.Commit();
  }
  reader.join();
  // The reader sees both rows or none: a count of 1 would mean it had read between the two
  // inserts. The string needs no lock because it is read after the join.
  EXPECT_EQ(seen, "2");

  {
    // This one is never committed, so leaving the block rolls it back.
    TSqlTransaction tx(db);
    db.Execute("insert into t values(3)");
    {
      TSqlTransaction inner(db);  // joins the outer one
      db.Execute("insert into t values(4)");
      // Committing the inner transaction makes nothing final: row 4 disappears with row 3 when the
      // outer one is rolled back, and the count stays 2.
      inner.Commit();
    }
  }  // rolled back
  EXPECT_EQ(db.Scalar("select count(*) from t"), "2");
}

TEST(JsonScan, SeveralMembersAreReadInOnePass) {
  struct Case {
    const char* doc;
    bool object;
    const char* a;  // raw value of "a", "-" when not found
    const char* b;
  };
  const Case cases[] = {
      {R"({"a":1,"b":"x"})", true, "1", R"("x")"},
      {R"( { "b" : [1, {"a":2}] , "a" : null } )", true, "null", R"([1, {"a":2}])"},
      {R"({"a":true,"a":false})", true, "false", "-"},  // an escaped name; the last one counts
      {R"({"A":1})", true, "-", "-"},                        // names are compared exactly
      {"{}", true, "-", "-"},
      {R"({"a":1,})", false, "1", "-"},
      {"[1]", false, "-", "-"},
      {R"({"a":1} x)", false, "1", "-"},
  };
  for (const Case& c : cases) {
    // The scan leaves the slot of a member it does not find untouched, so the mark "-" survives
    // and cannot be confused with a value such as null.
    std::string_view values[2] = {"-", "-"};
    EXPECT_EQ(JsonScanMembers(c.doc, {"a", "b"}, values), c.object) << c.doc;
    // When the text is not a valid object, just the returned false is checked, because the slots
    // may already hold members read before the error.
    if (!c.object) continue;
    EXPECT_EQ(values[0], c.a) << c.doc;
    EXPECT_EQ(values[1], c.b) << c.doc;
  }
  // The result is the index of the first character that is not white space, here after a space, a
  // tab and two line ends.
  EXPECT_EQ(JsonSkipWs(" \t\r\nx", 0), 4u);
}

TEST(JsonScan, QuoteAndUnquote) {
  EXPECT_EQ(JsonQuote("a\"b\\c\n\x1f/é"), "\"a\\\"b\\\\c\\n\\u001F/é\"");
  EXPECT_EQ(JsonUnquote("\"a\\u00e9\\ud83d\\ude00\""), "aé😀");
  EXPECT_EQ(JsonUnquote("\"bad\\x\""), std::nullopt);
  EXPECT_EQ(JsonUnquote("\"\\ud800\""), "\xEF\xBF\xBD");
  EXPECT_EQ(JsonUnquote("noquotes"), std::nullopt);
  // The result is the index just after the value: the outer bracket closes at 10, so 11. The
  // bracket inside the quotes must not count as a closing one.
  EXPECT_EQ(JsonSkipValue("[1,[2,\"]\"]] x", 0), 11u);
  EXPECT_EQ(JsonSkipValue("\"unterminated", 0), std::string_view::npos);
}
