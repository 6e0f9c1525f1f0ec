// Filling a local table from one central-server request: translations of
// another language arrive through the registry's hook, and a failed request
// leaves the table empty and unclaimed.

#include <gtest/gtest.h>

#include "data/QueryResult.h"
#include "server/ServerRequests.h"
#include "server/TableRequests.h"
#include "server/ThreadPool.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

class TableRequestsTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    SetServerServices({all.get(), &pool, nullptr, nullptr});
    ConnectTableRequests(*all);
    Open(ldTranslator);
    Open(ldExtTranslator);
    state->SetLanguage("CZ");
    peer->PutRow("translator", "ulvek", 1, {{"n", "yes"}, {"t", "Ano"}}, "CZ", "yes");
    peer->PutRow("translator", "ulvek", 1, {{"n", "yes"}, {"t", "Yes"}}, "EN", "yes");
    peer->PutRow("translator", "ulvek", 2, {{"n", "no"}, {"t", "Nein"}}, "DE", "no");
  }
  void TearDown() override {
    SetServerServices({});
    PeerFixture::TearDown();
  }
  TThreadPool pool;
};

TEST_F(TableRequestsTest, AnotherLanguageIsFetchedIntoItsTableOnly) {
  auto rows = all->GetTranslations({"yes"}, 0, "EN");
  ASSERT_NE(rows, nullptr);
  ASSERT_TRUE(rows->HasRows());
  EXPECT_EQ(rows->GetU(1, "t"), "Yes");
  TBasicData* ext = all->GetObject(ldExtTranslator);
  EXPECT_EQ(ext->LoadedLanguage, "EN");
  EXPECT_EQ(LocalCount(ext), 1);  // the Czech and German rows stayed on the server
  EXPECT_EQ(pool.Count(), 0);     // the one-shot thread is gone
}

TEST_F(TableRequestsTest, AFailedRequestEmptiesTheTableAndClaimsNoLanguage) {
  ASSERT_NE(all->GetTranslations({"yes"}, 0, "EN"), nullptr);
  peer->SetFault(peer::TFault::Status503, -1);
  auto rows = all->GetTranslations({"yes"}, 0, "DE");
  EXPECT_TRUE(rows == nullptr || !rows->HasRows());
  TBasicData* ext = all->GetObject(ldExtTranslator);
  EXPECT_TRUE(ext->LoadedLanguage.empty());
  EXPECT_EQ(LocalCount(ext), 0);
}

TEST_F(TableRequestsTest, SynchronisationAnswersOnlyTheRequestLanguage) {
  TBasicData* tr = all->GetObject(ldTranslator);
  ASSERT_TRUE(RequestIntoTable(*all, ldTranslator, "requestupdate", json::array({"ulvek", "translator", 0}), "CZ"));
  EXPECT_EQ(LocalCount(tr), 1);
  EXPECT_NE(LocalData(tr, 1).find("Ano"), std::string::npos);
}

}  // namespace
}  // namespace ulvek::test
