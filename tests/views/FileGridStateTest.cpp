// What the register file's window keeps outside itself and its caption slots.

#include <gtest/gtest.h>

#include "server/ItemAmounts.h"
#include "views/RegisterFileState.h"
#include "views/widgets/FileGrid.h"

namespace ulvek::test {
namespace {

TEST(FileGridStateTest, EachFileKeepsItsViewAndWorkplaceAndTheAmountsFollowTheWorkplace) {
  const auto second = static_cast<LoadData>(ldtable0 + 1), last = static_cast<LoadData>(ldtable0 + 49);
  SetCurrentViewID(ldtable0, 7);
  SetCurrentViewID(second, 8);
  EXPECT_EQ(CurrentViewID(ldtable0), 7);
  EXPECT_EQ(CurrentViewID(second), 8);
  // a workplace of its own shows its amounts; all workplaces and none show the sums
  struct Case {
    int64_t Workplace;
    int64_t Amounts;
  };
  for (const Case c : {Case{12, 12}, Case{kAllWorkplaces, 0}, Case{kNoWorkplace, 0}, Case{3, 3}}) {
    SetCurrentWorkplaceID(last, c.Workplace);
    EXPECT_EQ(CurrentWorkplaceID(last), c.Workplace);
    EXPECT_EQ(CurrentWorkplace(last), c.Amounts) << c.Workplace;
  }
  // only the items tables have a slot
  SetCurrentViewID(ldCompany, 5);
  EXPECT_EQ(CurrentViewID(ldCompany), kNoView);
  EXPECT_EQ(CurrentWorkplaceID(static_cast<LoadData>(ldtable0 + 50)), kNoWorkplace);
  for (LoadData t : {ldtable0, second, last}) {
    SetCurrentViewID(t, kNoView);
    SetCurrentWorkplaceID(t, kNoWorkplace);
  }
}

TEST(FileGridStateTest, CaptionSlotsAndTextKeys) {
  const std::pair<LoadData, int> cases[] = {{ldCompany, 0}, {ldtable0, 1}, {ldView, 2},
                                            {ldaou0, 3},    {ldFiles, 0},  {ldMSDS, 0}};
  for (const auto& [table, slot] : cases) EXPECT_EQ(CaptionIndex(table), slot) << static_cast<int>(table);
  // the window reads its 21 texts in one request, "all" twice as it always was
  const auto& keys = FileGridTextKeys();
  ASSERT_EQ(keys.size(), 21u);
  EXPECT_EQ(keys.front(), "cascade");
  EXPECT_EQ(keys[10], "all");
  EXPECT_EQ(keys.back(), "all");
  EXPECT_EQ(keys[13], "fltcancel");
}

}  // namespace
}  // namespace ulvek::test
