// Filling a local table from one central-server request: translations of
// another language arrive through the registry's hook, and a failed request
// leaves the table empty and unclaimed.

#include <gtest/gtest.h>

#include <algorithm>

#include "data/store/QueryResult.h"
#include "server/ServerRequests.h"
#include "server/TableRequests.h"
#include "server/ThreadPool.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Fills local tables from a server peer and checks which rows arrive, which are held back and what
// a failure leaves behind. The fixture registers its own thread pool as a service, connects the
// store's request hook and sets Czech as the data language; the peer holds rows in several
// languages. A call on the store or a table then goes through the hook to the peer, and its answer
// is read back from the result or from the local table. Tests also check that no request thread
// stays in the pool.
class TableRequestsTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    SetServerServices({all.get(), &pool, nullptr, nullptr});
    // Without this hook the store would have no way to the server, and GetTranslations could not
    // fetch another language.
    ConnectTableRequests(*all);
    Open(ldTranslator);
    Open(ldExtTranslator);
    state->SetLanguage("CZ");
    // The Czech and English rows share id 1, so only the language tells them apart.
    peer->PutRow("translator", "ulvek", 1, {{"n", "yes"}, {"t", "Ano"}}, "CZ", "yes");
    peer->PutRow("translator", "ulvek", 1, {{"n", "yes"}, {"t", "Yes"}}, "EN", "yes");
    peer->PutRow("translator", "ulvek", 2, {{"n", "no"}, {"t", "Nein"}}, "DE", "no");
  }
  void TearDown() override {
    // The services point to this fixture's pool, which is destroyed after TearDown, so they are
    // reset first.
    SetServerServices({});
    PeerFixture::TearDown();
  }
  TThreadPool pool;
};

TEST_F(TableRequestsTest, AnotherLanguageIsFetchedIntoItsTableOnly) {
  auto rows = all->GetTranslations({"yes"}, 0, "EN");
  ASSERT_NE(rows, nullptr);
  ASSERT_TRUE(rows->HasRows());
  // Result rows count from 1.
  EXPECT_EQ(rows->GetU(1, "t"), "Yes");
  TBasicData* ext = all->GetObject(ldExtTranslator);
  EXPECT_EQ(ext->LoadedLanguage, "EN");
  EXPECT_EQ(LocalCount(ext), 1);  // the Czech and German rows stayed on the server
  EXPECT_EQ(pool.Count(), 0);     // the one-shot thread is gone
}

TEST_F(TableRequestsTest, AFailedRequestEmptiesTheTableAndClaimsNoLanguage) {
  // A successful English fetch comes first, so the failure below has rows and a language claim to
  // remove.
  ASSERT_NE(all->GetTranslations({"yes"}, 0, "EN"), nullptr);
  peer->SetFault(peer::TFault::Status503, -1);
  auto rows = all->GetTranslations({"yes"}, 0, "DE");
  // Either no result or an empty one is accepted; what matters is the state of the table checked
  // next.
  EXPECT_TRUE(rows == nullptr || !rows->HasRows());
  TBasicData* ext = all->GetObject(ldExtTranslator);
  EXPECT_TRUE(ext->LoadedLanguage.empty());
  EXPECT_EQ(LocalCount(ext), 0);
}

TEST_F(TableRequestsTest, SynchronisationAnswersOnlyTheRequestLanguage) {
  TBasicData* tr = all->GetObject(ldTranslator);
  ASSERT_TRUE(RequestIntoTable(*all, ldTranslator, "requestupdate", json::array({"ulvek", "translator", 0}), "CZ"));
  EXPECT_EQ(LocalCount(tr), 1);
  // The count alone would not tell the Czech row from the English one with the same id; the text
  // does.
  EXPECT_NE(LocalData(tr, 1).find("Ano"), std::string::npos);
}

TEST_F(TableRequestsTest, RowsOfAnotherLanguageAreSelectedByTheServer) {
  TBasicData* ghshp = Open(ldGHSHP);
  Open(ldLngTemp);
  peer->PutRow("ghshp", "ulvek", 1, {{"veta", "H225"}, {"t", "Vysoce hořlavá kapalina a páry."}}, "CZ", "H225");
  peer->PutRow("ghshp", "ulvek", 1, {{"veta", "H225"}, {"t", "Highly flammable liquid and vapour."}}, "EN", "H225");
  peer->PutRow("ghshp", "ulvek", 2, {{"veta", "H319"}, {"t", "Causes serious eye irritation."}}, "EN", "H319");
  // The apostrophe would end a quoted value too early if it were not escaped on its way into the
  // condition.
  peer->PutRow("ghshp", "ulvek", 3, {{"veta", "it's"}, {"t", "An apostrophe"}}, "EN");
  peer->PutRow("ghshp", "ulvek", 4, {{"veta", "H336"}, {"t", "Gone"}}, "EN");
  // Deleted on the server, yet H336 stays in the list asked for below, so the first case shows
  // that deleted rows are left out.
  peer->DeleteRow("ghshp", "ulvek", 4, "EN");
  struct Case {
    TTexts Fields;
    uint16_t Flags;
    TTexts Values;
    RawUTF8 Language;
    std::vector<std::string> Texts;
  };
  // For qfIn the whole bracketed list is one value. With "ALL", id 1 gives both its Czech and its
  // English text. The last case finds nothing, because H225 has no German row and no other
  // language stands in for it.
  const Case cases[] = {
      {{"veta"},
       qfIn,
       {"('H225','H319','H336')"},
       "EN",
       {"Causes serious eye irritation.", "Highly flammable liquid and vapour."}},
      {{"veta"}, 0, {"it's"}, "EN", {"An apostrophe"}},
      {{"veta"}, qfLike, {"H2"}, "EN", {"Highly flammable liquid and vapour."}},
      {{"veta"}, qfNoCase, {"h319"}, "EN", {"Causes serious eye irritation."}},
      {{"veta", "veta"},
       qfOr,
       {"H225", "H319"},
       "EN",
       {"Causes serious eye irritation.", "Highly flammable liquid and vapour."}},
      {{"id"}, 0, {"1"}, "ALL", {"Highly flammable liquid and vapour.", "Vysoce hořlavá kapalina a páry."}},
      {{"veta"}, 0, {"H225"}, "DE", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Values[0] + " " + c.Language);
    // Reset in each round, so the count below covers this selection only.
    peer->ClearRequests();
    auto rows = ghshp->SelectInLanguage(c.Fields, false, "", "", c.Language, "", c.Flags, {"t"}, c.Values);
    ASSERT_NE(rows, nullptr);
    // An empty result is no failure: the German case has no rows, yet Failed stays false.
    EXPECT_FALSE(rows->Failed);
    std::vector<std::string> texts;
    for (int i = 1; i <= rows->RowCount(); ++i) texts.push_back(std::string(rows->GetU(i, "t")));
    // Row order is not part of the check, so the texts are sorted; the expected lists must
    // therefore be written in sorted order.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, c.Texts);
    // One selection costs exactly one request, even with several values or fields.
    ASSERT_EQ(peer->RequestCount(), 1);
    EXPECT_EQ(peer->Requests()[0].Function, "requestdata");
    EXPECT_EQ(peer->Requests()[0].Status, 200);
  }
  EXPECT_EQ(LocalCount(all->GetObject(ldLngTemp)), 0);  // the scratch table is emptied
  EXPECT_EQ(LocalCount(ghshp), 0);                      // the table of the data language is not touched
  EXPECT_EQ(pool.Count(), 0);
}

}  // namespace
}  // namespace ulvek::test
