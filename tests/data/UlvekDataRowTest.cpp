/*
 * Follows one data row through its JSON forms: a compact table, a list of objects, and a table
 * message with a name, schema and rows. Reading takes the first row and sets Valid if there is
 * one; writing produces the table message, which must read back to the same fields. Ids, dates and
 * states are held as text whatever type the JSON has.
 */
#include <gtest/gtest.h>

#include "data/store/UlvekDataRow.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

TEST(UlvekDataRow, DefaultsAndFailures) {
  TUlvekDataRow row;
  EXPECT_EQ(row.Id, "-1");
  EXPECT_EQ(row.LastModifiedDate, "0");
  EXPECT_EQ(row.Lang, "A");
  EXPECT_EQ(row.State, "0");
  EXPECT_TRUE(row.Data.is_null());
  EXPECT_FALSE(row.Valid);
  // The last text is a well-formed table that has a column name but no row, so it is as invalid as
  // broken JSON.
  for (const char* text : {"", "[]", "not json", "{\"table\":", R"({"fieldCount":1,"values":["id"]})"}) {
    TUlvekDataRow r(text);
    EXPECT_FALSE(r.Valid) << text;
  }
}

TEST(UlvekDataRow, BareTableResult) {
  // a login answer: the user row as a compact table
  TUlvekDataRow row(R"({"fieldCount":5,"rowCount":2,"values":["ID","data","lang","lastmodifieddate","state",)"
                    R"(2000007,"{\"n\":\"jan\",\"files\":[{\"f\":\"a.pdf\"}]}","CZ",1234,1,2000008,"{}","EN",1,1]})");
  // With a fieldCount of 5, the first five values are the column names and each further five make
  // a row. The first row is taken, and ID matches in capitals too.
  ASSERT_TRUE(row.Valid);
  EXPECT_EQ(row.Id, "2000007");
  EXPECT_EQ(row.Data["n"], "jan");
  // Files is the files member of the data, written out again as text.
  EXPECT_EQ(row.Files, R"([{"f":"a.pdf"}])");
  EXPECT_EQ(row.Lang, "CZ");
  EXPECT_EQ(row.LastModifiedDate, "1234");
  EXPECT_EQ(row.State, "1");
  EXPECT_EQ(row.Table, "");

  // an empty id column: the first column's value; missing columns read empty
  TUlvekDataRow other(R"([{"key":"k1","id":"","data":"broken"}])");
  ASSERT_TRUE(other.Valid);
  EXPECT_EQ(other.Id, "k1");
  // Data that does not parse becomes null without making the row invalid.
  EXPECT_TRUE(other.Data.is_null());
  EXPECT_EQ(other.Lang, "");
  EXPECT_EQ(other.State, "");
  EXPECT_EQ(other.Files, "");
}

TEST(UlvekDataRow, TableMessages) {
  TUlvekDataRow row(R"({"table":"users","schema":"CUST1"})");
  // Table and schema are filled even though there is no row to read.
  EXPECT_FALSE(row.Valid);
  EXPECT_EQ(row.Table, "users");
  EXPECT_EQ(row.Schema, "CUST1");

  TUlvekDataRow withRows(
      R"({"table":"files","schema":"CUST1","rows":[{"fieldCount":2,"rowCount":1,"values":["id","data",5,"{\"a\":1}"]}]})");
  ASSERT_TRUE(withRows.Valid);
  EXPECT_EQ(withRows.Table, "files");
  EXPECT_EQ(withRows.Id, "5");
  EXPECT_EQ(withRows.Data["a"], 1);

  TUlvekDataRow objects(R"({"table":"files","schema":"x","rows":[{"id":6,"data":{"b":2}},{"id":7}]})");
  ASSERT_TRUE(objects.Valid);
  EXPECT_EQ(objects.Id, "6");
  EXPECT_EQ(objects.Data["b"], 2);
}

TEST(UlvekDataRow, WriteAndReadBack) {
  TUlvekDataRow row;
  row.Table = "view";
  row.Schema = "CUST1";
  row.Id = "2000011";
  row.Data = json::parse(R"({"n":"Můj pohled \"1\"","files":[{"f":"x.pdf"}],"k":[1,2]})");
  row.Lang = "CZ";
  row.LastModifiedDate = "1700000000123";
  row.State = "1";
  std::string text = row.SaveToJSON();
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(text.rfind(R"({"table":"view","schema":"CUST1","rows":[{"fieldCount":5,"rowCount":1,"values":["id",)", 0),
            0u)
      << text;

  TUlvekDataRow back(text);
  ASSERT_TRUE(back.Valid);
  EXPECT_EQ(back.Table, row.Table);
  EXPECT_EQ(back.Schema, row.Schema);
  EXPECT_EQ(back.Id, row.Id);
  EXPECT_EQ(back.Data, row.Data);
  EXPECT_EQ(back.Lang, row.Lang);
  EXPECT_EQ(back.LastModifiedDate, row.LastModifiedDate);
  EXPECT_EQ(back.State, row.State);
  // Files was not set before writing; reading derives it from Data.
  EXPECT_EQ(back.Files, R"([{"f":"x.pdf"}])");

  // texts that are not plain integers travel as texts
  row.Id = "007";
  row.State = "x";
  row.Data = json();
  TUlvekDataRow again(row.SaveToJSON());
  ASSERT_TRUE(again.Valid);
  // Written as a number, 007 would lose its zeros.
  EXPECT_EQ(again.Id, "007");
  EXPECT_EQ(again.State, "x");
  EXPECT_TRUE(again.Data.is_null());
}
