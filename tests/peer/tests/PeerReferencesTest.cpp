// The stand-in server's reference search ("findinfiles") over the sample's
// register files, its failures and hang on demand, and deletes: a record goes
// in every language, a legislation row is deleted through a job.

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "data/store/TableRegistry.h"
#include "tests/peer/tests/PeerClient.h"

namespace ulvek::peer::test {
namespace {

class PeerReferencesTest : public PeerTest {
 protected:
  void SetUp() override {
    PeerTest::SetUp();
    if (HasFatalFailure()) return;
    peer->FillSample();
  }
  TPeerAnswer Find(const std::string& column, const std::string& id, int64_t limit = 1000) {
    const json body = {{"column", column}, {"id", id}, {"lic", SampleCustomerId}, {"limit", limit}};
    return client->Post("/api/script/", TPeerClient::Envelope("findinfiles", body));
  }
  // The answer's result: {"Count", "Data"} with "Data" read as its nested document.
  static json Result(const TPeerAnswer& a) {
    if (!a.Doc.is_object() || !a.Doc.contains("data") || !a.Doc["data"].is_object()) return json();
    const json result = json::parse(a.Doc["data"].value("result", std::string()), nullptr, false);
    if (!result.is_object()) return json();
    json r = result;
    r["Data"] = json::parse(result.value("Data", std::string()), nullptr, false);
    return r;
  }
  static std::vector<std::string> Products(const json& result) {
    std::vector<std::string> names;
    for (const json& row : result["Data"])
      names.push_back(row["name"].get<std::string>() + "/" + row["prod_id"].dump());
    return names;
  }
  TPeerAnswer Delete(const std::string& table, const std::string& schema, int64_t id, const std::string& path,
                     bool pending) {
    json envelope = TPeerClient::Envelope("updatedata", {{"t", table}, {"s", schema}, {"id", id}, {"state", 0}});
    if (pending) envelope["functiontyp"] = "pending";
    return client->Post(path, envelope);
  }
  int LiveRows(const std::string& table, const std::string& schema, int64_t id) {
    int live = 0;
    for (const json& row : peer->Rows(table, schema))
      if (row.value("id", int64_t(0)) == id && row.value("state", int64_t(0)) != 0) ++live;
    return live;
  }
};

TEST_F(PeerReferencesTest, TheSearchFindsTheRegisterItemsThatReferToARow) {
  struct TCase {
    const char* Column;
    const char* Id;
    int64_t Count;
    std::vector<std::string> Products;
  } cases[] = {
      // the own pigment in two paints of Sklad Praha
      {"items", "3887001", 2, {"Sklad Praha/3887010", "Sklad Praha/3887011"}},
      {"items", "3887002", 0, {}},  // the free thinner
      // the own producer by the paint's producer, not by its number
      {"prod_id", "3887030", 1, {"Sklad Praha/3887010"}},
      {"prod_id", "3887031", 0, {}},
      {"prod_id", "1", 0, {}},
      // the sample's safety data sheet in two items of Sklad Brno
      {"bl", "2000001", 2, {"Sklad Brno/1", "Sklad Brno/5"}},
      {"name", "3887001", 0, {}},  // a column nobody searches
      {"items", "x1", 0, {}},      // an id that is no number
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Column) + " " + c.Id);
    const TPeerAnswer a = Find(c.Column, c.Id);
    ASSERT_EQ(a.Status, 200) << a.Raw;
    const json r = Result(a);
    ASSERT_TRUE(r.is_object()) << a.Raw;
    EXPECT_EQ(r["Count"], c.Count);
    EXPECT_EQ(Products(r), c.Products);
    for (const json& row : r["Data"]) EXPECT_EQ(row["n"], "Vzorová chemie s.r.o.");
  }
  // the limit shortens the rows, not the count
  const json limited = Result(Find("items", "3887001", 1));
  EXPECT_EQ(limited["Count"], 2);
  EXPECT_EQ(limited["Data"].size(), 1u);
}

TEST_F(PeerReferencesTest, TheSearchFailsOnceTwiceOrHangsOnDemand) {
  peer->SetFunctionFault("findinfiles", 500, 2);
  EXPECT_EQ(Find("items", "3887001").Status, 500);
  EXPECT_EQ(Find("items", "3887001").Status, 500);
  EXPECT_EQ(Find("items", "3887001").Status, 200);
  // a hang answers late, then the searches answer at once again
  peer->SetFunctionHang("findinfiles", 700, 1);
  const auto start = std::chrono::steady_clock::now();
  const TPeerAnswer late = Find("items", "3887001");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(650));
  EXPECT_EQ(Result(late)["Count"], 2);
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(Find("items", "3887001").Status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(650));
  // other requests never wait for a search's hang
  peer->SetFunctionHang("findinfiles", 5000, -1);
  const auto other = std::chrono::steady_clock::now();
  EXPECT_EQ(client->Post("/api/db/", TPeerClient::Envelope("test", json::object())).Status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - other, std::chrono::milliseconds(2000));
  peer->SetFunctionHang("findinfiles", 0);
}

TEST_F(PeerReferencesTest, ADeleteWithoutALanguageRemovesTheRecordInEveryLanguage) {
  ASSERT_EQ(LiveRows("eccs", SampleCustomerId, 3887002), 2);
  const TPeerAnswer a = Delete("eccs", SampleCustomerId, 3887002, "/api/db/", false);
  ASSERT_EQ(a.Status, 200) << a.Raw;
  const json rows = AnswerRows(a);
  ASSERT_EQ(rows.size(), 2u) << a.Raw;
  for (const json& row : rows) EXPECT_EQ(row["state"], 0);
  EXPECT_EQ(LiveRows("eccs", SampleCustomerId, 3887002), 0);
  EXPECT_EQ(LiveRows("eccs", SampleCustomerId, 3887001), 2) << "another record went too";
}

TEST_F(PeerReferencesTest, ALegislationDeleteAnswersThroughAJobOrWith503) {
  const TPeerAnswer started = Delete("legislativa", ReferenceSchema, 40002, "/api/dboid/", true);
  ASSERT_EQ(started.Status, 200) << started.Raw;
  ASSERT_EQ(started.Doc.value("status", ""), "Pending") << started.Raw;
  const std::string oid = started.Doc["data"].value("oid", "");
  ASSERT_FALSE(oid.empty());
  TPeerAnswer polled;
  for (int i = 0; i < 5; ++i) {
    polled = client->Post("/api/oid/", TPeerClient::Envelope("oid", {{"oid", oid}}));
    if (polled.Doc.value("status", "") != "Pending") break;
  }
  EXPECT_EQ(polled.Doc.value("status", ""), "Ok") << polled.Raw;
  EXPECT_EQ(LiveRows("legislativa", ReferenceSchema, 40002), 0);
  // on demand the central server is too busy: 503, and nothing deleted
  peer->SetFunctionFault("updatedata", 503, 1);
  EXPECT_EQ(Delete("legislativa", ReferenceSchema, 40003, "/api/dboid/", true).Status, 503);
  EXPECT_GT(LiveRows("legislativa", ReferenceSchema, 40003), 0);
}

// A reference table without languages holds one row per id in the client's
// cache: two languages under one id would leave only the last in the package.
TEST_F(PeerReferencesTest, ReferenceTablesWithoutLanguagesHoldOneRowPerId) {
  int tables = 0;
  for (const auto& e : TableRegistry()) {
    if (!e.RecordClass || !(e.Flags & rfReference) || (e.Flags & rfLanguage)) continue;
    std::map<int64_t, std::string> seen;
    for (const json& row : peer->Rows(e.RecordClass->TableName, ReferenceSchema)) {
      if (row.value("state", int64_t(1)) == 0) continue;
      const int64_t id = row.value("id", int64_t(0));
      const std::string lang = row.value("lang", std::string());
      const auto [at, fresh] = seen.emplace(id, lang);
      EXPECT_TRUE(fresh) << e.RecordClass->TableName << " " << id << ": " << at->second << " and " << lang;
    }
    if (!seen.empty()) ++tables;
  }
  EXPECT_GT(tables, 0) << "no reference table without languages in the sample";
}

}  // namespace
}  // namespace ulvek::peer::test
