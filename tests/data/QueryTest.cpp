/*
 * Checks how select statements are built from field names, flags and values, and what those
 * statements return from a real database. BuildSelect turns the arguments into SQL text with
 * placeholders plus a separate list of typed parameters, and Select takes the same arguments and
 * runs them. The first tests compare text and parameters; the later ones insert rows and compare
 * the IDs found, including damaged documents and tables with several languages. The last test
 * replaces the request to the central server with a local function, so no network is needed.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"

using namespace ulvek;
using ulvek::test::StoreFixture;
using json = nlohmann::ordered_json;

namespace {

// Writes the parameters as one line with a type letter before each value, so the number 5 ("i:5")
// and the text "5" ("s:5") cannot be confused. Doubles come from std::to_string with six decimals,
// hence "d:1.500000".
std::string ParamsText(const TSqlParams& p) {
  std::string out;
  for (const auto& v : p) {
    if (!out.empty()) out += "|";
    if (std::holds_alternative<int64_t>(v)) out += "i:" + std::to_string(std::get<int64_t>(v));
    else if (std::holds_alternative<double>(v)) out += "d:" + std::to_string(std::get<double>(v));
    else if (std::holds_alternative<std::string>(v)) out += "s:" + std::get<std::string>(v);
    else out += "null";
  }
  return out;
}

struct BuildCase {
  const char* name;
  LoadData table;
  // Names to compare, matched by position with the entries of values.
  TTexts fields;
  // The flags decide how this text is used: as an order clause, a JSON list of aliases, a
  // condition or a complete statement.
  std::string sql;
  uint16_t flags;
  // Columns to return; with none, the statement selects all of them with "*".
  TTexts columns;
  TTexts values;
  const char* expectedSql;
  // Expected parameters in the form that ParamsText writes, in placeholder order.
  const char* expectedParams;
};

}  // namespace

class Query : public StoreFixture {};

TEST_F(Query, StatementsForEveryFlag) {
  // When flags meet, in wins over like, and like wins over typed values. A key that is not a plain
  // name becomes NULL, and an order clause with such a name is left out. Reference rows lie below
  // ID 2000000 and customer rows from there on; adr ignores the customer limit. Row limits come
  // after the other conditions and before the order clause, and their parameters follow the same
  // sequence. A typed value that is an array is compared with like, but without added percent
  // signs.
  const BuildCase cases[] = {
      {"plain", ldEccs, {}, "", 0, {}, {}, "select * from eccs", ""},
      {"column and apostrophe",
       ldEccs,
       {"n"},
       "",
       0,
       {"t"},
       {"O'Neil"},
       "select ID ,JsonGet(data,'t') as t from eccs where JsonGet(data,'n') = ?",
       "s:O'Neil"},
      {"like",
       ldEccs,
       {"n"},
       "",
       qfLike,
       {},
       {"50%_a\\"},
       "select * from eccs where JsonGet(data,'n') like ? escape '\\'",
       "s:%50\\%\\_a\\\\%"},
      {"not like",
       ldEccs,
       {"n"},
       "",
       qfLike | qfNot,
       {},
       {"x"},
       "select * from eccs where JsonGet(data,'n') not like ? escape '\\'",
       "s:%x%"},
      {"not equal",
       ldAdr,
       {"un"},
       "",
       qfNot,
       {},
       {"1203"},
       "select * from adr where JsonGet(data,'un') <> ?",
       "s:1203"},
      {"in list", ldEccs, {"id"}, "", qfIn, {}, {"(1,2)"}, "select * from eccs where id in (?,?)", "i:1|i:2"},
      {"not in texts",
       ldEccs,
       {"n"},
       "",
       qfIn | qfNot,
       {},
       {"('a','b''c')"},
       "select * from eccs where JsonGet(data,'n') not in (?,?)",
       "s:a|s:b'c"},
      {"or",
       ldEccs,
       {"n", "t"},
       "",
       qfOr,
       {},
       {"1", "2"},
       "select * from eccs where JsonGet(data,'n') = ? or JsonGet(data,'t') = ?",
       "s:1|s:2"},
      {"typed",
       ldEccs,
       {"a", "b", "c", "d", "e"},
       "",
       qfTypedValues,
       {},
       {"12", "1.5", "true", "text", "[\"x\"]"},
       "select * from eccs where JsonGet(data,'a') = ? and JsonGet(data,'b') = ? and JsonGet(data,'c') = ? and "
       "JsonGet(data,'d') = ? and JsonGet(data,'e') like ? escape '\\'",
       "i:12|d:1.500000|i:1|s:text|s:[\"x\"]"},
      {"reference rows",
       ldEccs,
       {"n"},
       "",
       qfReferenceRows,
       {},
       {"a"},
       "select * from eccs where JsonGet(data,'n') = ? and id<?",
       "s:a|i:2000000"},
      {"customer rows without fields",
       ldEccs,
       {},
       "",
       qfCustomerRows,
       {},
       {},
       "select * from eccs where id>=?",
       "i:2000000"},
      {"customer rows dropped without 0x0020", ldAdr, {}, "", qfCustomerRows, {}, {}, "select * from adr", ""},
      {"order by desc",
       ldEccs,
       {},
       "order by n desc",
       qfOrderBy,
       {},
       {},
       "select * from eccs order by JsonGet(Data,'n') collate nocase desc",
       ""},
      {"order by column",
       ldEccs,
       {},
       "order by lang",
       qfOrderBy,
       {},
       {},
       "select * from eccs order by lang collate nocase",
       ""},
      {"order by two keys, linguistic",
       ldEccs,
       {"x"},
       "order by n,t",
       qfOrderBy | qfWinNoCase,
       {},
       {"1"},
       "select * from eccs where JsonGet(data,'x') = ? order by JsonGet(Data,'n'),JsonGet(Data,'t') collate "
       "WIN32NOCASE",
       "s:1"},
      {"order name that is not a name",
       ldEccs,
       {},
       "order by n');drop table x;--",
       qfOrderBy,
       {},
       {},
       "select * from eccs",
       ""},
      {"ids only, one column",
       ldEccs,
       {"indexint"},
       "",
       qfIDsOnly,
       {},
       {"7"},
       "select Id from eccs where indexint=?;",
       "i:7"},
      {"ids only, a key",
       ldEccs,
       {"n"},
       "",
       qfIDsOnly,
       {},
       {"7"},
       "select Id from eccs where JsonGet(data,'n') = ?",
       "s:7"},
      {"row id as id, aliases from sql",
       ldEccs,
       {},
       "[\"name\",\"text\"]",
       qfRowIdAsID | qfAliasesFromSQL,
       {"n", "t"},
       {},
       "select RowId as ID ,JsonGet(data,'n') as name,JsonGet(data,'t') as text from eccs",
       ""},
      {"no case and limit",
       ldEccs,
       {"n"},
       "",
       qfNoCase | qfLimit1,
       {},
       {"a"},
       "select * from eccs where JsonGet(data,'n') = ? collate nocase limit 1",
       "s:a"},
      {"raw condition",
       ldEccs,
       {},
       "JsonGet(data,'n') is not null",
       qfRawSQL,
       {},
       {},
       "select * from eccs where JsonGet(data,'n') is not null",
       ""},
      {"raw statement", ldEccs, {}, "select count(*) from eccs", qfRawSQL, {}, {}, "select count(*) from eccs", ""},
      {"unsafe key",
       ldEccs,
       {"n') or 1=1 --"},
       "",
       0,
       {"x'"},
       {"a"},
       "select ID ,NULL as \"x'\" from eccs where NULL = ?",
       "s:a"},
      {"in list before like",
       ldEccs,
       {"id"},
       "",
       qfIn | qfLike,
       {},
       {"(1)"},
       "select * from eccs where id in (?)",
       "i:1"},
      {"like before typed",
       ldEccs,
       {"n"},
       "",
       qfLike | qfTypedValues,
       {},
       {"5"},
       "select * from eccs where JsonGet(data,'n') like ? escape '\\'",
       "s:%5%"},
      {"order by keeps its own collation",
       ldEccs,
       {},
       "order by n",
       qfOrderBy | qfNoCase,
       {},
       {},
       "select * from eccs order by JsonGet(Data,'n') collate nocase",
       ""},
      {"condition text and reference rows",
       ldEccs,
       {},
       "JsonGet(data,'n') is not null",
       qfReferenceRows,
       {},
       {},
       "select * from eccs where JsonGet(data,'n') is not null and id<?",
       "i:2000000"},
      {"both row ranges, then the order",
       ldEccs,
       {},
       "order by n",
       qfOrderBy | qfReferenceRows | qfCustomerRows,
       {},
       {},
       "select * from eccs where id<? and id>=? order by JsonGet(Data,'n') collate nocase",
       "i:2000000|i:2000000"},
      {"aliases from sql with a field",
       ldEccs,
       {"n"},
       "[\"name\"]",
       qfAliasesFromSQL,
       {"t"},
       {"a"},
       "select ID ,JsonGet(data,'t') as name from eccs where JsonGet(data,'n') = ?",
       "s:a"},
  };
  for (const auto& c : cases) {
    // Adds the case name to each failure message, since all cases fail on the same source lines.
    SCOPED_TRACE(c.name);
    TBasicData* ds = Open(c.table);
    // The same arguments go to Select below, so an expected text that matches but is not valid SQL
    // for this table still fails the test.
    TBuiltQuery q = ds->BuildSelect(c.fields, c.sql, c.flags, c.columns, c.values);
    EXPECT_EQ(q.SQL, c.expectedSql);
    EXPECT_EQ(ParamsText(q.Params), c.expectedParams);
    // every statement built must also run
    EXPECT_NO_THROW(ds->Select(c.fields, c.sql, c.flags, c.columns, c.values));
  }
}

TEST_F(Query, IndexKeysUseTheIndexColumns) {
  TBasicData* eccs = Open(ldEccs);
  // Naming a key here sends conditions and output for it to the index column instead of the
  // document. The value follows the column type: "3" is bound as the integer 3 for indexint, while
  // "50-00-0" stays text.
  eccs->IndexCharKey = "cas";
  eccs->IndexIntKey = "no";
  auto q = eccs->BuildSelect({"cas", "no"}, "", 0, {"cas"}, {"50-00-0", "3"});
  // The output column keeps the key's name through "as cas", so callers read it the same way with
  // or without an index.
  EXPECT_EQ(q.SQL, "select ID ,indexchar as cas from eccs where indexchar = ? and indexint = ?");
  EXPECT_EQ(ParamsText(q.Params), "s:50-00-0|i:3");
}

TEST_F(Query, ResultsOfConditions) {
  TBasicData* eccs = Open(ldEccs);
  Insert(eccs, 1, {{"n", "acetone"}, {"no", 5}, {"f", 1.5}, {"ok", true}, {"h", {"H225", "H319"}}}, "A", 1, "67-64-1");
  Insert(eccs, 2, {{"n", "O'Brien 50%"}, {"no", 6}}, "CZ", 2);
  // "no" is the text "5" here and the number 5 in the first row; the typed and untyped conditions
  // below rely on this difference.
  Insert(eccs, 3, {{"n", "ethanol"}, {"no", "5"}}, "EN", 3);
  // IDs from FirstLocalID on belong to customer rows, so this one is 2000001.
  Insert(eccs, FirstLocalID + 1, {{"n", "own mixture"}, {"no", 7}}, "CZ", 4);

  // Joins the IDs in result order, so a comparison checks the sorting as well as the selection. No
  // rows give an empty text.
  auto ids = [](const std::unique_ptr<TSQLUlvekTableDB>& r) {
    std::string s;
    for (auto id : r->GetIDArray()) s += (s.empty() ? "" : ",") + std::to_string(id);
    return s;
  };
  EXPECT_EQ(ids(eccs->Select({"n"}, "", 0, {}, {"O'Brien 50%"})), "2");
  EXPECT_EQ(ids(eccs->Select({"n"}, "", qfLike, {}, {"50%"})), "2");
  EXPECT_EQ(ids(eccs->Select({"n"}, "", qfLike, {}, {"%"})), "2");      // a typed % is a percent sign
  EXPECT_EQ(ids(eccs->Select({"n"}, "", qfLike, {}, {"ETHAN"})), "3");  // like ignores case
  // a number member matches a typed number; a text "5" matches the text only
  EXPECT_EQ(ids(eccs->Select({"no"}, "", qfTypedValues, {}, {"5"})), "1");
  // Without qfTypedValues the value is bound as text, and a number in the document does not equal
  // it.
  EXPECT_EQ(ids(eccs->Select({"no"}, "", 0, {}, {"5"})), "3");
  EXPECT_EQ(ids(eccs->Select({"f"}, "", qfTypedValues, {}, {"1.5"})), "1");
  EXPECT_EQ(ids(eccs->Select({"ok"}, "", qfTypedValues, {}, {"true"})), "1");
  EXPECT_EQ(ids(eccs->Select({"id"}, "", qfIn, {}, {"(1,3,99)"})), "1,3");
  EXPECT_EQ(ids(eccs->Select({"lang"}, "", qfIn, {}, {"('CZ','EN')"})), "2,3,2000001");
  // The reference limit removes 2000001 from the result of the line before.
  EXPECT_EQ(ids(eccs->Select({"lang"}, "", qfIn | qfReferenceRows, {}, {"('CZ','EN')"})), "2,3");
  EXPECT_EQ(ids(eccs->Select({"lang"}, "", qfCustomerRows, {}, {"CZ"})), "2000001");
  EXPECT_EQ(ids(eccs->Select({"n"}, "", qfNoCase, {}, {"ACETONE"})), "1");
  EXPECT_EQ(ids(eccs->Select({"indexchar"}, "", 0, {}, {"67-64-1"})), "1");
  EXPECT_EQ(ids(eccs->Select({}, "order by n desc", qfOrderBy, {}, {})), "2000001,2,3,1");
  // SQLite sorts numbers before text, so the number 5 of row 1 comes ahead of the text "5" of row
  // 3.
  EXPECT_EQ(ids(eccs->Select({}, "order by no", qfOrderBy | qfLimit1, {}, {})), "1");
  EXPECT_EQ(ids(eccs->SelectIDs({"lang"}, 0, {"CZ"})), "2,2000001");
  EXPECT_EQ(ids(eccs->SelectByID({"n"}, 0, 3)), "3");
  EXPECT_EQ(eccs->SelectByID({"n"}, 0, 3)->GetU(1, "n"), "ethanol");
  // an injection attempt is a value
  EXPECT_EQ(ids(eccs->Select({"n"}, "", 0, {}, {"x' or '1'='1"})), "");
  // The value is not a proper list, so the condition matches nothing, not even row 1, which
  // exists.
  EXPECT_EQ(ids(eccs->Select({"id"}, "", qfIn, {}, {"(1) or 1=1"})), "");
  EXPECT_TRUE(state->Database()->TableExists("ECCS"));
}

TEST_F(Query, MalformedDocumentsAndMissingKeys) {
  TBasicData* eccs = Open(ldEccs);
  // The rows below go in by plain SQL to get past the document handling of Insert, so the table
  // has to exist first.
  eccs->EnsureTable();
  state->Database()->Execute("insert into eccs(ID,Lang,Data) values(1,'A','{\"n\":')");
  state->Database()->Execute("insert into eccs(ID,Lang,Data) values(2,'A',NULL)");
  state->Database()->Execute("insert into eccs(ID,Lang,Data) values(3,'A','[1,2]')");
  state->Database()->Execute("insert into eccs(ID,Lang,Data) values(4,'A','{\"n\":\"ok\"}')");
  auto r = eccs->Select({}, "", 0, {"n", "missing"}, {});
  // Documents that cannot be read must not drop their row or make the query fail: broken JSON, a
  // NULL document and an array each give a row with null in "n".
  ASSERT_EQ(r->RowCount(), 4);
  EXPECT_TRUE(r->IsNull(1, 1));
  EXPECT_TRUE(r->IsNull(2, 1));
  EXPECT_TRUE(r->IsNull(3, 1));
  EXPECT_EQ(r->GetU(4, "n"), "ok");
  // "missing" was requested, so it is a column holding null. "nothere" was not, so it has no
  // index, and reading it gives empty text.
  EXPECT_TRUE(r->IsNull(4, 2));
  EXPECT_EQ(r->FieldIndex("nothere"), -1);
  EXPECT_EQ(r->GetU(4, "nothere"), "");
}

TEST_F(Query, MultiLanguageTablesAddressRowsByRowid) {
  TBasicData* study = Open(ldCustomStudy);
  EXPECT_TRUE(study->IsMultiLang());
  // Both inserts use 5 as ID and ROWID and differ only in language, so ROWID cannot be unique in
  // this table.
  state->Database()->Execute("insert into customstudy(ID,ROWID,Lang,Data) values(5,5,'CZ','{\"t\":\"cz\"}')");
  state->Database()->Execute("insert into customstudy(ID,ROWID,Lang,Data) values(5,5,'EN','{\"t\":\"en\"}')");
  // One ID returns a row for each language, and DeleteRow below removes both of them together.
  auto r = study->SelectByID({"t"}, 0, 5);
  EXPECT_EQ(r->RowCount(), 2);
  EXPECT_TRUE(study->DeleteRow(5));
  // UpdateRowCount returns the number of rows left, which makes it a check of the deletion.
  EXPECT_EQ(study->UpdateRowCount(), 0);
}

TEST_F(Query, SelectInLanguage) {
  TBasicData* eccs = Open(ldEccs);
  Open(ldLngTemp);
  // The current language decides between a local select and a request to the server, so it is
  // fixed before the calls.
  state->SetLanguage("CZ");
  Insert(eccs, 1, {{"n", "a"}, {"t", "česky"}});

  // the current language, or none, is a local select
  EXPECT_EQ(eccs->SelectInLanguage({"n"}, false, "", "", "CZ", "", 0, {"t"}, {"a"})->GetU(1, "t"), "česky");
  EXPECT_EQ(eccs->SelectInLanguage({"n"}, false, "", "", "", "", 0, {"t"}, {"a"})->RowCount(), 1);

  // another language without a central server fails cleanly
  auto failed = eccs->SelectInLanguage({"n"}, false, "", "", "EN", "", 0, {"t"}, {"a"});
  // The failure is reported by a flag on a result object, so callers can ask for HasRows without
  // testing for a null pointer first.
  EXPECT_TRUE(failed->Failed);
  EXPECT_FALSE(failed->HasRows());

  // with one, the rows come through the scratch table, which is emptied afterwards
  json sent;
  RawUTF8 sentLanguage;
  // Takes the place of the server: it records the request and puts one answer row into the scratch
  // table. The locals are captured by reference, so the function may be called only while this
  // test body runs. Returning true reports that the rows have arrived.
  all->RequestIntoTable = [&](LoadData target, const RawUTF8& request, const json& data, const RawUTF8& lang) {
    EXPECT_EQ(target, ldLngTemp);
    EXPECT_EQ(request, "requestdata");
    sent = data;
    sentLanguage = lang;
    Insert(all->GetObject(ldLngTemp), 1, {{"n", "a"}, {"t", "English"}}, "EN");
    return true;
  };
  // The result is built from the scratch row inserted by the function above, not from the local
  // Czech row.
  auto r = eccs->SelectInLanguage({"n", "id"}, false, "", "", "EN", "", 0, {"t"}, {"it's", "1"});
  EXPECT_EQ(sentLanguage, "EN");
  EXPECT_EQ(sent["t"], "eccs");
  EXPECT_EQ(sent["s"], "ulvek");
  // The condition travels as text inside the request, so values are written into it instead of
  // being bound. The apostrophe is doubled, "id" becomes rowid, and the numeric value stays
  // unquoted.
  EXPECT_EQ(sent["where"], "JsonGet(data,'n') = 'it''s' and rowid = 1");
  EXPECT_FALSE(r->Failed);
  // Rows left behind would mix with the answer to the next request; the function inserts ID 1
  // again for the call below.
  EXPECT_EQ(all->GetObject(ldLngTemp)->UpdateRowCount(), 0);

  auto byN = eccs->SelectByN({"a", "b'c"}, "EN", "t");
  // sent now holds the second request, with both names joined in one in list and the apostrophe of
  // b'c doubled.
  EXPECT_EQ(sent["where"], "JsonGet(data,'n') in ('a','b''c')");
  EXPECT_EQ(byN->GetU(1, "t"), "English");
}
