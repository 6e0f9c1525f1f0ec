#include <gtest/gtest.h>

#include "data/State.h"

using namespace ulvek;

TEST(State, RightsTable) {
  struct Case {
    bool active;
    TUserRights user;
    TUserRights requested;
    bool granted;
    int refusal;  // error code reported when not quiet
  } cases[] = {
      {false, {urAdmin}, {urReport}, false, Err_no_login},
      {true, {urAdmin}, {urAdmin}, true, 0},
      {true, {urAdmUsers}, {urAdmin}, false, Err_user_rights},
      {true, {urAdmUsers}, {urAdmin, urReport}, true, 0},
      {true, {urAdmUsers}, {urFiles}, true, 0},
      {true, {urReport}, {uRedit, urReport}, true, 0},
      {true, {urReport}, {uRedit}, false, Err_user_rights},
      {true, {}, {urLogin}, false, Err_user_rights},
      {true, {urWebEdit}, {urWebEdit}, true, 0},
  };
  for (const auto& c : cases) {
    tState s;
    TUser u;
    u.Active = c.active;
    u.UserRights = c.user;
    s.SetActiveUser(u);
    int reported = 0;
    s.OnRightsRefused = [&](int code, QObject*) { reported = code; };
    EXPECT_EQ(s.HasRight(c.requested, true), c.granted);
    EXPECT_EQ(reported, 0) << "a quiet test reports nothing";
    EXPECT_EQ(s.HasRight(c.requested, false), c.granted);
    EXPECT_EQ(reported, c.refusal);
  }
}

TEST(State, ServerTimeExpiresAfterFiveMinutes) {
  tState s;
  int64_t now = 1000;
  s.TickCount = [&] { return now; };
  EXPECT_EQ(s.GetServerTime(), 0);
  s.SetServerTime(1700000000);
  EXPECT_EQ(s.GetServerTime(), 1700000000);
  now += 299999;
  EXPECT_EQ(s.GetServerTime(), 1700000000);
  now += 2;  // 5 minutes and a bit
  EXPECT_EQ(s.GetServerTime(), 0);
}

TEST(State, ActiveCompanyAndSettings) {
  tState s;
  s.ReloadLogo = false;
  s.ReloadWatermark = false;
  s.SetActiveCompany(0);  // the current id
  EXPECT_FALSE(s.ReloadLogo);
  s.SetActiveCompany(5);
  EXPECT_TRUE(s.ReloadLogo);
  EXPECT_TRUE(s.ReloadWatermark);
  EXPECT_EQ(s.GetAccString(), "");
  s.SetAccString("abc");
  EXPECT_EQ(s.GetAccString(), "abc");
  s.SetSettings(nullptr);
  EXPECT_EQ(s.GetAccString(), "");
  for (auto id : s.SlotFileIds) EXPECT_EQ(id, -1);
}
