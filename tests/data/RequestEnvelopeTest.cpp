/*
 * Checks the JSON text of the requests a client builds from its state and its open tables.
 * FormatRequest writes the envelope with the placeholder [%] in its data array, and SetRequestData
 * later puts the content there. The table requests come out with their list already filled in.
 * That list depends on which tables are marked for syncing and on the dates they hold, so those
 * tests call OpenSyncTables first.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "tests/support/SeamFakes.h"

using namespace ulvek;
using ulvek::test::StoreFixture;

class RequestEnvelope : public StoreFixture {
 protected:
  // The base fixture has to run first, as state is used right after it. The values set here
  // reappear in the expected envelopes.
  void SetUp() override {
    StoreFixture::SetUp();
    TUser user;
    user.Active = true;
    user.UserName = "jan";
    state->SetActiveUser(user);
    state->FileVersion = "2.0.63";
    state->OSText = "Debian 12";
  }
  // Synchronised tables of the three schema kinds, and a work table that never is.
  void OpenSyncTables() {
    for (LoadData t : {ldEccs, ldAdr, ldCompany, ldTemp}) Open(t);
    all->MarkForUpdate();
    // A table can hold one date per schema: index 0 is listed under ulvek, index 1 under CUST1.
    // Different values show a mix-up of the two.
    all->GetObject(ldEccs)->SetLastModifiedDate(0, "1500");
    all->GetObject(ldEccs)->SetLastModifiedDate(1, "20");
  }
};

TEST_F(RequestEnvelope, EnvelopeText) {
  EXPECT_EQ(all->FormatRequest("requestupdate"),
            R"({"function":"requestupdate","user":"jan","ur":0,"lic":"CUST1","lang":"CZ","ver":"2.0.63",)"
            R"("os":"Debian 12 DeI","log":0,"data":[%]})");
  TUser user = state->GetActiveUser();
  // The set of rights is written as one number: none gives 0, these two give 6.
  user.UserRights = TUserRights{uRedit, urReport};
  // The quote must come out escaped, while the percent sign stays as it is although the
  // placeholder contains one too.
  user.UserName = "o\"k 100%";
  state->SetActiveUser(user);
  EXPECT_EQ(all->FormatRequest("history", "EN", 3),
            R"({"function":"history","user":"o\"k 100%","ur":6,"lic":"CUST1","lang":"EN","ver":"2.0.63",)"
            R"("os":"Debian 12 DeI","log":3,"data":[%]})");
}

TEST_F(RequestEnvelope, ModeTagFollowsTheScreen) {
  // Screen -1 gives the same tag as the tests that install no screen source.
  const std::pair<int, const char*> cases[] = {{0, " DeM"}, {1, " DeS"}, {2, " DeD"}, {3, " HTML"}, {-1, " DeI"}};
  test::TFaked<test::TFakeScreenSource> source;
  for (auto [screen, tag] : cases) {
    source->Screen = screen;
    std::string body = all->FormatRequest("requestdata");
    EXPECT_NE(body.find(std::string("\"os\":\"Debian 12") + tag + "\""), std::string::npos) << body;
  }
}

TEST_F(RequestEnvelope, RequestDataReplacesOnlyThePlaceholder) {
  TUser user = state->GetActiveUser();
  // The user name comes before the data array, so replacing the first [%] in the text would damage
  // the name.
  user.UserName = "[%]}";
  state->SetActiveUser(user);
  std::string body = TAllData::SetRequestData(all->FormatRequest("updatedata"), R"({"id":1})");
  EXPECT_EQ(body, R"({"function":"updatedata","user":"[%]}","ur":0,"lic":"CUST1","lang":"CZ","ver":"2.0.63",)"
                  R"("os":"Debian 12 DeI","log":0,"data":[{"id":1}]})");
  EXPECT_EQ(TAllData::SetRequestData("not an envelope", "x"), "not an envelope");
}

TEST_F(RequestEnvelope, UpdateRequestCarriesTheTableList) {
  OpenSyncTables();
  EXPECT_EQ(all->FormatTableRequest("EN", 1),
            R"({"function":"requestupdate","user":"jan","ur":0,"lic":"CUST1","lang":"EN","ver":"2.0.63",)"
            R"("os":"Debian 12 DeI","log":1,"data":[["ulvek","eccs",1500,"ulvek","adr",0,)"
            R"("CUST1","eccs",20,"CUST1","company",0]]})");
  // An empty name list means every marked table. With true as the second argument only the bare
  // list is returned, without an envelope.
  EXPECT_EQ(all->FormatUpdateRequest({}, false),
            R"({"function":"requestupdate","user":"jan","ur":0,"lic":"CUST1","lang":"CZ","ver":"2.0.63",)"
            R"("os":"Debian 12 DeI","log":1,"data":[["ulvek","eccs",1500,"ulvek","adr",0,)"
            R"("CUST1","eccs",20,"CUST1","company",0]]})");
  EXPECT_EQ(all->FormatUpdateRequest({"ADR", "eccs"}, true),
            R"(["ulvek","eccs",1500,"ulvek","adr",0,"CUST1","eccs",20])");
  // The last argument narrows the named tables further, so adr drops out.
  EXPECT_EQ(all->FormatUpdateRequest({"adr", "eccs"}, true, "", {"eccs"}),
            R"(["ulvek","eccs",1500,"CUST1","eccs",20])");
  EXPECT_EQ(all->FormatUpdateRequest({"temp"}, true), "[]");
}

TEST_F(RequestEnvelope, TableDetailListsCountsOfOneSchema) {
  OpenSyncTables();
  TBasicData* eccs = all->GetObject(ldEccs);
  Insert(eccs, 1, {{"n", "a"}});
  Insert(eccs, 2, {{"n", "b"}});
  // This row belongs to the customer's schema, so the ulvek count below is 2 and not 3. The empty
  // adr is not listed at all.
  Insert(eccs, FirstLocalID + 1, {{"n", "c"}});
  EXPECT_EQ(all->FormatTableRequest("CZ", 0, "ulvek", "requesttabledetail"),
            R"({"function":"requesttabledetail","user":"jan","ur":0,"lic":"CUST1","lang":"CZ","ver":"2.0.63",)"
            R"("os":"Debian 12 DeI","log":0,"data":[["eccs",2]]})");
  // without a schema filter the detail request lists schemas and dates
  std::string all3 = all->FormatTableRequest("CZ", 0, "", "requesttabledetail");
  EXPECT_NE(all3.find(R"("data":[["ulvek","eccs",1500,)"), std::string::npos) << all3;
  // nothing marked: an empty list
  for (LoadData t : {ldEccs, ldAdr, ldCompany}) all->GetObject(t)->SetFlag(rfSyncMarked, false);
  std::string empty = all->FormatTableRequest("CZ", 0);
  // The compared ending is exactly 12 characters long.
  EXPECT_EQ(empty.substr(empty.size() - 12), R"("data":[[]]})");
}
