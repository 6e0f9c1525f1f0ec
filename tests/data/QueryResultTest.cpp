/*
 * Checks the in-memory table a query returns: reading cells by position or name, export to JSON,
 * hiding the ID column, merging, deleting and sorting. The fixture stores three small documents
 * and All() reads them back in ID order, so row numbers match IDs until a test changes the table.
 * Row 0 holds the column names and data starts at row 1. Tables built with FromCells serve as the
 * other side of merges and as edge cases that a query would not easily give.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"

using namespace ulvek;
using ulvek::test::StoreFixture;
using json = nlohmann::ordered_json;

class QueryResult : public StoreFixture {
 protected:
  // This override hides the base version, so the base SetUp has to be called explicitly, before
  // Open and Insert are used.
  void SetUp() override {
    StoreFixture::SetUp();
    eccs = Open(ldEccs);
    // The rows differ on purpose. The first has each key, a quote in its name and an array in "h";
    // the second has a plain text in "h" and no "f"; the third has only "n", so its other columns
    // read as null.
    Insert(eccs, 1, {{"n", "a\"b"}, {"no", 5}, {"f", 2.5}, {"h", {"H225", "H319"}}}, "CZ");
    Insert(eccs, 2, {{"n", "x"}, {"no", 6}, {"h", "H300"}}, "EN");
    Insert(eccs, 3, {{"n", "y"}}, "EN");
  }
  // The explicit order matters, because the tests address rows by number. ID is added in front of
  // the four requested columns and is column 0.
  std::unique_ptr<TSQLUlvekTableDB> All() {
    return eccs->Select({}, "order by id", qfOrderBy, {"n", "no", "f", "h"}, {});
  }
  TBasicData* eccs = nullptr;
};

TEST_F(QueryResult, TypedGetters) {
  auto r = All();
  ASSERT_EQ(r->RowCount(), 3);
  ASSERT_EQ(r->FieldCount(), 5);
  EXPECT_EQ(r->GetU(0, 0), "ID");
  EXPECT_EQ(r->GetU(0, 1), "n");
  EXPECT_EQ(r->GetU(1, "n"), "a\"b");
  EXPECT_EQ(r->GetAsInt64(2, r->FieldIndex("no")), 6);
  EXPECT_DOUBLE_EQ(r->GetFloat(1, "f"), 2.5);
  EXPECT_DOUBLE_EQ(r->GetFloat(2, "f"), 0);  // null
  EXPECT_DOUBLE_EQ(r->GetFloat(1, "missing"), 0);
  EXPECT_EQ(r->GetVariant(1, r->FieldIndex("no")), json(5));
  EXPECT_EQ(r->GetVariant(3, r->FieldIndex("no")), json(nullptr));
  EXPECT_EQ(r->GetFirstRowVar("n"), json("a\"b"));
  // No column is called "2", so the text is taken as a column number counted from 0: ID, n, no.
  EXPECT_EQ(r->GetFirstRowVar("2"), json(5));  // by column number
  EXPECT_EQ(r->GetString(1, 1), QString("a\"b"));
  // A row or column outside the table reads as empty text instead of failing.
  EXPECT_EQ(r->GetU(9, 1), "");
  EXPECT_EQ(r->GetU(1, 99), "");
  EXPECT_EQ(r->LookupU("x", "n", "no"), "6");
  EXPECT_EQ(r->LookupU("X", "n", "no"), "");  // exact, case-sensitive
  EXPECT_EQ(r->LookupU("x", "n", "nope"), "");
  EXPECT_EQ(r->FindRow("y", "n"), 3);
  EXPECT_EQ(r->FindRow("z", "n"), -1);
  EXPECT_EQ(r->FindRow("y", "nope"), -1);
  // The null in "f" becomes an empty text, so the array still has one entry for each column.
  EXPECT_EQ(r->GetRowToJSONArray(2), (std::vector<std::string>{"2", "x", "6", "", "H300"}));
  EXPECT_EQ(r->GetColToArray("n"), (std::vector<std::string>{"a\"b", "x", "y"}));
  EXPECT_EQ(r->GetColToJSONArray("n"), "[\"a\\\"b\",\"x\",\"y\"]");
  EXPECT_EQ(r->GetColToJSONArray("nope"), "");
  // Numbers go into the list bare, while text is put in single quotes.
  EXPECT_EQ(r->GetColToSQLList("ID"), "(1,2,3)");
  EXPECT_EQ(r->GetColToSQLList("n"), "('a\"b','x','y')");
  EXPECT_EQ(r->GetIDArray(), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(r->GetJSONToArray(1, "h"), (std::vector<std::string>{"H225", "H319"}));
  // A text that is not a JSON array gives a list with that one entry, and null gives an empty
  // list.
  EXPECT_EQ(r->GetJSONToArray(2, "h"), (std::vector<std::string>{"H300"}));
  EXPECT_TRUE(r->GetJSONToArray(3, "h").empty());
}

TEST_F(QueryResult, HasRows) {
  EXPECT_TRUE(All()->HasRows());
  EXPECT_FALSE(TSQLUlvekTableDB::CreateEmpty()->HasRows());
  EXPECT_FALSE(eccs->Select({"n"}, "", 0, {}, {"none"})->HasRows());
  // A row is present, but its ID is null, and HasRows counts that as no rows.
  auto nullId = TSQLUlvekTableDB::FromCells({"ID", "n"}, {std::nullopt, std::string("a")});
  EXPECT_FALSE(nullId->HasRows());
}

TEST_F(QueryResult, JsonRows) {
  auto r = eccs->Select({"id"}, "", qfIn, {"n", "no", "h"}, {"(1,3)"});
  // The array in "h" is exported as a text holding JSON, which is why its quotes are escaped
  // inside the string.
  EXPECT_EQ(r->GetJSONRows(true),
            "[{\"ID\":1,\"n\":\"a\\\"b\",\"no\":5,\"h\":\"[\\\"H225\\\",\\\"H319\\\"]\"},{\"ID\":3,\"n\":\"y\",\"no\":"
            "null,\"h\":null}]\n");
  // The compact form is one flat list with the names first. A reader cuts it by fieldCount: 12
  // values with 4 fields are one row of names and the 2 rows that rowCount reports.
  EXPECT_EQ(r->GetJSONRows(false),
            "{\"fieldCount\":4,\"values\":[\"ID\",\"n\",\"no\",\"h\",1,\"a\\\"b\",5,\"[\\\"H225\\\",\\\"H319\\\"]\",3,"
            "\"y\",null,null],"
            "\"rowCount\":2}\n");
  // Output starts at row 2, and the 0 lets it run to the last row.
  EXPECT_EQ(r->GetJSONRows(true, 2, 0), "[{\"ID\":3,\"n\":\"y\",\"no\":null,\"h\":null}]\n");
  EXPECT_EQ(TSQLUlvekTableDB::CreateEmpty()->GetJSONRows(true), "[]\n");
  EXPECT_EQ(TSQLUlvekTableDB::CreateEmpty()->GetJSONRows(false),
            "{\"fieldCount\":1,\"values\":[\"ID\"],\"rowCount\":0}\n");
  // every expanded text is JSON that reads back
  auto all = All()->GetJSONRows(true);
  auto parsed = json::parse(all);
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0]["f"], 2.5);
  // a text member that looks like a number is written as a number (typeless expression column)
  Insert(eccs, 4, {{"n", "123"}});
  EXPECT_EQ(eccs->SelectByID({"n"}, 0, 4)->GetJSONRows(true), "[{\"ID\":4,\"n\":123}]\n");
  // typed columns of a table keep their type: ECCS "t" is text
  Insert(eccs, 5, {{"t", "007"}});
  EXPECT_EQ(eccs->SelectByID({"t"}, 0, 5)->GetJSONRows(true), "[{\"ID\":5,\"t\":\"007\"}]\n");
}

TEST_F(QueryResult, HiddenIds) {
  auto r = All();
  // Hiding takes ID out of the numbered columns, so column 0 becomes "n" and the field count drops
  // from 5 to 4. The IDs remain reachable by name, through GetID and DeleteID, and in the JSON
  // rows.
  r->IDColumnHide();
  EXPECT_TRUE(r->IDHidden());
  EXPECT_EQ(r->FieldCount(), 4);
  EXPECT_EQ(r->GetU(0, 0), "n");
  EXPECT_EQ(r->GetColToArray("ID"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(r->GetID(3), 3);
  EXPECT_TRUE(r->DeleteID(2));
  EXPECT_EQ(r->GetIDArray(), (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(json::parse(r->GetJSONRows(true))[1]["ID"], 3);
}

TEST_F(QueryResult, MergeAppendDelete) {
  auto r = All();
  auto other = TSQLUlvekTableDB::FromCells(
      {"ID", "n"}, {std::string("2"), std::string("changed"), std::string("9"), std::string("new")});
  // Rows are matched by ID: 2 is replaced as a whole and 9 is added at the end, giving 4 rows.
  r->MergeRows(*other);
  EXPECT_EQ(r->RowCount(), 4);
  EXPECT_EQ(r->GetU(2, "n"), "changed");
  EXPECT_EQ(r->GetU(2, "no"), "");  // replaced by the other row, which lacks the column
  EXPECT_EQ(r->GetID(4), 9);

  // Appending does not match IDs, so 2 and 9 now occur twice.
  r->AppendRows(*other);
  EXPECT_EQ(r->RowCount(), 6);
  // Rows 4 and 6 both hold "new".
  EXPECT_EQ(r->DeleteRowsWithValue("n", "new"), 2);  // the last row is examined too
  EXPECT_EQ(r->RowCount(), 4);
  EXPECT_EQ(r->DeleteRowsWithValue("nope", "x"), 0);
  EXPECT_FALSE(r->DeleteID(77));

  auto keyed = TSQLUlvekTableDB::FromCells({"ID", "k", "v"}, {std::string("10"), std::string("a"), std::string("1"),
                                                              std::string("11"), std::string("b"), std::string("2")});
  auto incoming = TSQLUlvekTableDB::FromCells(
      {"ID", "k", "v"},
      {std::string("50"), std::string("b"), std::string("3"), std::string("51"), std::string("c"), std::string("4")});
  // Here "k" decides the match, not the ID: "b" takes the incoming value 3 and "c" is added. The
  // IDs are then renumbered from 1, so neither table's own IDs survive.
  keyed->MergeRowsByKeys(*incoming, {"k"});
  ASSERT_EQ(keyed->RowCount(), 3);
  EXPECT_EQ(keyed->GetU(2, "v"), "3");
  EXPECT_EQ(keyed->GetU(3, "k"), "c");
  EXPECT_EQ(keyed->GetIDArray(), (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(QueryResult, SortsByLists) {
  auto r = All();
  r->SortByIDList({3, 1, 2});
  EXPECT_EQ(r->GetIDArray(), (std::vector<int64_t>{3, 1, 2}));
  r->SortByValueList("[\"x\",\"a\\\"b\"]", "n");  // "y" is not listed: it counts as -1 and comes first
  EXPECT_EQ(r->GetColToArray("n"), (std::vector<std::string>{"y", "x", "a\"b"}));
  // The list may also be plain text separated by semicolons instead of a JSON array.
  r->SortByValueList("y;a\"b;x", "n");
  EXPECT_EQ(r->GetColToArray("n"), (std::vector<std::string>{"y", "a\"b", "x"}));
  r->SortByValues({"x"}, "n");  // fewer than two entries: nothing sorted
  EXPECT_EQ(r->GetColToArray("n"), (std::vector<std::string>{"y", "a\"b", "x"}));
  r->IDColumnHide();
  // Hidden IDs must move together with their rows, or they would point at the wrong data after a
  // sort.
  r->SortByIDList({2, 1, 3});
  EXPECT_EQ(r->GetIDArray(), (std::vector<int64_t>{2, 1, 3}));
}

TEST(Comparisons, LanguageCodesDatesAndValueLists) {
  // The order is CZ, SK, EN rather than alphabetical. The codes XX and AA fall after and before
  // CZ, with the larger result of 10 or -10.
  EXPECT_LT(CompareLanguageCodes("SK", "EN"), 0);
  EXPECT_LT(CompareLanguageCodes("CZ", "SK"), 0);
  EXPECT_LT(CompareLanguageCodes("CZ", "EN"), 0);
  EXPECT_EQ(CompareLanguageCodes("EN", "EN"), 0);
  EXPECT_EQ(CompareLanguageCodes("XX", "CZ"), 10);
  EXPECT_EQ(CompareLanguageCodes("AA", "CZ"), -10);
  EXPECT_EQ(CompareDateTexts("2024-01-02", "2024-01-10"), -1);
  EXPECT_EQ(CompareDateTexts("2024-01-02 10:00", "2024-01-02 09:00"), 1);
  // An unreadable date equals "0000" and so sorts before a real date.
  EXPECT_EQ(CompareDateTexts("nonsense", "0000"), 0);
  EXPECT_EQ(CompareDateTexts("garbage", "2024-01-01"), -1);
  std::vector<std::string> list{"b", "a"};
  EXPECT_EQ(CompareByValueList(list, "b", "a"), -1);
  // "z" is not in the list and counts as -1, below "b" at position 0.
  EXPECT_EQ(CompareByValueList(list, "z", "b"), -1);
  EXPECT_EQ(CompareByValueList(list, "a", "a"), 0);
}
