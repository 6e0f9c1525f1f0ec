// The stand-in server's saves under test control: a request function made to
// fail with a status, and customers whose writes are limited to their own
// rows of the tables they may edit; and the translation job's two answer forms.

#include <gtest/gtest.h>

#include "tests/peer/tests/PeerClient.h"

namespace ulvek::peer::test {
namespace {

class PeerSaveRulesTest : public PeerTest {
 protected:
  TPeerAnswer Save(const std::string& table, const std::string& schema, int64_t id, const std::string& lic = "10001") {
    json row = {{"t", table},  {"s", schema},     {"id", id},     {"state", 1}, {"data", json::array({{{"n", "x"}}})},
                {"lang", "A"}, {"indexchar", ""}, {"indexint", 0}};
    return client->Post("/api/db/", TPeerClient::Envelope("updatedata", row, "CZ", lic));
  }
};

TEST_F(PeerSaveRulesTest, AFunctionFaultAnswersItsStatusForTheCountAsked) {
  for (int status : {513, 514, 515}) {
    SCOPED_TRACE(status);
    peer->SetFunctionFault("updatedata", status, 1);
    const auto failed = Save("producer", "10001", 2000100);
    EXPECT_EQ(failed.Status, status);
    EXPECT_EQ(failed.Doc.value("status", ""), "Error");
    EXPECT_EQ(failed.Doc.value("code", ""), "ER" + std::to_string(status));
    // the next one goes through, and the failed one stored nothing
    const auto ok = Save("producer", "10001", 2000100);
    EXPECT_EQ(ok.Status, 200);
    EXPECT_EQ(AnswerRows(ok).size(), 1u);
  }
  // a fault of another function leaves saves alone; status 0 ends a fault
  peer->SetFunctionFault("translate", 500, -1);
  EXPECT_EQ(Save("producer", "10001", 2000101).Status, 200);
  peer->SetFunctionFault("updatedata", 515, -1);
  EXPECT_EQ(Save("producer", "10001", 2000101).Status, 515);
  EXPECT_EQ(Save("producer", "10001", 2000101).Status, 515);
  peer->SetFunctionFault("updatedata", 0);
  EXPECT_EQ(Save("producer", "10001", 2000101).Status, 200);
}

TEST_F(PeerSaveRulesTest, ARestrictedCustomerWritesOnlyItsOwnRowsOfItsTables) {
  // without a rule everything may be saved (the reference rows too)
  EXPECT_EQ(Save("producer", "ulvek", 7).Status, 200);
  peer->RestrictWrites("10001", {"Producer", "distributor"});
  struct TCase {
    const char* Table;
    const char* Schema;
    int64_t Id;
    const char* Lic;
    int Status;
  } cases[] = {
      {"producer", "10001", 0, "10001", 200},        // a new own row
      {"producer", "10001", 2000200, "10001", 200},  // an own row
      {"producer", "ulvek", 0, "10001", 403},        // a reference row
      {"producer", "10001", 1999999, "10001", 403},  // an id of the reference range
      {"eccs", "10001", 0, "10001", 403},            // a table it may not edit
      {"svhc", "ulvek", 8, "20002", 200},            // another customer has no rule
      {"eccs", "ulvek", 8, "20002", 403},            // but the catalogue's reference entries are refused to all
      {"eccsinfo", "ulvek", 3, "20002", 403},
      {"eccs", "ulvek", 0, "20002", 200},            // a new entry is the customer's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Table) + " " + c.Schema + " " + std::to_string(c.Id));
    const auto a = Save(c.Table, c.Schema, c.Id, c.Lic);
    EXPECT_EQ(a.Status, c.Status);
    if (c.Status == 403) {
      EXPECT_EQ(a.Doc.value("code", ""), "ER403");
    }
  }
  EXPECT_EQ(peer->RowCount("eccs", "10001"), 0);
}

TEST_F(PeerSaveRulesTest, TranslationAnswersATextForOneTargetAndAListForMore) {
  auto translate = [&](const json& target) {
    json body = {{"word", "voda"}, {"src", "CZ"}, {"target", target}};
    json env = TPeerClient::Envelope("translate", body);
    const auto a = client->Post("/api/script/", env);
    EXPECT_EQ(a.Status, 200);
    return a.Doc["data"]["result"];
  };
  EXPECT_EQ(translate("EN"), "[EN] voda");
  EXPECT_EQ(translate(json::array({"DE"})), "[DE] voda");
  const json list = json::parse(translate(json::array({"EN", "DE"})).get<std::string>());
  EXPECT_EQ(list, json::parse(R"([{"text":"[EN] voda","lng":"EN"},{"text":"[DE] voda","lng":"DE"}])"));
}

}  // namespace
}  // namespace ulvek::peer::test
