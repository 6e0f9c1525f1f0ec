// The history of a legislation page and the arithmetic of its progress bar.

#include <gtest/gtest.h>

#include "modules/legislation/BrowseHistory.h"
#include "modules/legislation/LegislationText.h"

namespace ulvek::test {
namespace {

// Add moves to the new entry. The state is 3 with fewer than two entries, 2 on the last, 1 in
// between and 0 on the first.
TEST(BrowseHistoryTest, StateByPosition) {
  TBrowseHistory h;
  EXPECT_EQ(h.State(), 3);
  h.Add("1");
  EXPECT_EQ(h.State(), 3) << "fewer than two entries";
  h.Add("2");
  EXPECT_EQ(h.State(), 2);
  h.Add("3");
  EXPECT_EQ(h.Current, 2);
  ASSERT_EQ(h.Step(false, false), "2");
  EXPECT_EQ(h.State(), 1);
  ASSERT_EQ(h.Step(false, false), "1");
  EXPECT_EQ(h.State(), 0);
  // A refused step leaves the position alone, which is why the next step forward gives "2".
  EXPECT_EQ(h.Step(false, false), std::nullopt) << "nothing before the first";
  ASSERT_EQ(h.Step(true, false), "2");
  ASSERT_EQ(h.Step(true, false), "3");
  EXPECT_EQ(h.Step(true, false), std::nullopt);
}

// The second argument of Step removes the entry being left. Going back from index 2 ends on index
// 1. Going forward from index 1 also ends on 1, because "3" moves down into the gap.
TEST(BrowseHistoryTest, LeavingTheNotFoundPageRemovesItsEntry) {
  TBrowseHistory back;
  back.Add("1");
  back.Add("2");
  back.Add(NotFoundEntry);
  ASSERT_EQ(back.Step(false, true), "2");
  EXPECT_EQ(back.Entries, (QStringList{"1", "2"}));
  EXPECT_EQ(back.Current, 1);

  TBrowseHistory forward;
  forward.Add("1");
  forward.Add(NotFoundEntry);
  forward.Add("3");
  // Add has left the position on "3", so it is set back by hand to the not-found entry.
  forward.Current = 1;
  ASSERT_EQ(forward.Step(true, true), "3");
  EXPECT_EQ(forward.Entries, (QStringList{"1", "3"}));
  EXPECT_EQ(forward.Current, 1);
}

// A target needs the prefix "history-" and an entry that exists. Otherwise nothing is returned and
// the position stays.
TEST(BrowseHistoryTest, GoToAnEntry) {
  TBrowseHistory h;
  h.Add("40001");
  h.Add("http://a/b");
  h.Add("40002");
  EXPECT_EQ(h.Go("history-http://a/b"), "http://a/b");
  EXPECT_EQ(h.Current, 1);
  EXPECT_EQ(h.Go("history-99"), std::nullopt);
  EXPECT_EQ(h.Go("40001"), std::nullopt) << "only targets naming a history entry";
  EXPECT_EQ(h.Current, 1);
}

// 97 + 10 would be 107, so the bar starts again at 1 and does not carry over the 7.
TEST(PageProgressTest, AdvanceStartsAgainPastHundred) {
  TPageProgress p;
  p.Position = 95;
  p.Advance(2);
  EXPECT_EQ(p.Position, 97);
  p.Advance(10);
  EXPECT_EQ(p.Position, 1);
}

TEST(PageProgressTest, BrowserProgress) {
  struct Case {
    int start;
    int64_t progress, maximum;
    bool loading;
    int position;
  } cases[] = {
      {5, 0, 100, true, 6},         // no progress yet: one step on
      {5, 30, 0, false, 100},       // no maximum: done at once (30 is not below 0)
      {5, 30, -1, false, 100},      //
      {5, 50, 1000, true, 5},       // the hundredth of 1000 is 10
      {5, 990, 1000, true, 99},     //
      {5, 5000, 10000, true, 50},   //
      {5, 30, 50, true, 60},        // a maximum below 100: per cent directly
      {5, 1, 99, true, 1},          //
      {5, 100, 100, false, 100},    // done
      {5, 150, 120, false, 100},    //
      {5, 2000, 1000000, true, 1},  // rounded down to 0: the bar keeps a sliver
  };
  // Change returns whether the page is still loading. With 990 of 1000 the hundredth is 10 and the
  // bar stands at 99; with 30 of 50 it is 60 per cent.
  for (const Case& c : cases) {
    TPageProgress p;
    p.Position = c.start;
    EXPECT_EQ(p.Change(c.progress, c.maximum), c.loading) << c.progress << "/" << c.maximum;
    EXPECT_EQ(p.Position, c.position) << c.progress << "/" << c.maximum;
  }
}

}  // namespace
}  // namespace ulvek::test
