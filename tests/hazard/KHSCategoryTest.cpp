// The hazard category of the KHS card by the three filter lists of the card
// table, over the combinations of the filters, presets and unreadable codes.

#include <gtest/gtest.h>

#include "hazard/KHSCategory.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

class KHSCategoryTest : public ::testing::Test {
 protected:
  void SetUp() override { reg.Open(); }
  void TearDown() override { reg.Close(); }
  void PutFilters() {
    PutRow(*reg.state, *reg.all, ldCard, 1, {{"n", "filterkhs0"}, {"v", {"H300", "H310"}}}, "CZ");
    PutRow(*reg.state, *reg.all, ldCard, 2, {{"n", "filterkhs1"}, {"v", {"H350", "H340"}}}, "CZ");
    PutRow(*reg.state, *reg.all, ldCard, 3, {{"n", "filterkhs2"}, {"v", {"H400", "H410"}}}, "CZ");
    // a row keeping its codes as the text of an array
    PutRow(*reg.state, *reg.all, ldCard, 4, {{"n", "filterkhs2"}, {"v", "[\"H411\"]"}}, "CZ");
    // a card text whose key is none of the filters
    PutRow(*reg.state, *reg.all, ldCard, 5, {{"n", "CT2"}, {"v", {"H315"}}, {"t", "Card"}}, "CZ");
  }
  THazardRegistry reg;
};

struct TCategoryCase {
  int preset;
  const char* hcodes;
  int expected;
};

TEST_F(KHSCategoryTest, CategoryOfTheFilterCombinations) {
  PutFilters();
  const TCategoryCase cases[] = {
      {0, "[\"H300\"]", 2},                    // first filter alone
      {0, "[\"H340\"]", 3},                    // second
      {0, "[\"H410\"]", 4},                    // third
      {0, "[\"H411\"]", 4},                    // third, from the row keeping a text
      {0, "[\"H310\",\"H350\"]", 6},           // first and second
      {0, "[\"H400\",\"H300\"]", 7},           // first and third
      {0, "[\"H300\",\"H350\",\"H400\"]", 6},  // all three: first and second win
      {0, "[\"H350\",\"H400\"]", 3},           // second before third
      {0, "[\"H315\",\"H319\"]", 1},           // in no filter (nor in a card text's list)
      {0, "[\" H300 \"]", 2},                  // blanks around a code
      {0, "[]", 1},                            // no H code: the general card
      {0, "", 1},
      {0, "not an array", 1},
      {0, "[\"\"]", 1},
      {5, "[\"H300\"]", 5},  // a preset stands, 5 included
      {3, "[]", 3},
      {-1, "[\"H300\"]", -1},
  };
  for (const TCategoryCase& c : cases)
    EXPECT_EQ(GetKHSCategory(c.preset, c.hcodes), c.expected) << c.preset << " " << c.hcodes;
}

TEST_F(KHSCategoryTest, WithoutFilterRowsEveryItemGetsTheGeneralCard) {
  EXPECT_EQ(GetKHSCategory(0, "[\"H300\",\"H350\"]"), 1);
  reg.Close();  // no registry at all
  EXPECT_EQ(GetKHSCategory(0, "[\"H300\"]"), 1);
  EXPECT_EQ(GetKHSCategory(4, "[\"H300\"]"), 4);
  reg.Open();
}

}  // namespace
}  // namespace ulvek::test
