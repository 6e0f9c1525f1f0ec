// The main window's layout rules: the module buttons by window width,
// language and density, the news column and the chat, the split of the
// right column and where dragged rows may drop.

#include <gtest/gtest.h>

#include "shell/MainLayout.h"

namespace ulvek::test {
namespace {

struct RibbonCase {
  int ClientWidth;
  int Ppi;
  const char* Language;
  int Gap, Width, DropDownSize, DropDownOffset;
};

TEST(MainLayoutTest, ModuleButtonsTakeTheWidthAndGapOfTheirBand) {
  const RibbonCase cases[] = {
      // 96 dpi, Czech: the four bands and their edges
      {599, 96, "CZ", 15, 74, 6, 4},
      {600, 96, "CZ", 2, 68, 6, 4},
      {719, 96, "CZ", 2, 68, 6, 4},
      {720, 96, "CZ", 6, 69, 6, 4},
      {769, 96, "CZ", 6, 69, 6, 4},
      {770, 96, "CZ", 12, 71, 6, 4},
      {819, 96, "CZ", 12, 71, 6, 4},
      {820, 96, "CZ", 15, 74, 6, 4},
      {1400, 96, "CZ", 15, 74, 6, 4},
      // another language: 3 wider, and 3 less gap above the smallest gap
      {600, 96, "EN", 2, 71, 6, 4},
      {720, 96, "EN", 3, 72, 6, 4},
      {770, 96, "EN", 9, 74, 6, 4},
      {1400, 96, "EN", 12, 77, 6, 4},
      {1400, 96, "DE", 12, 77, 6, 4},
      // other densities: the band by the width at 96 dpi; the gap less
      // round(2 s), at most 2 left becoming round(3 s); the width less
      // round(4 s); then both scaled (halves to the even neighbour)
      {1200, 144, "CZ", 14, 98, 9, 7},   // 800: gap 12-3=9 -> 13.5, width 71-6=65 -> 97.5
      {1080, 144, "CZ", 4, 94, 9, 7},    // 720: gap 6-3=3 -> 4.5, width 69-6=63 -> 94.5
      {900, 144, "CZ", 6, 93, 9, 7},     // 600: gap 2-3 -> round(4.5)=4 -> 6, width 62 -> 93
      {1500, 144, "EN", 14, 106, 9, 7},  // 1000: gap 12-3=9 -> 13.5, width 77-6=71 -> 106.5
      {1200, 120, "CZ", 16, 86, 8, 6},   // 960: gap 15-2=13 -> 16.25, width 74-5=69 -> 86.25
  };
  for (const RibbonCase& c : cases) {
    const TRibbonMetrics m = RibbonMetrics(c.ClientWidth, c.Ppi, c.Language);
    SCOPED_TRACE(testing::Message() << c.ClientWidth << " px at " << c.Ppi << " dpi in " << c.Language);
    EXPECT_EQ(m.Gap, c.Gap);
    EXPECT_EQ(m.Width, c.Width);
    EXPECT_EQ(m.DropDownSize, c.DropDownSize);
    EXPECT_EQ(m.DropDownOutSideOffset, c.DropDownOffset);
  }
}

TEST(MainLayoutTest, CzechButtonsAreNarrowerWithWiderGapsAboveTheSmallestBand) {
  for (int width : {720, 745, 769, 770, 800, 819, 820, 1000, 1920}) {
    const TRibbonMetrics cz = RibbonMetrics(width, 96, "CZ"), en = RibbonMetrics(width, 96, "EN");
    EXPECT_EQ(en.Width - cz.Width, 3) << width;
    EXPECT_EQ(cz.Gap - en.Gap, 3) << width;
  }
}

TEST(MainLayoutTest, NewsColumnShowsOnlyAboveSevenHundredEightyPixelsAtTheDensity) {
  const struct {
    int Width, Ppi;
    bool Shown;
  } cases[] = {
      {780, 96, false},   {781, 96, true},   {660, 96, false},  {1920, 96, true},
      {1170, 144, false}, {1171, 144, true}, {975, 120, false}, {976, 120, true},
  };
  for (const auto& c : cases) EXPECT_EQ(NewsColumnShown(c.Width, c.Ppi), c.Shown) << c.Width << " at " << c.Ppi;
}

TEST(MainLayoutTest, ChatSettingAndEditRightDecideTheRightColumn) {
  const struct {
    bool Column;
    int ChatSize;
    bool EditRight;
    bool News, Chat, Edit;
  } cases[] = {
      {true, 0, true, true, true, true},
      {true, 3, true, true, true, true},
      {true, 0, false, true, true, false},  // sees the chat, cannot write
      {true, 4, true, true, false, false},  // chat switched off
      {true, 4, false, true, false, false},
      {false, 0, true, false, false, false},  // narrow window: nothing of the column
      {false, 4, true, false, false, false},
  };
  for (const auto& c : cases) {
    const THomeColumnVisibility v = HomeColumnVisibility(c.Column, c.ChatSize, c.EditRight);
    SCOPED_TRACE(testing::Message() << c.Column << " " << c.ChatSize << " " << c.EditRight);
    EXPECT_EQ(v.News, c.News);
    EXPECT_EQ(v.Chat, c.Chat);
    EXPECT_EQ(v.ChatEdit, c.Edit);
  }
}

TEST(MainLayoutTest, NewsTakeHalfTheColumnAndAFifthMorePerChatStep) {
  // column 600, edit top margin 4, edit 26, label 24, bottom margins 6:
  // f = 300 - 26 - 12 - 4 = 258, g = 51
  const struct {
    int ChatSize;
    bool ChatShown;
    int News, Chat;
  } cases[] = {
      {0, true, 258, 600 - 258 - 4 - 26 - 24 - 6},
      {1, true, 309, 600 - 309 - 60},
      {2, true, 360, 600 - 360 - 60},
      {3, true, 411, 600 - 411 - 60},
      {4, false, 600, 0},
      {0, false, 600, 0},
  };
  for (const auto& c : cases) {
    const TNewsChatHeights h = NewsChatHeights(600, 4, 26, 24, 6, c.ChatSize, c.ChatShown);
    EXPECT_EQ(h.News, c.News) << c.ChatSize;
    EXPECT_EQ(h.Chat, c.Chat) << c.ChatSize;
  }
  // odd heights: the halves are whole pixels
  EXPECT_EQ(NewsChatHeights(601, 3, 25, 23, 0, 0, true).News, 300 - 25 - 11 - 3);
}

TEST(MainLayoutTest, TabUnderTheMouseCountsFromTheFirstShownTab) {
  const std::vector<int> widths{100, 80, 120};
  const struct {
    int First, StartX, X, Tab;
  } cases[] = {
      {0, 12, 11, -1},  {0, 12, 12, 0}, {0, 12, 111, 0}, {0, 12, 112, 1}, {0, 12, 311, 2},
      {0, 12, 312, -1}, {1, 12, 12, 1}, {1, 12, 92, 2},  {2, 0, 50, 2},   {-1, 0, 50, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(TabIndexAtX(widths, c.First, c.StartX, c.X), c.Tab) << c.First << " " << c.X;
}

TEST(MainLayoutTest, RowsDropOnlyOnAnotherOpenFile) {
  EXPECT_TRUE(RowDropAllowed(2, 1, 0));
  EXPECT_TRUE(RowDropAllowed(3, 0, 2));
  EXPECT_FALSE(RowDropAllowed(2, 0, 0)) << "the active tab";
  EXPECT_FALSE(RowDropAllowed(1, 0, -1)) << "one file open";
  EXPECT_FALSE(RowDropAllowed(1, 1, 0)) << "one file open";
  EXPECT_FALSE(RowDropAllowed(3, -1, 0)) << "not over a tab";
}

}  // namespace
}  // namespace ulvek::test
