// The stand-in server speaks like the central server: change stamps are
// dates, new customer rows get ids of the customers' range, "requestupdate"
// sends what is newer than the client's stamp, "requestdata" is answered
// with its condition evaluated safely, errors and "api/status/" have the
// shapes the program reads, and the "lic" of a token is read as a number or
// a text.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <regex>
#include <set>

#include "data/codec/Digests.h"
#include "data/text/CodePage1250.h"
#include "tests/peer/PeerCondition.h"
#include "tests/peer/tests/PeerClient.h"

namespace ulvek::peer::test {
namespace {

// Exercises the server through its HTTP protocol and through its direct calls, and checks stamps,
// new ids, conditions, error answers, mail, login and the sample's dates. Most tests put rows in
// directly or use the sample, send an envelope with the client and compare the rows that come
// back. Where a state cannot be reached that way, a test edits the database file itself with
// SQLite. The condition compiler is also tested without a server: text goes in, SQL with
// placeholders and a list of values comes out. NowMs gives the clock reading that stamps are
// compared with.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// --- stamps ------------------------------------------------------------------

TEST(PeerStamps, AreUnixMillisecondsAndStrictlyIncreasing) {
  // The server is not started: rows can be written and read through its direct calls without a
  // listening port.
  TPeerServer peer;
  const int64_t before = NowMs();
  std::vector<int64_t> stamps;
  // the same rows changed many times within one millisecond
  for (int i = 0; i < 3000; ++i) stamps.push_back(peer.PutRow("producer", "ulvek", 1 + i % 3, {{"n", i}}));
  // A deletion takes a stamp from the same sequence, since clients learn of it in the same way as
  // of a change.
  stamps.push_back(peer.DeleteRow("producer", "ulvek", 2));
  const int64_t after = NowMs();
  // Equal stamps would not do: a client that asks for rows newer than its last stamp would miss
  // the second of two changes that share one.
  for (size_t i = 1; i < stamps.size(); ++i) ASSERT_GT(stamps[i], stamps[i - 1]) << i;
  EXPECT_GE(stamps.front(), before);
  EXPECT_LE(stamps.front(), after);
  // a date of now, not a counter from 1970
  EXPECT_LE(stamps.back(), after + int64_t(stamps.size()));
  // A deleted row can still be read and carries the stamp of its deletion.
  EXPECT_EQ(peer.GetRow("producer", "ulvek", 2)["lastmodifieddate"], stamps.back());
}

TEST(PeerStamps, StayAboveTheStampsOfTheDatabaseAfterTheClockWentBack) {
  QTemporaryDir dir;
  const std::string file = dir.filePath("peer.db").toStdString();
  // 400 days are 34,560,000,000 milliseconds, more than 32 bits hold, hence the 64-bit factor.
  const int64_t future = NowMs() + int64_t(400) * 86400000;
  {
    // The inner block ends this server before the file is changed from outside and opened by a
    // second server.
    TPeerOptions o;
    o.DatabaseFile = file;
    TPeerServer peer(o);
    peer.PutRow("producer", "ulvek", 1, {{"n", "a"}});
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // Puts the stored row 400 days ahead of the clock, which to the next server looks as if the
  // clock had gone back.
  ASSERT_EQ(sqlite3_exec(db, ("update rows set lmd=" + std::to_string(future)).c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  TPeerOptions o;
  o.DatabaseFile = file;
  TPeerServer peer(o);
  // The clock reads less than the greatest stored stamp, so the server counts on from that stamp
  // by one for each write.
  EXPECT_EQ(peer.PutRow("producer", "ulvek", 2, {{"n", "b"}}), future + 1);
  EXPECT_EQ(peer.PutRow("producer", "ulvek", 2, {{"n", "c"}}), future + 2);
}

// Uses the fixture's default options and adds nothing; the tests put in the rows they ask for.
class PeerSyncTest : public PeerTest {};

TEST_F(PeerSyncTest, OnlyRowsNewerThanTheStampUnlessAskedFromZero) {
  const int64_t s1 = peer->PutRow("producer", "ulvek", 1, {{"n", "Alpha"}});
  const int64_t s2 = peer->PutRow("producer", "ulvek", 2, {{"n", "Beta"}});
  // A row of another schema, newer than both others. It must not turn up in the answers below,
  // which ask for the reference schema.
  peer->PutRow("producer", "CUST1", 2000001, {{"n", "Own"}});
  struct Case {
    int64_t Since;
    int Log;  // the full-request flag of the envelope
    std::vector<int64_t> Ids;
  };
  // The stamp alone decides, and the comparison is strict: s1 leaves out row 1, s2 leaves nothing.
  // The log flag changes no result, not even together with a stamp above zero.
  const Case cases[] = {{0, 0, {1, 2}}, {0, 1, {1, 2}}, {s1, 0, {2}}, {s1, 1, {2}}, {s2, 1, {}}, {s2, 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Since) + " log " + std::to_string(c.Log));
    // The request is a list by position: schema, table, stamp.
    const json list = json::array({"ulvek", "producer", c.Since});
    const auto a =
        client->Post("/api/db/", TPeerClient::Envelope("requestupdate", list, "CZ", SampleCustomerId, c.Log));
    ASSERT_EQ(a.Status, 200);
    ASSERT_EQ(a.Doc["status"], "Ok");
    std::vector<int64_t> ids;
    for (const auto& r : AnswerRows(a)) ids.push_back(r["id"].get<int64_t>());
    // Comparing whole vectors checks the order of the rows as well as their ids.
    EXPECT_EQ(ids, c.Ids);
    if (c.Ids.empty()) {
      EXPECT_EQ(a.Doc["data"], json::array());  // no table object without rows
    }
  }
}

// --- ids of new rows ---------------------------------------------------------

class PeerNewIdTest : public PeerTest {
 protected:
  // The expected ids below follow from the highest ids of the sample, so changes to the sample's
  // rows can move them.
  TPeerOptions Options() const override {
    TPeerOptions o;
    o.SampleData = true;
    return o;
  }
  // Sends id 0, which asks the peer to choose the id, and returns the id it chose. On a wrong
  // number of rows it reports a failure and returns -1, because ASSERT cannot leave a function
  // with a return value.
  int64_t Save(const std::string& table, const std::string& schema, const std::string& lic = SampleCustomerId) {
    json row = {{"t", table},  {"s", schema},     {"id", 0},      {"state", 1}, {"data", json::array({{{"n", "new"}}})},
                {"lang", "A"}, {"indexchar", ""}, {"indexint", 0}};
    json env = TPeerClient::Envelope("updatedata", row, "CZ", lic);
    const auto a = client->Post("/api/db/", env);
    EXPECT_EQ(a.Status, 200);
    const json rows = AnswerRows(a);
    if (rows.size() != 1) {
      ADD_FAILURE() << a.Raw;
      return -1;
    }
    return rows[0]["id"].get<int64_t>();
  }
};

TEST_F(PeerNewIdTest, CustomerRowsGetIdsOfTheCustomersRange) {
  // the sample's reference rows of ECCS are 1..5 and the water of the
  // classification samples, 3300000, the customer's own substances 3887001
  // and 3887002, its mixture entries 3894000 and 3894001 and its registered
  // substances 3908001..3908003; its register items 1..5 and the two sample
  // mixtures, 3300010 and 3300011: new rows come after them
  const int64_t eccs1 = Save("eccs", SampleCustomerId);
  const int64_t eccs2 = Save("eccs", SampleCustomerId);
  // The highest customer id of the table is 3908003, so the next two saves get 3908004 and
  // 3908005.
  EXPECT_EQ(eccs1, 3908004);
  EXPECT_EQ(eccs2, 3908005);
  // the sample's customer rows of a table are passed (its companies 2000001
  // and 3892001), also another customer's
  EXPECT_EQ(Save("company", SampleCustomerId), 3892002);
  // The count goes on over the customers: this one has no company in the sample, yet gets the id
  // after the other customer's new row and not an id that is already taken.
  EXPECT_EQ(Save("company", "10002", "10002"), 3892003);
  EXPECT_EQ(Save("sklad_brno", SampleCustomerId), 3300012);
  // a new reference row stays below the customers' range
  const int64_t reference = Save("eccs", ReferenceSchema);
  // Reference rows are counted apart: 5 is followed by 6, although the same table holds customer
  // rows above three million.
  EXPECT_EQ(reference, 6);
  // every new customer row is one the client takes for a customer's row
  EXPECT_EQ(peer->GetRow("eccs", SampleCustomerId, eccs1)["id"], eccs1);
  EXPECT_FALSE(peer->GetRow("eccs", ReferenceSchema, 1).is_null());
}

// --- "requestdata" -----------------------------------------------------------

class PeerRequestDataTest : public PeerNewIdTest {
 protected:
  // The table is asked for in capitals while the direct calls write it in small letters; both
  // reach the same rows.
  TPeerAnswer Ask(const std::string& where, const std::string& lang = "EN", const std::string& table = "GHSHP") {
    return client->Post("/api/db/",
                        TPeerClient::Envelope("requestdata", {{"t", table}, {"s", "ulvek"}, {"where", where}}, lang));
  }
};

TEST_F(PeerRequestDataTest, ConditionsOfTheProgramAreEvaluated) {
  struct Case {
    const char* Where;
    const char* Lang;
    std::vector<std::pair<int64_t, std::string>> Rows;  // id, lang
  };
  // Each case pins one rule of the grammar. Text comparison minds the case unless "collate nocase"
  // follows, double quotes enclose a text just as single ones do, and a comparison with NULL is
  // true for no row. The language ALL returns every wording, so one id can come back twice, as 7
  // does.
  const Case cases[] = {
      {"JsonGet(data,'veta') = 'H225'", "EN", {{1, "EN"}}},
      {"JsonGet(data,'veta') in ('H225','H319','nothing')", "CZ", {{1, "CZ"}, {9, "CZ"}}},
      {"rowid = 7", "ALL", {{7, "CZ"}, {7, "EN"}}},
      {"rowid in (1,2) and lang <> 'CZ'", "ALL", {{1, "EN"}, {2, "EN"}}},
      {"JsonGet(data,'veta') = 'h225' collate nocase", "EN", {{1, "EN"}}},
      {"JsonGet(data,'veta') = 'h225'", "EN", {}},
      {"JsonGet(data,'veta') like '%H36%'", "EN", {{12, "EN"}}},
      {"JsonGet(data,'veta') not like 'P%' and not (rowid > 2)", "EN", {{1, "EN"}, {2, "EN"}}},
      {"JsonGet(data,'veta') = \"H290\"", "EN", {{3, "EN"}}},
      {"JsonGet(data,'t') = 'It''s not there'", "EN", {}},
      {"JsonGet(data,'missing') is null and rowid = 4", "EN", {{4, "EN"}}},
      {"NULL = 'x'", "EN", {}},
      {"rowid = 1 or rowid = 25", "CZ", {{1, "CZ"}, {25, "CZ"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Where);
    const auto a = Ask(c.Where, c.Lang);
    ASSERT_EQ(a.Status, 200);
    ASSERT_EQ(a.Doc["status"], "Ok") << a.Raw;
    std::vector<std::pair<int64_t, std::string>> rows;
    for (const auto& r : AnswerRows(a)) rows.emplace_back(r["id"].get<int64_t>(), r["lang"].get<std::string>());
    // The order counts too: by id, and within one id by language.
    EXPECT_EQ(rows, c.Rows);
  }
  // the rows carry everything a merge needs; "Highly flammable" is the English text
  const json rows = AnswerRows(Ask("JsonGet(data,'veta') = 'H225'"));
  // Must hold before the first row is indexed below.
  ASSERT_EQ(rows.size(), 1u);
  for (const char* k : {"id", "data", "lang", "state", "lastmodifieddate", "indexchar", "indexint"})
    EXPECT_TRUE(rows[0].contains(k)) << k;
  EXPECT_NE(rows[0]["data"].get<std::string>().find("Highly flammable"), std::string::npos);
  // an empty condition: the whole table in that language (26 statements of
  // ghshp.json, 1 of ghshp_allfiles.json, 2 of ghshp_dossier.json, 22 of ghshp_reports.json)
  EXPECT_EQ(AnswerRows(Ask("", "EN")).size(), 51u);
  // deleted rows are not answered
  peer->DeleteRow("ghshp", "ulvek", 1, "EN");
  // Only the English wording of row 1 was deleted, and the question is asked in English.
  EXPECT_TRUE(AnswerRows(Ask("rowid = 1", "EN")).empty());
}

TEST_F(PeerRequestDataTest, ConditionsOutsideTheGrammarAreRefusedAndRunNothing) {
  // Besides broken syntax, the list holds texts that SQLite itself would accept. The columns "tbl"
  // and "schema" exist in the database but are no names of the grammar, since they would let a
  // condition speak about other tables or customers. A column is not accepted on the right side,
  // so "rowid = data" is refused as well.
  const char* refused[] = {
      "1=1",
      "JsonGet(data,'veta') = 'H225'; drop table rows",
      "JsonGet(data,'veta') = 'H225' union select 1,2,3,4,5,6,7",
      "JsonGet(data,'veta') = 'x' -- the rest",
      "JsonGet(data,'veta') = 'x' /* c */",
      "JsonGet(data,'a''b') = 1",
      "JsonGet(data,'$.veta') = 1",
      "JsonGet(rows,'veta') = 1",
      "(select count(*) from rows) > 0",
      "lower(data) = 'x'",
      "sqlite_version() = 1",
      "tbl = 'ghshp'",
      "schema = 'ulvek'",
      "rowid = 1 or 1",
      "rowid = data",
      "rowid = 'unterminated",
      "rowid in ()",
      "JsonGet(data,'veta') = 'H225' collate binary",
      "rowid = 1)",
      "not",
  };
  for (const char* where : refused) {
    SCOPED_TRACE(where);
    const auto a = Ask(where);
    // A refused condition is an error of the function, not of HTTP: the status stays 200 and the
    // code stands in the body.
    EXPECT_EQ(a.Status, 200);
    EXPECT_EQ(a.Doc["status"], "Error") << a.Raw;
    EXPECT_EQ(a.Doc["code"], "ER400");
  }
  // another customer's rows are never reached through the condition
  peer->PutRow("ghshp", "OTHER", 2000001, {{"veta", "secret"}});
  // This condition is well formed and matches the row just written. The answer is empty because
  // the request's schema limits the rows whatever the condition says.
  EXPECT_TRUE(AnswerRows(Ask("JsonGet(data,'veta') = 'secret'", "ALL")).empty());
  // Twice the 51 English statements: nothing was dropped by the refused texts, and the row of the
  // other schema is not counted.
  EXPECT_EQ(peer->RowCount("ghshp", "ulvek"), 102);
}

TEST(PeerCondition, ValuesAreBoundNeverWritten) {
  struct Case {
    const char* Text;
    const char* Sql;
    size_t Params;
  };
  // The key of JsonGet is bound like a value, so one comparison with it takes two parameters.
  // Names are mapped to the database's own, rowid to id and lastmodifieddate to lmd, and a
  // trailing collate moves in front of the operator.
  const Case cases[] = {
      {"", "", 0},
      {"JsonGet(Data,'n') = 'x'", "json_extract(data,?) = ?", 2},
      {"rowid IN (1,'a''b',2.5) COLLATE NOCASE", "id collate nocase in (?,?,?)", 3},
      {"JsonGet(data,'n') = ''';drop table rows;--'", "json_extract(data,?) = ?", 2},
      {"indexint >= -3 and (lang = 'A' or not state <> 1)", "indexint >= ? and (lang = ? or not state <> ?)", 3},
      {"lastmodifieddate > 1796632200000", "lmd > ?", 1},
      {"JsonGet(data,'h') = true", "json_extract(data,?) = ?", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const TCondition cond = CompileCondition(c.Text);
    EXPECT_EQ(cond.Sql, c.Sql);
    EXPECT_EQ(cond.Params.size(), c.Params);
  }
  const TCondition quoted = CompileCondition("JsonGet(data,'n') = ''';drop table rows;--'");
  // The doubled quote is folded into one, so the parameter holds the text that was meant, with the
  // semicolons and dashes as plain characters.
  EXPECT_EQ(std::get<std::string>(quoted.Params[1]), "';drop table rows;--");
  EXPECT_EQ(std::get<std::string>(quoted.Params[0]), "$.n");
  // whatever the text, the statement gets only the compiler's own words: no
  // quote, digit or other character of the input reaches it
  std::mt19937 random(20261214);
  // Takes one of the given pieces. The generator has a fixed seed, so its numbers are the same in
  // every run.
  auto pick = [&](std::initializer_list<const char*> list) {
    return std::string(list.begin()[random() % list.size()]);
  };
  // Makes a random literal from none to five awkward pieces. The two-byte letter is added whole,
  // which keeps the text valid UTF-8 as dump requires.
  auto value = [&]() -> std::string {
    std::string raw;
    for (int k = int(random() % 6); k > 0; --k)
      raw += pick({"a", "'", "\"", "\\", ";", "--", " ", "%", ")", "é", "\x01"});
    switch (random() % 4) {
      case 0: {
        std::string q = "'";
        // A quote inside a single-quoted text has to be doubled, or the literal would end early
        // and the condition would be refused.
        for (char c : raw) q += c == '\'' ? std::string("''") : std::string(1, c);
        return q + "'";
      }
      // The JSON form is a double-quoted literal with backslash escapes, the second way to write a
      // text.
      case 1: return json(raw).dump();
      case 2: return pick({"0", "-12", "3.5e2", "9223372036854775807"});
      default: return pick({"true", "false", "null"});
    }
  };
  // A std::function and not a plain lambda, because it has to call itself by name.
  std::function<std::string(int)> condition = [&](int depth) -> std::string {
    const std::string operand = pick({"rowid", "ID", "lang", "data", "indexchar", "indexint", "lastmodifieddate",
                                      "state", "JsonGet(data,'n')", "JsonGet(Data,'key_1')", "null"});
    // Below depth 3 only the four simple forms are drawn, so the recursion ends. Above that, the
    // numbers 7 and 8 both give "or".
    switch (depth > 3 ? random() % 4 : random() % 9) {
      case 0:
        return operand + " " + pick({"=", "==", "<>", "!=", "<", "<=", ">", ">="}) + " " + value() +
               (random() % 3 ? "" : " collate nocase");
      case 1: return operand + pick({" like ", " not like "}) + value();
      case 2: return operand + pick({" in (", " not in ("}) + value() + "," + value() + ")";
      case 3: return operand + pick({" is null", " is not null"});
      case 4: return "(" + condition(depth + 1) + ")";
      case 5: return "not " + condition(depth + 1);
      case 6: return condition(depth + 1) + " and " + condition(depth + 1);
      default: return condition(depth + 1) + " or " + condition(depth + 1);
    }
  };
  // No digit, quote or capital letter is in the set, so a single character copied from a literal
  // or a column's original spelling can be noticed.
  const std::regex own(R"(^[a-z_(),?!=<> ]*$)");
  // and it is a statement the database takes, with one parameter per value
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  // Holds the column names the compiler writes, so that preparing a statement also checks the
  // names and not just the syntax.
  ASSERT_EQ(sqlite3_exec(db,
                         "create table rows(tbl text, schema text, id integer, lang text, data text, state integer, "
                         "lmd integer, indexchar text, indexint integer)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  int compiled = 0, refused = 0;
  for (int i = 0; i < 5000; ++i) {
    std::string text = condition(0);
    // About one text in three is damaged. The text is not empty at this point, so the remainder
    // below has a divisor above zero.
    if (random() % 3 == 0) {
      // a damaged text: cut short, or one character changed
      const size_t at = random() % text.size();
      if (random() % 2) text.resize(at);
      else text[at] = static_cast<char>(random() % 256);
    }
    try {
      const TCondition cond = CompileCondition(text);
      ++compiled;
      EXPECT_TRUE(std::regex_match(cond.Sql, own)) << text << " -> " << cond.Sql;
      // A damaged text may still be a valid condition, so it goes through the same checks: as many
      // placeholders as values.
      EXPECT_EQ(size_t(std::count(cond.Sql.begin(), cond.Sql.end(), '?')), cond.Params.size()) << text;
      if (cond.Sql.empty()) continue;  // a text cut to nothing: every row
      sqlite3_stmt* st = nullptr;
      const std::string sql = "select id from rows where " + cond.Sql;
      // Preparing compiles the statement without running it; the table is empty and no result is
      // needed.
      EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
      EXPECT_EQ(size_t(sqlite3_bind_parameter_count(st)), cond.Params.size()) << sql;
      sqlite3_finalize(st);
    } catch (const ECondition&) {
      // Only this exception counts as a refusal. Any other one leaves the loop and fails the test.
      ++refused;
    }
  }
  sqlite3_close(db);
  // Guards the loop itself: a compiler that refused everything, or one that accepted every damaged
  // text, would pass the checks inside it.
  EXPECT_GT(compiled, 3000);
  EXPECT_GT(refused, 500);
  // limits: length, depth
  EXPECT_THROW(CompileCondition(std::string(70000, ' ')), ECondition);
  // 40 nested brackets are beyond the depth limit; 10 are within it, as the last check shows.
  EXPECT_THROW(CompileCondition(std::string(40, '(') + "rowid = 1" + std::string(40, ')')), ECondition);
  EXPECT_NO_THROW(CompileCondition(std::string(10, '(') + "rowid = 1" + std::string(10, ')')));
}

// --- error answers and the status document ---------------------------------

TEST_F(PeerSyncTest, ErrorAnswersCarryTheirCodeInThirdPlace) {
  auto a = client->Post("/api/db/", TPeerClient::Envelope("nosuchfunction", json::object()));
  EXPECT_EQ(a.Status, 200);
  // Compares the raw text, because parsing would not show spacing, and the order of the members is
  // part of the shape.
  EXPECT_EQ(a.Raw, R"({"status":"Error","data":[{"message":"unknown function nosuchfunction"}],"code":"ER404"})");

  client->WithToken = false;
  a = client->Post("/api/db/", TPeerClient::Envelope("requestupdate", json::array()));
  EXPECT_EQ(a.Status, 401);
  EXPECT_EQ(a.Doc["code"], "ER401");
  // Has to be back before the next requests, which are meant to get past the token check.
  client->WithToken = true;

  // The 1 is the number of requests that fail. The request after it already gets its regular
  // answer, here 404.
  peer->SetFault(TFault::Status503, 1);
  a = client->Post("/api/db/", TPeerClient::Envelope("requestupdate", json::array()));
  EXPECT_EQ(a.Status, 503);
  EXPECT_EQ(a.Raw, R"({"status":"Error","data":[{"message":"busy"}],"code":"ER503"})");

  a = client->Post("/api/nowhere/", TPeerClient::Envelope("requestupdate", json::array()));
  // An unknown path is an HTTP error, unlike the unknown function above, which is answered with
  // 200.
  EXPECT_EQ(a.Status, 404);
  EXPECT_EQ(a.Doc["code"], "ER404");

  // Ok answers end with the server time, in Unix seconds
  a = client->Post("/api/db/", TPeerClient::Envelope("requestupdate", json::array()));
  ASSERT_TRUE(a.Doc.is_object());
  // The JSON type keeps the order of the text, so walking through the members tests their places:
  // status, data, time.
  auto it = a.Doc.begin();
  EXPECT_EQ(it.key(), "status");
  EXPECT_EQ((++it).key(), "data");
  EXPECT_EQ((++it).key(), "time");
  // The answer counts seconds while row stamps count milliseconds, hence the division; 5 seconds
  // are left for a slow run.
  EXPECT_NEAR(it->get<double>(), double(NowMs() / 1000), 5.0);
}

TEST_F(PeerSyncTest, DatabaseFailuresAre513) {
  QTemporaryDir dir;
  const std::string file = dir.filePath("peer.db").toStdString();
  TPeerOptions o;
  o.DatabaseFile = file;
  TPeerServer broken(o);
  // Written as a valid row first; the stored text is then spoiled behind the server's back.
  broken.PutRow("ghshp", "ulvek", 1, {{"veta", "H225"}}, "EN");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "update rows set data='{broken'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_GT(broken.Start(), 0);
  // A client of its own, since the one of the fixture talks to the other peer.
  TPeerClient c(broken.Port());
  // JsonGet makes the database parse the spoiled text, which is where the failure comes from. A
  // condition on rowid would not need to read it.
  const json ask = {{"t", "ghshp"}, {"s", "ulvek"}, {"where", "JsonGet(data,'veta') = 'x'"}};
  const auto a = c.Post("/api/db/", TPeerClient::Envelope("requestdata", ask, "EN"));
  EXPECT_EQ(a.Status, 513);
  EXPECT_EQ(a.Doc["status"], "Error");
  EXPECT_EQ(a.Doc["code"], "ER513");
}

TEST_F(PeerSyncTest, StatusAnswersTheFixedDocumentWithoutAToken) {
  const char* expected = R"({"status":200,"msg":"OK"})";
  for (const char* path : {"/api/status/", "/api/status"}) {
    const auto got = client->Get(path);
    EXPECT_EQ(got.Status, 200) << path;
    EXPECT_EQ(got.Raw, expected) << path;
  }
  client->WithToken = false;
  // An empty object without a function name is enough: the answer does not depend on the body.
  const auto posted = client->Post("/api/status/", json::object());
  EXPECT_EQ(posted.Status, 200);
  EXPECT_EQ(posted.Raw, expected);
  peer->SetFault(TFault::Status503, 1);
  // A fault set on the peer also reaches the status path.
  EXPECT_EQ(client->Get("/api/status/").Status, 503);
}

// --- mail --------------------------------------------------------------------

TEST_F(PeerSyncTest, MailsAreKeptAndCanBeReadBack) {
  json mail = {{"sender", "spravce@example.invalid"},
               {"recip", "podpora@example.invalid"},
               {"subj", "Chybové hlášení"},
               {"content", R"({"error":"Err 5","log":["a","b"]})"},
               {"confirmation", true},
               {"typ", 3}};
  auto a = client->Post("/api/mail/", TPeerClient::Envelope("mail", mail));
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Doc["status"], "Ok");
  // The same object is changed and sent again, so the checks below also show that the first mail
  // was kept as it was.
  mail["subj"] = "second";
  mail["confirmation"] = false;
  mail["typ"] = 0;
  EXPECT_EQ(client->Post("/api/mail/", TPeerClient::Envelope("mail", mail)).Status, 200);

  const auto mails = peer->Mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].Sender, "spravce@example.invalid");
  EXPECT_EQ(mails[0].Recipient, "podpora@example.invalid");
  EXPECT_EQ(mails[0].Subject, "Chybové hlášení");
  EXPECT_EQ(mails[0].Kind, 3);
  EXPECT_TRUE(mails[0].Confirmation);
  // The content is a text that happens to hold JSON; it comes back unchanged and can be parsed.
  EXPECT_EQ(json::parse(mails[0].Content)["log"][1], "b");
  EXPECT_EQ(mails[0].Lic, SampleCustomerId);
  EXPECT_EQ(mails[0].User, "spravce");
  EXPECT_NEAR(double(mails[0].Received), double(NowMs()), 60000.0);
  EXPECT_EQ(mails[1].Subject, "second");
  EXPECT_FALSE(mails[1].Confirmation);
  // Ids grow with the order of arrival, which is also the order of the list.
  EXPECT_LT(mails[0].Id, mails[1].Id);

  // the same through the peer's own request
  a = client->Post("/api/peermails/", TPeerClient::Envelope("mails", json::object()));
  ASSERT_EQ(a.Status, 200);
  ASSERT_EQ(a.Doc["data"].size(), 2u);
  EXPECT_EQ(a.Doc["data"][0]["subj"], "Chybové hlášení");
  EXPECT_EQ(a.Doc["data"][1]["typ"], 0);

  // not sent: no recipient (511); not a mail (400); neither is kept
  mail["recip"] = "  ";
  a = client->Post("/api/mail/", TPeerClient::Envelope("mail", mail));
  // A recipient of nothing but spaces counts as none.
  EXPECT_EQ(a.Status, 511);
  EXPECT_EQ(a.Doc["code"], "ER511");
  mail["recip"] = "x@example.invalid";
  // A text where true or false is expected makes the whole request invalid; it is not converted.
  mail["confirmation"] = "yes";
  EXPECT_EQ(client->Post("/api/mail/", TPeerClient::Envelope("mail", mail)).Status, 400);
  EXPECT_EQ(peer->Mails().size(), 2u);
}

// --- the customer's identifier as a number or a text --------------------------

std::string Pbkdf2(const std::string& password) {
  const std::string salt = CurrentSecrets()->PasswordHashSalt;
  unsigned char out[32];
  const auto* saltBytes = reinterpret_cast<const unsigned char*>(salt.data());
  // Derives 32 bytes with 20000 rounds of HMAC-SHA-256, returned as 64 hexadecimal digits. OpenSSL
  // reports success with 1.
  EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), saltBytes, int(salt.size()), 20000, EVP_sha256(),
                              sizeof out, out),
            1);
  return HexLower(out, sizeof out);
}

TEST_F(PeerSyncTest, TheLicOfATokenIsANumberOrAText) {
  peer->PutAccount(SampleCustomerId, "eva", "heslo-1", {{"id", 2000009}, {"data", {{"username", "eva"}}}});
  // Login claims are signed with a secret of their own, not with the transport secret that the
  // client uses for its bearer token.
  TJwtS3512 loginSigner(CurrentSecrets()->LoginSigningSecret, 20000,
                        TJwtClaims{jrcIssuer, jrcSubject, jrcAudience, jrcExpirationTime, jrcJwtID}, {}, 120 * 60);
  // One login with the identifier in all three places it travels: the signed claims, the bearer
  // token and the envelope. It goes into them as JSON, so a number stays a number.
  auto login = [&](const json& lic) {
    json claims = {{"lic", lic},
                   {"user", "eva"},
                   {"md5", HexUpper(Md5({ToWindows1250(QStringLiteral("heslo-1"))}))},
                   {"password", Pbkdf2("heslo-1")}};
    const std::string token =
        loginSigner.Compute(claims, "Ulvek", "login", " ").substr(TJwtS3512::HeaderBase64Dot().size());
    client->Lic = lic;
    return client->Post("/api/login/", TPeerClient::Envelope("login", {{"value", token}}, "CZ", lic));
  };
  for (const json& lic : {json(10001), json("10001")}) {
    SCOPED_TRACE(lic.dump());
    const auto a = login(lic);
    ASSERT_EQ(a.Status, 200);
    ASSERT_EQ(a.Doc["data"].size(), 1u) << a.Raw;
    EXPECT_EQ(a.Doc["data"][0]["id"], 2000009);
    // JSON compares a number and a text as different, so this also checks that the type was kept.
    EXPECT_EQ(peer->Requests().back().Lic, lic);  // as the bearer token carried it
  }
  // Near misses: another customer, the right value as a floating-point number, the number inside
  // an array, and a text with a leading zero. They are answered with an empty list, so the
  // identifier is compared strictly and not converted.
  for (const json& other : {json(10002), json(1.0001e4), json::array({10001}), json("010001")}) {
    SCOPED_TRACE(other.dump());
    EXPECT_EQ(login(other).Doc["data"], json::array());
  }
}

// --- the sample's news and chat ----------------------------------------------

TEST_F(PeerNewIdTest, SampleNewsAndChatCarryTheirDates) {
  struct Case {
    const char* Schema;
    const char* Table;
    size_t Count;
    const char* Text;  // a text of the newest row
  };
  const Case cases[] = {{"ulvek", "NEWS", 4, "Aktualizace harmonizovaných klasifikací"},
                        {SampleCustomerId, "Chat", 4, "Objednáno, dorazí v úterý."}};
  // 2026-09-01 .. now: dates of the last months, in milliseconds
  const int64_t from = 1788220800000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Table);
    const json list = json::array({c.Schema, c.Table, 0});
    const auto a = client->Post("/api/db/", TPeerClient::Envelope("requestupdate", list));
    const json rows = AnswerRows(a);
    ASSERT_EQ(rows.size(), c.Count) << a.Raw;
    // The table name comes back in the spelling of the request, capitals included.
    EXPECT_EQ(a.Doc["data"][0]["table"], c.Table);
    int64_t newest = 0;
    std::string newestText;
    for (const auto& r : rows) {
      const int64_t stamp = r["lastmodifieddate"].get<int64_t>();
      EXPECT_GE(stamp, from);
      // The sample must not hold dates later than the clock of the machine that runs the test.
      EXPECT_LE(stamp, NowMs());
      const json data = json::parse(r["data"].get<std::string>());
      if (stamp > newest) {
        newest = stamp;
        // In news "h" is a text and is taken as it is; in chat it is a number, the time, so the
        // text comes from "t".
        newestText = data.contains("h") && data["h"].is_string() ? data["h"].get<std::string>() : data.value("t", "");
      }
      if (std::string(c.Table) == "Chat") {
        EXPECT_GE(r["id"].get<int64_t>(), FirstCustomerRowId);
        // The message keeps its time in seconds and the row its stamp in milliseconds, hence the
        // factor 1000.
        EXPECT_EQ(data["h"].get<int64_t>() * 1000, stamp);  // the message's time is its stamp
      }
    }
    EXPECT_EQ(newestText, c.Text);
  }
  // news of 7 December 2026, 08:30 UTC
  EXPECT_EQ(peer->GetRow("news", "ulvek", 4)["lastmodifieddate"], 1796632200000);
  // later changes come after the sample's dates
  EXPECT_GT(peer->PutRow("news", "ulvek", 9, {{"h", "x"}}), 1796979900000);
}

}  // namespace
}  // namespace ulvek::peer::test
