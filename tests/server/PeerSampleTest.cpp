// The stand-in server's sample data set: every fixture file is well formed and
// loads, and the rows the program relies on at a first start are there.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "tests/peer/PeerSampleFiles.h"
#include "tests/peer/PeerServer.h"

using namespace ulvek::peer;
using json = nlohmann::ordered_json;

TEST(PeerSample, EveryFixtureFileIsATableOfUniqueRows) {
  ASSERT_FALSE(SampleFiles().empty());
  for (const TSampleFile& file : SampleFiles()) {
    SCOPED_TRACE(file.Name);
    const std::string name = file.Name;
    if (name.rfind("legislativa/", 0) == 0) {  // documents and web pages of the legislation register
      EXPECT_FALSE(std::string(file.Text).empty());
      continue;
    }
    ASSERT_EQ(name.substr(name.size() - 5), ".json");
    const json doc = json::parse(file.Text, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    if (!doc.contains("table")) continue;  // fixtures of another kind (accounts)
    ASSERT_TRUE(doc["table"].is_string());
    ASSERT_TRUE(doc["schema"].is_string());
    ASSERT_TRUE(doc["rows"].is_array());
    std::set<std::pair<int64_t, std::string>> keys;
    for (const json& r : doc["rows"]) {
      ASSERT_TRUE(r["id"].is_number_integer());
      ASSERT_TRUE(r["data"].is_object());
      EXPECT_TRUE(keys.insert({r["id"].get<int64_t>(), r.value("lang", std::string("A"))}).second)
          << "duplicate id " << r["id"];
    }
  }
}

TEST(PeerSample, LoadsStatementsInBothLanguagesAndTheCustomerData) {
  TPeerServer peer;
  peer.FillSample();
  EXPECT_GT(peer.RowCount("ghshp", "ulvek"), 40);
  EXPECT_EQ(peer.RowCount("eccs", "ulvek"), 12);  // six substances, Czech and English
  // two administrators, a storekeeper and an inspector of the first company, the
  // director of both companies, the technician and the user administrator of the second
  EXPECT_EQ(peer.RowCount("users", SampleCustomerId), 7);
  EXPECT_EQ(peer.RowCount("sklad_brno", SampleCustomerId), 8);
  // Czech text survives the round trip byte for byte
  bool found = false;
  for (int64_t id = 1; id < 40 && !found; ++id) {
    const json row = peer.GetRow("ghshp", "ulvek", id);
    if (row.is_null()) continue;
    const json data = json::parse(row["data"].get<std::string>());
    if (data["veta"] == "H314" && row["lang"] == "CZ") {
      EXPECT_EQ(data["t"], "Způsobuje těžké poleptání kůže a poškození očí.");
      found = true;
    }
  }
  EXPECT_TRUE(found);
  // the register file names its item table
  const json file = peer.GetRow("files", SampleCustomerId, 2000001);
  ASSERT_FALSE(file.is_null());
  EXPECT_EQ(json::parse(file["data"].get<std::string>())["filename"], "sklad_brno");
}
