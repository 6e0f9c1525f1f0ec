/*
 * Checks how a set of rights becomes display text and an integer, and how a user's company list
 * limits access. The names come from a record inserted into the test store, so SetAllData must
 * point to that store before any text is built, and is cleared before the store is torn down.
 */
#include "data/settings/UserRights.h"

#include <gtest/gtest.h>

#include "tests/data/StoreFixture.h"

namespace ulvek {
namespace {

class UserRightsTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetAllData(all.get());
    // A name's position is the bit number of its right; the empty sixth name stands for a right
    // without one.
    Insert(Open(ldTranslator), 1,
           {{"n", "userrights"},
            {"v", {"Login", "Edit", "Reports", "Code lists", "Files", "", "Users", "Admin", "Operations"}}},
           "CZ");
  }
  void TearDown() override {
    SetAllData(nullptr);
    StoreFixture::TearDown();
  }
};

TEST_F(UserRightsTest, RightsText) {
  struct Case {
    TUserRights rights;
    const char* text;
  } const cases[] = {
      {{}, ""},
      {{urLogin}, "Login"},
      {{urLogin, uRedit, urFiles}, "Login, Edit, Files"},
      {{urLogin, urAdmin, urAdmUsers, uRedit}, "Admin"},
      {{urLogin, urAdmUsers}, "Users"},
      {{urLogin, urAddons}, "Login"},      // a right without a name is left out
      {{urReport, urWebEdit}, "Reports"},  // past the names: left out
      {{urProvoz, urCiselnik}, "Code lists, Operations"},
  };
  for (const auto& c : cases) EXPECT_EQ(UserRightsText(c.rights), c.text) << c.rights.Bits;
}

TEST_F(UserRightsTest, RightsAsIntegerAndBack) {
  const TUserRights rights{urLogin, urReport, urWebEdit};
  // Bits 0, 2 and 10 give 1029; bit 10 lies past the nine names, so the text drops it.
  EXPECT_EQ(UserRightsToInt(rights), 1 | 4 | 1024);
  EXPECT_EQ(UserRightsIntToText(UserRightsToInt(rights)), "Login, Reports");
  EXPECT_EQ(UserRightsIntToText(1 << urAdmin), "Admin");
  EXPECT_EQ(UserRightsIntToText(0), "");
}

TEST(UserAccess, EmptyCompanyListGrantsEveryCompany) {
  TUser user;
  EXPECT_TRUE(UserHasAccessTo(user, 42));
  user.Companies = {3, 7};
  EXPECT_TRUE(UserHasAccessTo(user, 7));
  EXPECT_FALSE(UserHasAccessTo(user, 42));
}

}  // namespace
}  // namespace ulvek
