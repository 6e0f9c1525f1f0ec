// The right that editing a table needs, asked of the logged-in user.

#include <gtest/gtest.h>

#include "data/settings/State.h"
#include "server/TableRights.h"

namespace ulvek {
namespace {

class TableRightsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetAppState(&state); }
  void TearDown() override { SetAppState(nullptr); }
  void LogIn(TUserRights rights) {
    TUser user;
    user.Active = true;
    user.UserName = "u";
    user.UserRights = rights;
    state.SetActiveUser(user);
  }
  tState state;
};

struct TRightCase {
  int Table;
  TUserRights Held;
  bool Expected;
};

TEST_F(TableRightsTest, EachTableAsksForItsOwnRight) {
  const TRightCase cases[] = {
      // code and reference lists, at the ends of their ranges
      {34, {urCiselnik}, true},
      {35, {urCiselnik}, false},
      {36, {urCiselnik}, true},
      {38, {urCiselnik}, true},
      {39, {urCiselnik}, false},
      {40, {urCiselnik}, true},
      {45, {urCiselnik}, true},
      {46, {urCiselnik}, false},
      {51, {urCiselnik}, true},
      {58, {urCiselnik}, true},
      {65, {urCiselnik}, true},
      {73, {urCiselnik}, true},
      {90, {urCiselnik}, true},
      {93, {urCiselnik}, true},
      {95, {urCiselnik}, false},
      {96, {urCiselnik}, true},
      {101, {urCiselnik}, true},
      {102, {urCiselnik}, false},
      {106, {urCiselnik}, true},
      {108, {urCiselnik}, true},
      {110, {urCiselnik}, true},
      {111, {urCiselnik}, false},
      {112, {urCiselnik}, true},
      {114, {urCiselnik}, true},
      {116, {urCiselnik}, true},
      {117, {urCiselnik}, false},  // a register file's items are no code list
      {166, {urCiselnik}, false},
      {167, {urCiselnik}, true},  // the item lists
      {216, {urCiselnik}, true},
      {36, {uRedit, urFiles}, false},
      // trade names and saved filters
      {64, {uRedit}, true},
      {109, {uRedit}, true},
      {109, {urCiselnik}, false},
      // register files and add-ons
      {88, {urFiles}, true},
      {94, {urFiles}, true},
      {88, {uRedit}, false},
      // the administrator's tables
      {103, {urAdmin}, true},
      {104, {urAdmin}, true},
      {6, {urAdmin}, true},
      {25, {urAdmin}, true},
      {28, {urAdmin}, true},
      {29, {urAdmin}, false},  // the administrator edits no table without an entry
      {0, {urAdmin}, false},
      {6, {urCiselnik, urFiles, uRedit}, false},
      {103, {urAdmUsers}, false},  // the user administrator is no administrator
      // companies and users
      {87, {urAdmin}, true},
      {87, {urAdmUsers}, true},
      {89, {urAdmUsers}, true},
      {89, {urFiles}, false},
      // the user administrator holds every right but the administrator's
      {36, {urAdmUsers}, true},
      {88, {urAdmUsers}, true},
      // tables nobody edits
      {14, {urAdmin}, false},
      {238, {urAdmin}, false},
      {-1, {urAdmin}, false},
  };
  for (const TRightCase& c : cases) {
    LogIn(c.Held);
    EXPECT_EQ(HasTableRight(c.Table), c.Expected) << "table " << c.Table << " rights " << c.Held.Bits;
  }
}

TEST_F(TableRightsTest, NothingWithoutALoginOrState) {
  EXPECT_FALSE(HasTableRight(88));
  SetAppState(nullptr);
  EXPECT_FALSE(HasTableRight(88));
}

TEST_F(TableRightsTest, TheNeededRightsOfATable) {
  EXPECT_EQ(TableEditRights(88), (TUserRights{urFiles}));
  EXPECT_EQ(TableEditRights(87), (TUserRights{urAdmin, urAdmUsers}));
  EXPECT_EQ(TableEditRights(200), (TUserRights{urCiselnik}));
  EXPECT_TRUE(TableEditRights(117).Empty());
}

}  // namespace
}  // namespace ulvek
