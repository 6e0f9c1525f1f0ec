/*
 * Checks rules that tState keeps by itself: who holds a right, how long a server time stays usable
 * and when logo and watermark need a reload. Every test builds its own state, and TickCount is
 * replaced so that minutes pass without waiting.
 */
#include <gtest/gtest.h>

#include "data/settings/State.h"

using namespace ulvek;

TEST(State, RightsTable) {
  // One shared right is enough, and an inactive user is refused even as urAdmin. urAdmUsers also
  // covers the other rights asked for here, but not urAdmin alone.
  struct Case {
    bool active;
    TUserRights user;
    TUserRights requested;
    bool granted;
  } cases[] = {
      {false, {urAdmin}, {urReport}, false},  {true, {urAdmin}, {urAdmin}, true},
      {true, {urAdmUsers}, {urAdmin}, false}, {true, {urAdmUsers}, {urAdmin, urReport}, true},
      {true, {urAdmUsers}, {urFiles}, true},  {true, {urReport}, {uRedit, urReport}, true},
      {true, {urReport}, {uRedit}, false},    {true, {}, {urLogin}, false},
      {true, {urWebEdit}, {urWebEdit}, true},
  };
  for (const auto& c : cases) {
    tState s;
    TUser u;
    u.Active = c.active;
    u.UserRights = c.user;
    s.SetActiveUser(u);
    EXPECT_EQ(s.HasRight(c.requested, true), c.granted);
  }
}

TEST(State, ServerTimeExpiresAfterFiveMinutes) {
  tState s;
  int64_t now = 1000;
  s.TickCount = [&] { return now; };
  EXPECT_EQ(s.GetServerTime(), 0);
  s.SetServerTime(1700000000);
  EXPECT_EQ(s.GetServerTime(), 1700000000);
  // Ticks are milliseconds: 299999 is just under 5 minutes, 300001 just over. Until then the
  // stored time comes back unchanged and does not run on.
  now += 299999;
  EXPECT_EQ(s.GetServerTime(), 1700000000);
  now += 2;  // 5 minutes and a bit
  EXPECT_EQ(s.GetServerTime(), 0);
}

TEST(State, ActiveCompanyAndSettings) {
  tState s;
  // Cleared first, so that true can later come only from the change of company.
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
