/*
 * Checks how server answers are merged into the local tables. A test opens a table, seeds it with
 * Insert, passes JSON text through Apply, and then reads the table back with plain SQL in Rows, so
 * the result does not depend on the query code of the store. Two outputs of a merge are checked
 * along with the rows: one update record per incoming row, in message order, and the highest stamp
 * seen. Later tests cover reconciling with a server list, closing during a merge, and merges
 * running on several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <ostream>
#include <thread>

#include "StoreFixture.h"
#include "data/text/JsonTable.h"

using namespace ulvek;
using ulvek::test::StoreFixture;
using json = nlohmann::ordered_json;

namespace {

// One table row without its id. The defaulted comparison lets a test check all five columns at
// once, so a column changed by mistake shows up as well.
struct StoredRow {
  std::string Lang, Data, IndexChar;
  int64_t Stamp = 0, IndexInt = 0;
  bool operator==(const StoredRow&) const = default;
};

// GoogleTest finds this overload through the namespace of StoredRow and prints the columns of a
// failed comparison instead of raw bytes.
void PrintTo(const StoredRow& r, std::ostream* os) {
  *os << "{" << r.Lang << ", " << r.Data << ", " << r.IndexChar << ", " << r.Stamp << ", " << r.IndexInt << "}";
}

// Shortens the expected record lists. A row that was skipped is written as U(ukNoChange, 0),
// because its id is not reported.
TUpdateRecord U(uint8_t kind, int64_t id) { return {kind, id}; }

}  // namespace

class RowMerge : public StoreFixture {
 protected:
  // Every row of a table by id (the ROWID column for multi-language tables, one language per key).
  std::map<std::pair<int64_t, std::string>, StoredRow> Rows(TBasicData* ds) {
    std::map<std::pair<int64_t, std::string>, StoredRow> out;
    std::string id = ds->IsMultiLang() ? "ROWID" : "ID";
    // Column numbers follow this select list: the stamp is column 3 and IndexChar is column 4.
    // StoredRow has them the other way round, which is why 4 is read before 3 below.
    TSqlStatement st(*state->Database(),
                     "select " + id + ",Lang,Data,LastModifiedDate,IndexChar,IndexInt from " + ds->TableName);
    while (st.Step())
      out[{st.ColumnInt64(0), ds->IsMultiLang() ? std::string(st.ColumnText(1)) : ""}] = {
          std::string(st.ColumnText(1)), std::string(st.ColumnText(2)), std::string(st.ColumnText(4)),
          st.ColumnInt64(3), st.ColumnInt64(5)};
    return out;
  }
  // Looks under the empty language, so it finds rows of single-language tables only; tests of
  // multi-language tables go through Rows. A missing row comes back as a default StoredRow, so
  // absence is better checked with count.
  StoredRow Row(TBasicData* ds, int64_t id) {
    auto rows = Rows(ds);
    auto it = rows.find({id, ""});
    return it == rows.end() ? StoredRow{} : it->second;
  }
  size_t Count(TBasicData* ds) { return Rows(ds).size(); }

  // Runs one ApplyUpdates and returns its update records. The date and the success flag are handed
  // out only when asked for, and also after a failure. The date passed in is always 0, so a
  // caller's earlier maxDate has no influence on the merge.
  TUpdateRecordArray Apply(TBasicData* ds, const std::string& text, bool merge, int64_t* maxDate = nullptr,
                           bool* result = nullptr) {
    int64_t md = 0;
    TUpdateRecordArray u;
    bool ok = ds->ApplyUpdates(text, md, u, merge);
    if (maxDate) *maxDate = md;
    if (result) *result = ok;
    return u;
  }
};

TEST_F(RowMerge, AddsRowsOfBothTableForms) {
  TBasicData* adr = Open(ldAdr);
  int64_t maxDate = 0;
  // The first row carries its document as escaped text, the second as an inline object. The second
  // stamp is the text "90", which still counts as the number 90.
  auto u = Apply(adr,
                 R"([{"id":5,"data":"{\"un\":\"1090\"}","lang":"CZ","state":1,"lastmodifieddate":70,)"
                 R"("indexchar":"1090","indexint":1090},{"id":6,"data":{"un":"1091"},"lastmodifieddate":"90"}])",
                 false, &maxDate);
  EXPECT_EQ(u, (TUpdateRecordArray{U(ukAdded, 5), U(ukAdded, 6)}));
  EXPECT_EQ(maxDate, 90);
  EXPECT_EQ(Row(adr, 5), (StoredRow{"CZ", R"({"un":"1090"})", "1090", 70, 1090}));
  EXPECT_EQ(Row(adr, 6), (StoredRow{"A", R"({"un":"1091"})", "", 90, 0})) << "an inline document is kept as written";
  EXPECT_EQ(adr->RowCount.load(), 2);

  TBasicData* tis = Open(ldTIS);
  // In the compact form the first fieldCount values are the column names and each further group of
  // that size is one row. Here 4 names and 2 rows of 4 make 12 values.
  const std::string compact = R"({"fieldCount":4,"rowCount":2,"values":["id","data","lang","lastmodifieddate",)"
                              R"(1,"{\"n\":\"x\"}","A",3,2,"{}","CZ",4]})";
  for (const std::string& text : {compact, "[" + compact + "]"}) {
    // The table must be emptied for each form, since a plain add refuses ids that are already
    // held.
    tis->DeleteAll();
    u = Apply(tis, text, false, &maxDate);
    EXPECT_EQ(u, (TUpdateRecordArray{U(ukAdded, 1), U(ukAdded, 2)})) << text;
    EXPECT_EQ(maxDate, 4);
    EXPECT_EQ(Row(tis, 1).Data, R"({"n":"x"})");
    EXPECT_EQ(Row(tis, 2).Lang, "CZ");
  }
  // a single row object, without the brackets
  tis->DeleteAll();
  EXPECT_EQ(Apply(tis, R"({"id":9,"data":"{}"})", false), (TUpdateRecordArray{U(ukAdded, 9)}));
}

TEST_F(RowMerge, MergeUpdatesDeletesAndAdds) {
  TBasicData* adr = Open(ldAdr);
  Insert(adr, 1, {{"n", "one"}}, "A", 10);
  Insert(adr, 2, {{"n", "two"}}, "A", 20);
  int64_t maxDate = 0;
  // One row for each outcome: update, deletion, addition, and deletion of a row that is not there.
  // The state of row 2 is the text "0", which deletes just like the number.
  auto u = Apply(adr,
                 R"([{"id":1,"data":"{\"n\":\"ONE\"}","lastmodifieddate":30,"indexint":7},)"
                 R"({"id":2,"state":"0","lastmodifieddate":40},)"
                 R"({"id":3,"data":"{\"n\":\"three\"}","lastmodifieddate":35},)"
                 R"({"id":4,"state":0,"lastmodifieddate":50}])",
                 true, &maxDate);
  // A deletion that finds no row keeps its id in the record (ukNoChange, 4), unlike a row that was
  // skipped as unreadable, which is reported with id 0.
  EXPECT_EQ(u, (TUpdateRecordArray{U(ukUpdated, 1), U(ukDeleted, 2), U(ukAdded, 3), U(ukNoChange, 4)}));
  EXPECT_EQ(maxDate, 50) << "the stamps of deleted rows count as well";
  auto rows = Rows(adr);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Row(adr, 1), (StoredRow{"A", R"({"n":"ONE"})", "", 30, 7}));
  EXPECT_EQ(Row(adr, 3).Data, R"({"n":"three"})");
  EXPECT_FALSE(rows.count({4, ""})) << "a deletion of a row the table lacks adds nothing";

  // the same row applied twice is updated the second time
  u = Apply(adr, R"([{"id":3,"data":"{\"n\":\"three\"}","lastmodifieddate":35}])", true);
  EXPECT_EQ(u, (TUpdateRecordArray{U(ukUpdated, 3)}));
}

TEST_F(RowMerge, EmptyAnswersChangeNothing) {
  TBasicData* adr = Open(ldAdr);
  Insert(adr, 1, {{"n", "one"}});
  // The last text is a compact answer with a column name but no rows. It counts as a successful
  // empty answer, not as an error.
  for (const char* text : {"", "[]", "  ", R"({"fieldCount":1,"values":["id"]})"}) {
    bool ok = false;
    int64_t maxDate = 0;
    auto u = Apply(adr, text, true, &maxDate, &ok);
    EXPECT_TRUE(ok) << text;
    EXPECT_TRUE(u.empty()) << text;
    EXPECT_EQ(maxDate, 0);
    EXPECT_EQ(Count(adr), 1u);
  }
}

TEST_F(RowMerge, MissingColumnsTakeTheirDefaults) {
  TBasicData* adr = Open(ldAdr);
  auto u = Apply(adr, R"([{"id":8}])", false);
  EXPECT_EQ(u, (TUpdateRecordArray{U(ukAdded, 8)}));
  EXPECT_EQ(Row(adr, 8), (StoredRow{"A", "{}", "", 0, 0}));
}

TEST_F(RowMerge, UnreadableMessagesChangeNothing) {
  TBasicData* adr = Open(ldAdr);
  Insert(adr, 1, {{"n", "one"}}, "A", 10);
  const auto before = Rows(adr);
  // An error anywhere refuses the whole message, even when a complete row comes before it, as in
  // the text with a trailing x. In the compact text two column names are followed by a single
  // value, which is not a full row. The last text has invalid UTF-8: the byte C3 needs a
  // continuation byte and 28 is not one.
  for (const char* text : {"[{\"id\":2", "not json", "{\"id\":1,}", "[{\"id\":2,\"data\":\"{}\"}] x",
                           R"({"fieldCount":2,"values":["id","data",3]})", "{\"fieldCount\":0,\"values\":[]}",
                           "[{\"id\":2,\"lang\":\"\xC3\x28\"}]"}) {
    bool ok = true;
    int64_t maxDate = 5;
    auto u = Apply(adr, text, true, &maxDate, &ok);
    EXPECT_FALSE(ok) << text;
    EXPECT_TRUE(u.empty()) << text;
    EXPECT_EQ(Rows(adr), before) << text;
  }
}

TEST_F(RowMerge, BadRowsAreSkippedAndTheRestMerged) {
  struct Case {
    const char* name;
    const char* row;
  };
  // Many of the bad rows use id 1, the row already held, so a row wrongly let through would
  // replace the document "kept".
  const Case cases[] = {
      {"missing id", R"({"data":"{\"n\":\"bad\"}"})"},
      {"null id", R"({"id":null,"data":"{}"})"},
      {"text id", R"({"id":"abc","data":"{}"})"},
      {"fractional id", R"({"id":1.5,"data":"{}"})"},
      {"zero id", R"({"id":0,"data":"{}"})"},
      {"array data", R"({"id":1,"data":[1,2]})"},
      {"number data", R"({"id":1,"data":5})"},
      {"text data", R"({"id":1,"data":"plain text"})"},
      {"broken document", R"({"id":1,"data":"{\"n\":}"})"},
      {"row written as an array", R"([1,"{}"])"},
      {"row written as a number", "7"},
  };
  for (const Case& c : cases) {
    TBasicData* adr = Open(ldAdr);
    adr->DeleteAll();
    Insert(adr, 1, {{"n", "kept"}}, "A", 10);
    int64_t maxDate = 0;
    // The bad row stands between two good ones. This shows that the merge goes on after it and
    // that its record keeps its place, so records can be matched to rows by position.
    std::string text = std::string("[{\"id\":2,\"data\":\"{}\",\"lastmodifieddate\":20},") + c.row +
                       ",{\"id\":3,\"data\":\"{}\",\"lastmodifieddate\":30}]";
    bool ok = false;
    auto u = Apply(adr, text, true, &maxDate, &ok);
    EXPECT_TRUE(ok) << c.name;
    EXPECT_EQ(u, (TUpdateRecordArray{U(ukAdded, 2), U(ukNoChange, 0), U(ukAdded, 3)})) << c.name;
    EXPECT_EQ(maxDate, 30) << c.name;
    EXPECT_EQ(Row(adr, 1).Data, R"({"n":"kept"})") << c.name;
    EXPECT_EQ(Row(adr, 2).Data, "{}") << c.name;
    EXPECT_EQ(Count(adr), 3u) << c.name;
  }
}

TEST_F(RowMerge, StampsThatAreNotIntegersReadAsZero) {
  struct Case {
    const char* name;
    const char* stamp;
  };
  // Digits in quotes are accepted as a stamp, but a sign or a blank in the text is not. The last
  // number has 20 digits and is above the 64-bit limit of about 9.2e18; it must give 0 and not a
  // clipped value.
  const Case cases[] = {
      {"text", R"("yesterday")"},
      {"fraction", "2.5"},
      {"exponent", "1e3"},
      {"empty text", R"("")"},
      {"signed text", R"("+5")"},
      {"blank in text", R"(" 5")"},
      {"boolean", "true"},
      {"null", "null"},
      {"object", R"({"t":5})"},
      {"array", "[5]"},
      {"beyond 64 bits", "99999999999999999999"},
  };
  for (const Case& c : cases) {
    TBasicData* adr = Open(ldAdr);
    const std::string row = std::string(R"({"id":1,"data":"{\"n\":\"new\"}","lastmodifieddate":)") + c.stamp + "}";
    for (bool merge : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (merge ? " (an update)" : " (an add)"));
      adr->DeleteAll();
      // The held row starts with stamp 10. After the update it must be 0, so an unreadable stamp
      // replaces the old one instead of leaving it.
      if (merge) Insert(adr, 1, {{"n", "old"}}, "A", 10);
      int64_t maxDate = 0;
      auto u = Apply(adr, "[" + row + R"(,{"id":2,"data":"{}","lastmodifieddate":20}])", merge, &maxDate);
      EXPECT_EQ(u, (TUpdateRecordArray{U(merge ? ukUpdated : ukAdded, 1), U(ukAdded, 2)}));
      // Row 2 supplies the 20. The unreadable stamp of row 1 adds nothing to the maximum and does
      // not stop the rest of the answer.
      EXPECT_EQ(maxDate, 20);
      EXPECT_EQ(Row(adr, 1), (StoredRow{"A", R"({"n":"new"})", "", 0, 0}));
    }
  }
}

TEST_F(RowMerge, TheLastCopyOfARepeatedRowWins) {
  // The three copies have stamps 40, 30 and 35. The later copy b has a lower stamp than a, so the
  // cases show that position in the message decides and not the stamp.
  const std::string a = R"({"id":5,"data":"{\"v\":\"a\"}","lastmodifieddate":40})";
  const std::string b = R"({"id":5,"data":"{\"v\":\"b\"}","lastmodifieddate":30})";
  const std::string gone = R"({"id":5,"state":0,"lastmodifieddate":35})";
  struct Case {
    const char* name;
    bool held;   // the table holds row 5 (data "old") before the answer
    bool merge;  // MergeUpdates, else a plain ApplyUpdates
    std::vector<std::string> rows;
    // One record per copy, each judged against the table as the copies before it left it. For a,
    // gone, b that gives added, deleted, added.
    TUpdateRecordArray updates;
    const char* data;  // row 5 afterwards; nullptr: no row 5
  };
  const Case cases[] = {
      {"updated twice", true, true, {a, b}, {U(ukUpdated, 5), U(ukUpdated, 5)}, R"({"v":"b"})"},
      {"added, then updated", false, true, {a, b}, {U(ukAdded, 5), U(ukUpdated, 5)}, R"({"v":"b"})"},
      {"plain add, then updated", false, false, {a, b}, {U(ukAdded, 5), U(ukUpdated, 5)}, R"({"v":"b"})"},
      {"added, then deleted", false, true, {a, gone}, {U(ukAdded, 5), U(ukDeleted, 5)}, nullptr},
      {"plain add, then deleted", false, false, {a, gone}, {U(ukAdded, 5), U(ukDeleted, 5)}, nullptr},
      {"deleted, then added", true, true, {gone, b}, {U(ukDeleted, 5), U(ukAdded, 5)}, R"({"v":"b"})"},
      {"three copies", false, true, {a, gone, b}, {U(ukAdded, 5), U(ukDeleted, 5), U(ukAdded, 5)}, R"({"v":"b"})"},
      {"plain, three copies",
       false,
       false,
       {b, gone, a},
       {U(ukAdded, 5), U(ukDeleted, 5), U(ukAdded, 5)},
       R"({"v":"a"})"},
      // a plain add never overwrites a row the table held before
      {"plain add of a held row", true, false, {a, b}, {U(ukNoChange, 0), U(ukNoChange, 0)}, R"({"v":"old"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBasicData* adr = Open(ldAdr);
    adr->DeleteAll();
    Insert(adr, 1, {{"n", "other"}}, "A", 10);  // a held row keeps a merge off the plain add path
    if (c.held) Insert(adr, 5, {{"v", "old"}}, "A", 10);
    std::string text = "[";
    for (const std::string& r : c.rows) text += (text.size() > 1 ? "," : "") + r;
    text += "]";
    int64_t maxDate = 0;
    EXPECT_EQ(Apply(adr, text, c.merge, &maxDate), c.updates);
    int64_t stamp = 0;
    // Works out the highest stamp among the copies of this case, for example 40 for b, gone, a.
    // The plain add of a held row expects 40 too: both copies are refused there, yet their stamps
    // count.
    for (const std::string& r : c.rows) stamp = std::max<int64_t>(stamp, r == a ? 40 : r == b ? 30 : 35);
    EXPECT_EQ(maxDate, stamp) << "every copy's stamp counts";
    auto stored = Rows(adr);
    if (c.data) {
      ASSERT_TRUE(stored.count({5, ""}));
      EXPECT_EQ((stored[{5, ""}].Data), c.data);
    } else {
      EXPECT_FALSE(stored.count({5, ""}));
    }
    EXPECT_EQ(Row(adr, 1).Data, R"({"n":"other"})");
  }

  // copies named in other ways, among rows out of id order
  {
    TBasicData* adr = Open(ldAdr);
    adr->DeleteAll();
    Insert(adr, 1, {{"n", "other"}}, "A", 10);
    // Column names match in any case, a null id gives way to rowid, and of "Id" and "id" in one
    // object the first is used. The last row is therefore another copy of 5, and no row 8 may
    // appear.
    auto u = Apply(adr,
                   R"([{"id":9,"data":{"v":"x"}},{"ID":5,"data":{"v":"a"}},{"id":3,"data":{}},)"
                   R"({"id":null,"rowid":5,"data":{"v":"b"}},{"Id":5,"id":8,"data":{"v":"c"}}])",
                   true);
    EXPECT_EQ(u, (TUpdateRecordArray{U(ukAdded, 9), U(ukAdded, 5), U(ukAdded, 3), U(ukUpdated, 5), U(ukUpdated, 5)}));
    auto stored = Rows(adr);
    EXPECT_EQ((stored[{5, ""}].Data), R"({"v":"c"})");
    EXPECT_FALSE(stored.count({8, ""}));
  }

  // into an empty table (the plain add path of a merge)
  TBasicData* tis = Open(ldTIS);
  EXPECT_EQ(Apply(tis, "[" + a + "," + b + "]", true), (TUpdateRecordArray{U(ukAdded, 5), U(ukUpdated, 5)}));
  EXPECT_EQ(Row(tis, 5).Data, R"({"v":"b"})");
  EXPECT_EQ(Count(tis), 1u);

  // rows of one language in a multi-language table
  TBasicData* lng = Open(ldLngTemp);
  for (bool merge : {true, false}) {
    SCOPED_TRACE(merge ? "merged" : "added");
    lng->DeleteAll();
    // Copies are matched by id and language together. The deletion takes only the CZ row, which is
    // then added again with 4, while EN goes from 1 to 3 by an update.
    auto u = Apply(lng,
                   R"([{"rowid":7,"lang":"EN","data":"{\"v\":1}"},{"rowid":7,"lang":"CZ","data":"{\"v\":2}"},)"
                   R"({"rowid":7,"lang":"EN","data":"{\"v\":3}"},{"rowid":7,"lang":"CZ","state":0},)"
                   R"({"rowid":7,"lang":"CZ","data":"{\"v\":4}"}])",
                   merge);
    EXPECT_EQ(u, (TUpdateRecordArray{U(ukAdded, 7), U(ukAdded, 7), U(ukUpdated, 7), U(ukDeleted, 7), U(ukAdded, 7)}));
    auto stored = Rows(lng);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ((stored[{7, "EN"}].Data), R"({"v":3})");
    EXPECT_EQ((stored[{7, "CZ"}].Data), R"({"v":4})");
  }
}

TEST_F(RowMerge, UpdatesStoreEveryColumnExactly) {
  struct Case {
    const char* name;
    const char* row;
    StoredRow stored;
  };
  // Row 1 starts as {"n":1}, "cz", stamp 4, "abc", 5, and the cases change different columns of
  // it. Language and index text that differ only in case must be written too. Columns left out are
  // not kept: the last case puts the defaults back.
  const Case cases[] = {
      {"document only",
       R"({"id":1,"data":{"n":2},"lang":"cz","indexchar":"abc","indexint":5,"lastmodifieddate":9})",
       {"cz", R"({"n":2})", "abc", 9, 5}},
      {"language in other case",
       R"({"id":1,"data":{"n":1},"lang":"CZ","indexchar":"abc","indexint":5})",
       {"CZ", R"({"n":1})", "abc", 0, 5}},
      {"index text in other case",
       R"({"id":1,"data":{"n":1},"lang":"cz","indexchar":"ABC","indexint":5})",
       {"cz", R"({"n":1})", "ABC", 0, 5}},
      {"index number",
       R"({"id":1,"data":{"n":1},"lang":"cz","indexchar":"abc","indexint":6})",
       {"cz", R"({"n":1})", "abc", 0, 6}},
      {"index number as text",
       R"({"id":1,"data":{"n":1},"lang":"cz","indexchar":"abc","indexint":"5"})",
       {"cz", R"({"n":1})", "abc", 0, 5}},
      {"columns left out", R"({"id":1,"data":{"n":3}})", {"A", R"({"n":3})", "", 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBasicData* adr = Open(ldAdr);
    adr->DeleteAll();
    Insert(adr, 1, {{"n", 1}}, "cz", 4, "abc", 5);
    // Row 2 has the same index values as row 1, so an update that picked its row by anything other
    // than the id would be noticed.
    Insert(adr, 2, {{"n", "other"}}, "cz", 4, "abc", 5);
    EXPECT_EQ(Apply(adr, std::string("[") + c.row + "]", true), (TUpdateRecordArray{U(ukUpdated, 1)}));
    EXPECT_EQ(Row(adr, 1), c.stored);
    EXPECT_EQ(Row(adr, 2), (StoredRow{"cz", R"({"n":"other"})", "abc", 4, 5}));
  }
}

TEST_F(RowMerge, ManyNewRowsAreAddedAndARefusedOneIsReported) {
  // ids 1..100 in descending order; the table holds 40, which a plain add must not touch
  std::string text = "[";
  // Each row's stamp is 1000 plus its id, so the highest is 1100 and comes from the very first row
  // of the message.
  for (int id = 100; id >= 1; --id)
    text += (id < 100 ? "," : "") + std::string("{\"id\":") + std::to_string(id) +
            ",\"data\":{\"v\":" + std::to_string(id) + "},\"lastmodifieddate\":" + std::to_string(1000 + id) + "}";
  text += "]";
  for (bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merged" : "added");
    TBasicData* adr = Open(ldAdr);
    adr->DeleteAll();
    Insert(adr, 40, {{"v", "held"}}, "A", 5);
    int64_t maxDate = 0;
    auto u = Apply(adr, text, merge, &maxDate);
    ASSERT_EQ(u.size(), 100u);
    for (int id = 100; id >= 1; --id) {
      // Records follow the message and not the id order: id 100 is at index 0, id 40 at index 60
      // and id 1 at index 99.
      const TUpdateRecord expected = id != 40 ? U(ukAdded, id) : merge ? U(ukUpdated, 40) : U(ukNoChange, 0);
      EXPECT_EQ(u[100 - id], expected) << "row of id " << id;
    }
    EXPECT_EQ(maxDate, 1100);
    // Both ways end with 100 rows, the held one and 99 added. Only the content of row 40 tells a
    // merge from a plain add.
    EXPECT_EQ(Count(adr), 100u);
    EXPECT_EQ(Row(adr, 40).Data, merge ? R"({"v":40})" : R"({"v":"held"})");
    EXPECT_EQ(Row(adr, 77), (StoredRow{"A", R"({"v":77})", "", 1077, 0}));
    EXPECT_EQ(adr->RowCount.load(), 100);
  }
}

TEST_F(RowMerge, DeletionsNeedNoDocument) {
  TBasicData* adr = Open(ldAdr);
  Insert(adr, 1, {{"n", "one"}});
  // A document of 5 would get a row skipped when it is added or updated. With state 0 the document
  // does not matter.
  EXPECT_EQ(Apply(adr, R"([{"id":1,"state":0,"data":5}])", true), (TUpdateRecordArray{U(ukDeleted, 1)}));
}

TEST_F(RowMerge, AFailedAddIsReportedAsSkipped) {
  TBasicData* adr = Open(ldAdr);
  Insert(adr, 1, {{"n", "old"}});
  // The refused id 1 comes first, so the test also shows that the rows after it are still added.
  auto u = Apply(adr, R"([{"id":1,"data":"{\"n\":\"new\"}"},{"id":2}])", false);
  EXPECT_EQ(u, (TUpdateRecordArray{U(ukNoChange, 0), U(ukAdded, 2)}));
  EXPECT_EQ(Row(adr, 1).Data, R"({"n":"old"})");
}

TEST_F(RowMerge, LanguageRules) {
  // ECCS keeps no rows of language "A"
  TBasicData* eccs = Open(ldEccs);
  int64_t maxDate = 0;
  // The skipped row has the higher stamp. If 99 counted, the table's date could move past a row it
  // never stored.
  auto u = Apply(eccs, R"([{"id":1,"lang":"A","lastmodifieddate":99},{"id":2,"lang":"CZ","lastmodifieddate":5}])",
                 false, &maxDate);
  EXPECT_EQ(u, (TUpdateRecordArray{U(ukNoChange, 0), U(ukAdded, 2)}));
  EXPECT_EQ(maxDate, 5) << "a skipped row's stamp does not count";
  EXPECT_EQ(Count(eccs), 1u);
  // Emptying comes before the language check has its effect: the call fails, yet the row stored
  // above is gone.
  EXPECT_FALSE(eccs->FillFromArray({"{}"}, true, "A"));
  EXPECT_EQ(Count(eccs), 0u);

  // a language table keeps each row's language, "A" among them
  TBasicData* adr = Open(ldAdr);
  u = Apply(adr, R"([{"id":1,"lang":"A"},{"id":2,"lang":"EN"}])", false);
  EXPECT_EQ(u, (TUpdateRecordArray{U(ukAdded, 1), U(ukAdded, 2)}));
  EXPECT_EQ(Row(adr, 1).Lang, "A");
  EXPECT_EQ(Row(adr, 2).Lang, "EN");
}

TEST_F(RowMerge, MultiLanguageRowsAreKeyedByIdAndLanguage) {
  TBasicData* lng = Open(ldLngTemp);
  ASSERT_TRUE(lng->IsMultiLang());
  // The third row repeats id 7 in EN and is therefore an update, while the first two differ in
  // language and are both additions.
  auto u = Apply(lng,
                 R"([{"rowid":7,"lang":"CZ","data":"{\"n\":\"cz\"}"},{"rowid":7,"lang":"EN","data":"{}"},)"
                 R"({"rowid":7,"lang":"EN","data":"{}"}])",
                 true);
  EXPECT_EQ(u, (TUpdateRecordArray{U(ukAdded, 7), U(ukAdded, 7), U(ukUpdated, 7)}));
  // Here the key is sent as id instead of rowid and must reach the same rows. Deleting CZ has to
  // leave EN in place.
  u = Apply(lng, R"([{"id":7,"lang":"EN","data":"{\"n\":\"en\"}"},{"id":7,"lang":"CZ","state":0}])", true);
  EXPECT_EQ(u, (TUpdateRecordArray{U(ukUpdated, 7), U(ukDeleted, 7)}));
  auto rows = Rows(lng);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.begin()->first, std::make_pair(int64_t{7}, std::string("EN")));
  EXPECT_EQ(rows.begin()->second.Data, R"({"n":"en"})");
  auto r = lng->SelectByID({"n"}, 0, 7);
  ASSERT_TRUE(r->HasRows());
  EXPECT_EQ(r->GetU(1, "n"), "en");
  // a plain load into a table that holds the key adds nothing
  EXPECT_EQ(Apply(lng, R"([{"rowid":7,"lang":"EN"}])", false), (TUpdateRecordArray{U(ukNoChange, 0)}));
}

TEST_F(RowMerge, CustomerRowsAndDatesPerSchema) {
  TBasicData* producer = Open(ldProducer);  // reference and customer rows
  // Ids above FirstLocalID belong to the customer's schema, lower ones to the reference schema.
  // One answer can hold both kinds.
  const int64_t c1 = FirstLocalID + 1, c2 = FirstLocalID + 2;
  int64_t maxDate = 0;
  auto u = Apply(producer,
                 "[{\"id\":1,\"lastmodifieddate\":100},{\"id\":2,\"lastmodifieddate\":300},"
                 "{\"id\":" +
                     std::to_string(c1) +
                     ",\"lastmodifieddate\":250},"
                     "{\"id\":" +
                     std::to_string(c2) + ",\"lastmodifieddate\":150}]",
                 true, &maxDate);
  EXPECT_EQ(u.size(), 4u);
  EXPECT_EQ(maxDate, 300);
  // Without a date given, the table takes the highest stamp among its rows of that schema: 300
  // from ids 1 and 2, and 250 from c1 and c2. The single maxDate of the merge, 300, would be too
  // high for the customer's rows.
  producer->SetLastModifiedDate(0);
  producer->SetLastModifiedDate(1);
  EXPECT_EQ(producer->GetLastModifieddate(0), "300");
  EXPECT_EQ(producer->GetLastModifieddate(1), "250");
  EXPECT_EQ(producer->GetRowSchema(2), "ulvek");
  EXPECT_EQ(producer->GetRowSchema(c1), "CUST1");
  EXPECT_EQ(producer->ReferenceRowCount(), 2);
  EXPECT_EQ(producer->RowCount.load(), 4);

  // the reference schema's list leaves the customer rows alone
  EXPECT_TRUE(producer->ReconcileRows(R"([[1,100,1]])"));
  auto rows = Rows(producer);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_FALSE(rows.count({2, ""}));
  EXPECT_TRUE(rows.count({c1, ""}) && rows.count({c2, ""}));
  // and the customer's list leaves the reference rows alone
  EXPECT_TRUE(producer->ReconcileRows("[[" + std::to_string(c2) + ",150,1]]", "CUST1"));
  rows = Rows(producer);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows.count({1, ""}) && rows.count({c2, ""}));
}

TEST_F(RowMerge, OnUpdateAndModifiedFollowACommit) {
  TBasicData* tis = Open(ldTIS);  // a reference table
  std::vector<std::pair<LoadData, TUpdateRecordArray>> calls;
  QObject listener;
  QObject::connect(&all->Notices, &TDataNotices::RowsChanged, &listener,
                   [&](LoadData t, const TUpdateRecordArray& u) { calls.emplace_back(t, u); });
  // Cleared after the table is opened, so that only the merges below can set it.
  all->Modified = false;
  Apply(tis, R"([{"id":1,"state":0}])", true);  // nothing changed
  EXPECT_FALSE(all->Modified.load());
  Apply(tis, R"([{"id":1}])", true);
  EXPECT_TRUE(all->Modified.load());
  // The merge that changed nothing also sent a notice, so there are two calls although only the
  // second merge set Modified.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].first, ldTIS);
  EXPECT_EQ(calls[1].second, (TUpdateRecordArray{U(ukAdded, 1)}));
}

TEST_F(RowMerge, ClosingRollsBackExceptTablesKeptOnStop) {
  TBasicData* adr = Open(ldAdr);
  TBasicData* local = Open(ldLocalIni);  // rfKeepOnStop
  Insert(adr, 1, {{"n", "one"}}, "A", 10);
  int calls = 0;
  QObject listener;
  QObject::connect(&all->Notices, &TDataNotices::RowsChanged, &listener, [&] { ++calls; });
  // Set only after the rows are in place, because writing to adr is refused from here on.
  all->UpdateThreadClosing = true;
  bool ok = true;
  int64_t maxDate = 7;
  auto u = Apply(adr, R"([{"id":1,"data":"{\"n\":\"x\"}","lastmodifieddate":50},{"id":2}])", true, &maxDate, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(u.empty());
  EXPECT_EQ(maxDate, 0);
  // A merge that was rolled back must not announce rows, or listeners would react to changes that
  // are not in the table.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Count(adr), 1u);
  EXPECT_EQ(Row(adr, 1).Data, R"({"n":"one"})");
  EXPECT_FALSE(adr->FillFromArray({"{}"}, false, "A"));

  // The closing flag is still set here. Only the table's own flag lets this merge through.
  u = Apply(local, R"([{"id":1,"data":"{\"n\":\"ls\"}"}])", true, &maxDate, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(u, (TUpdateRecordArray{U(ukAdded, 1)}));
  EXPECT_EQ(Row(local, 1).Data, R"({"n":"ls"})");
}

TEST_F(RowMerge, ClosingDuringAMergeLeavesAllOrNothing) {
  TBasicData* adr = Open(ldAdr);
  std::string text = "[";
  // The row count is large so that the closing flag has a chance to be raised while the merge is
  // still at work.
  const int n = 20000;
  for (int i = 1; i <= n; ++i) text += (i > 1 ? "," : "") + std::string("{\"id\":") + std::to_string(i) + "}";
  text += "]";
  std::atomic<bool> started{false};
  std::thread closer([&] {
    while (!started) std::this_thread::yield();
    all->UpdateThreadClosing = true;
  });
  int64_t maxDate = 0;
  TUpdateRecordArray u;
  started = true;
  bool ok = adr->MergeUpdates(text, maxDate, u);
  // The thread captures locals of this test by reference, so it has to end before they go out of
  // scope.
  closer.join();
  size_t stored = Count(adr);
  // Which thread wins is not fixed, so both outcomes are accepted. What may not happen is a partly
  // filled table, or records and a date from a merge that was undone.
  if (ok) {
    EXPECT_EQ(stored, static_cast<size_t>(n));
    EXPECT_EQ(u.size(), static_cast<size_t>(n));
  } else {
    EXPECT_EQ(stored, 0u);
    EXPECT_TRUE(u.empty());
    EXPECT_EQ(maxDate, 0);
  }
}

TEST_F(RowMerge, FillFromArrayWritesRowsOneToN) {
  TBasicData* temp = Open(ldTemp);
  // Ids come from the position in the array, starting at 1. An empty text is stored as an empty
  // document and still takes its id.
  EXPECT_TRUE(temp->FillFromArray({R"({"a":1})", R"({"b":"x"})", ""}, true, "CZ"));
  auto rows = Rows(temp);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Row(temp, 1), (StoredRow{"CZ", R"({"a":1})", "", 0, 0}));
  EXPECT_EQ(Row(temp, 2).Data, R"({"b":"x"})");
  EXPECT_EQ(Row(temp, 3).Data, "{}");

  // without emptying first the ids are taken: nothing is added, and the caller learns it
  EXPECT_FALSE(temp->FillFromArray({R"({"c":1})"}, false, "CZ"));
  EXPECT_EQ(Row(temp, 1).Data, R"({"a":1})");
  // a document that is not an object is left out
  EXPECT_FALSE(temp->FillFromArray({R"({"d":1})", "[1]", R"({"e":1})"}, true, "A"));
  EXPECT_EQ(Count(temp), 2u);
  EXPECT_EQ(Row(temp, 3).Data, R"({"e":1})");
}

TEST_F(RowMerge, ReconcileRowsAlignsWithTheServerList) {
  TBasicData* tis = Open(ldTIS);
  for (int id : {1, 2, 3, 4}) Insert(tis, id, {{"n", id}}, "A", id * 100);
  // The date starts above every stamp used in this test, so it is visible when the reconciliation
  // lowers it.
  tis->SetLastModifiedDate(0, "900");
  // 2 no longer listed, 3 marked deleted, 5 and 6 missing locally
  EXPECT_TRUE(tis->ReconcileRows(
      R"({"fieldCount":3,"rowCount":5,"values":["id","lastmodifieddate","state",1,100,1,3,300,0,4,400,1,5,700,1,6,650,1]})"));
  auto rows = Rows(tis);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows.count({1, ""}) && rows.count({4, ""}));
  // The date drops to one below the lowest stamp of the missing rows: 5 has 700 and 6 has 650,
  // which gives 649. Both rows are then newer than the date of the table.
  EXPECT_EQ(tis->GetLastModifieddate(0), "649");
  EXPECT_EQ(tis->RowCount.load(), 2);
}

TEST_F(RowMerge, ReconcileRowsKeepsRowsWhenTheListIsDoubtful) {
  TBasicData* tis = Open(ldTIS);
  for (int id : {1, 2, 3}) Insert(tis, id, {{"n", id}}, "A", id * 100);
  tis->SetLastModifiedDate(0, "900");
  // The list breaks off inside its first entry. It is refused as a whole, so neither the rows nor
  // the date may change.
  EXPECT_FALSE(tis->ReconcileRows("[[1,100,1"));
  EXPECT_EQ(Count(tis), 3u);
  EXPECT_EQ(tis->GetLastModifieddate(0), "900");
  // a row that cannot be read could be one we hold: nothing unlisted is removed
  EXPECT_TRUE(tis->ReconcileRows(R"([[1,100,1],["x",200,1]])"));
  EXPECT_EQ(Count(tis), 3u);
  // while closing the list is not finished: nothing unlisted is removed
  all->UpdateThreadClosing = true;
  EXPECT_TRUE(tis->ReconcileRows(R"([[1,100,1]])"));
  EXPECT_EQ(Count(tis), 3u);
}

TEST_F(RowMerge, AnswersForUnknownTablesAreSkipped) {
  TBasicData* adr = Open(ldAdr);
  int64_t maxDate = 0;
  TUpdateRecordArray u;
  EXPECT_FALSE(all->MergeTableAnswer("nosuchtable", R"([{"id":1},{"id":2}])", maxDate, u));
  // Even without a table there is one record for each row of the answer, so a caller can count the
  // rows it received.
  EXPECT_EQ(u, (TUpdateRecordArray{U(ukNoChange, 0), U(ukNoChange, 0)}));
  EXPECT_EQ(maxDate, 0);
  // Table names match in any case: the row added through "ADR" is updated through "adr" below. The
  // array u is reused, so each call must replace its content and not append to it.
  EXPECT_TRUE(all->MergeTableAnswer("ADR", R"([{"id":1,"lastmodifieddate":4}])", maxDate, u));
  EXPECT_EQ(u, (TUpdateRecordArray{U(ukAdded, 1)}));
  EXPECT_TRUE(all->MergeTableAnswer("adr", R"([{"id":1,"lastmodifieddate":5}])", maxDate, u));
  EXPECT_EQ(u, (TUpdateRecordArray{U(ukUpdated, 1)}));
  EXPECT_EQ(maxDate, 5);
  EXPECT_EQ(Count(adr), 1u);
}

// Two threads merge into one table while a third queries it; run under
// ThreadSanitizer as well.
TEST_F(RowMerge, ConcurrentMergesAndQueries) {
  TBasicData* adr = Open(ldAdr);
  constexpr int kRounds = 40, kRows = 50;
  // Builds one answer of 50 rows. Thread 1 uses ids 100001 to 100050 and thread 2 uses 200001 to
  // 200050, so the threads never share a row. The round number serves as both document value and
  // stamp.
  auto batch = [](int thread, int round) {
    std::string t = "[";
    for (int i = 0; i < kRows; ++i) {
      int id = thread * 100000 + i + 1;
      t += (i ? "," : "") + std::string("{\"id\":") + std::to_string(id) +
           ",\"data\":\"{\\\"r\\\":" + std::to_string(round) + "}\",\"lastmodifieddate\":" + std::to_string(round) +
           "}";
    }
    return t + "]";
  };
  // Counts the mergers still at work. Each lowers it once when it is done, and the reader stops at
  // 0.
  std::atomic<int> merging{2};
  // The threads only raise this flag, and the main thread checks it once after all of them have
  // ended.
  std::atomic<bool> failed{false};
  auto merger = [&](int thread) {
    for (int round = 1; round <= kRounds; ++round) {
      int64_t maxDate = 0;
      TUpdateRecordArray u;
      // The stamps of a batch equal its round, so a different maxDate would mean that values of
      // the other thread's merge got in.
      if (!adr->MergeUpdates(batch(thread, round), maxDate, u) || u.size() != kRows || maxDate != round) failed = true;
      for (const auto& r : u)
        if (r.Kind != (round == 1 ? ukAdded : ukUpdated)) failed = true;
    }
    --merging;
  };
  std::thread a(merger, 1), b(merger, 2);
  int queries = 0;
  std::thread reader([&] {
    do {  // at least one query, also when both merges finish first on a loaded machine
      // The row count can be 0, 50 or 100, depending on which batches are committed. Anything else
      // would be a batch seen half written.
      auto r = adr->Select({"r"}, "", qfTypedValues, {"r"}, {"1"});
      // one merge is one transaction: a reader sees whole batches only
      if (r->RowCount() % kRows != 0) failed = true;
      ++queries;
    } while (merging > 0);
  });
  a.join();
  b.join();
  // queries is a plain int written by the reader, so it may be read only after this join.
  reader.join();
  EXPECT_FALSE(failed.load());
  EXPECT_GT(queries, 0);
  auto rows = Rows(adr);
  // Two threads with 50 rows each leave 100 rows, and every one must hold the last round, 40, in
  // both its document and its stamp.
  ASSERT_EQ(rows.size(), 2u * kRows);
  for (const auto& [key, row] : rows) {
    EXPECT_EQ(row.Data, "{\"r\":" + std::to_string(kRounds) + "}");
    EXPECT_EQ(row.Stamp, kRounds);
  }
}
