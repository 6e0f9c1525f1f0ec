/*
 * Checks the caption panel and the progress bar in two ways. Functions that work out a radius, a
 * rectangle or a text are compared with exact numbers, and the widgets are drawn into an image
 * with grab() and read back pixel by pixel. Plain number colours hold red in the lowest byte, so
 * 0x0000FF is read back as QColor(255, 0, 0). The sample points of the painted bar follow from the
 * rectangles and gaps that the geometry tests pin down, so a change there moves the points too.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "controls/HtmlLabel.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekProgress.h"
#include "tests/support/Artefacts.h"

namespace ulvek {
namespace {

// The cases fit 3 x (Rounded - 14) with a floor of 2: 16 gives 6 and 20 gives 18, while 14 would
// give 0 and stays at 2.
TEST(LabelPanelTest, CornerRadius) {
  const struct { int Rounded, Radius; } cases[] = {{10, 2}, {14, 2}, {15, 3}, {16, 6}, {18, 12}, {20, 18}};
  for (const auto& c : cases) EXPECT_EQ(TLabelPanel::CornerRadius(c.Rounded), c.Radius) << c.Rounded;
}

TEST(LabelPanelTest, SetTypCreatesChildrenOnceAndFiresOnChange) {
  QWidget parent;
  TLabelPanel panel(&parent);
  int fired = 0;
  panel.OnSetTyp = [&](TLabelPanel*) { ++fired; };
  // The panel starts as lptText, so setting that type again is no change: the callback stays
  // silent and no child is made.
  panel.SetTyp(TLabelPanelTyp::lptText);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(panel.HTML(), nullptr);
  panel.resize(300, 30);
  panel.SetTyp(TLabelPanelTyp::lptProgress);
  EXPECT_EQ(fired, 1);
  ASSERT_NE(panel.Progress(), nullptr);
  // Switching to the progress type sets a width of its own, 120 in place of 300.
  EXPECT_EQ(panel.width(), 120);
  panel.SetTyp(TLabelPanelTyp::lptHTML);
  ASSERT_NE(panel.HTML(), nullptr);
  // The parent is never shown, so isVisible() would be false for both children; isHidden() tells
  // which one the panel has put away.
  EXPECT_TRUE(panel.Progress()->isHidden());
  EXPECT_FALSE(panel.HTML()->isHidden());
  TUlvekProgress* progress = panel.Progress();
  panel.resize(300, 30);
  panel.SetTyp(TLabelPanelTyp::lptProgress);
  // The child made at the first switch is used again, so a pointer taken earlier stays good across
  // type changes.
  EXPECT_EQ(panel.Progress(), progress);
  EXPECT_EQ(panel.width(), 120);
  EXPECT_EQ(fired, 3);
  panel.SetTyp(TLabelPanelTyp::lptText);
  EXPECT_TRUE(panel.Progress()->isHidden());
  EXPECT_TRUE(panel.HTML()->isHidden());
}

TEST(LabelPanelTest, HtmlCaptionWithAutoWidthSizesThePanel) {
  QWidget parent;
  TLabelPanel panel(&parent);
  panel.SetTyp(TLabelPanelTyp::lptHTML);
  panel.HTML()->SetAutoWidth(true);
  panel.SetCaption("<b>Some status text</b>");
  EXPECT_EQ(panel.HTML()->Text(), "<b>Some status text</b>");
  // With auto width the panel follows its label: the text width plus 8. The shorter caption below
  // must therefore shrink it again, not just leave it wide enough.
  EXPECT_EQ(panel.width(), panel.HTML()->TextWidth() + 8);
  const int w = panel.width();
  panel.SetCaption("x");
  EXPECT_LT(panel.width(), w);
}

TEST(LabelPanelTest, CaptionRectFollowsAlignment) {
  QWidget parent;
  TLabelPanel panel(&parent);
  panel.resize(200, 40);
  const QSize text(50, 14);
  panel.SetAlignment(TAlignment::taLeftJustify);
  panel.SetVerticalAlignment(TVerticalAlignment::taAlignTop);
  // The text of 14 starts 4 below the top and ends at 18. A left caption spans the free width
  // instead of the text's 50: it runs from 4 to 200 - 12 = 188.
  EXPECT_EQ(panel.CaptionRect(text), TRect(4, 4, 188, 18));
  panel.SetVerticalAlignment(TVerticalAlignment::taAlignBottom);
  // Bottom alignment puts the top at 40 - 14 - 4 = 22 but lets the rectangle run to the panel's
  // edge at 40.
  EXPECT_EQ(panel.CaptionRect(text), TRect(4, 22, 188, 40));
  panel.SetAlignment(TAlignment::taRightJustify);
  EXPECT_EQ(panel.CaptionRect(text).Left, 200 - 4 - 50 - 4);
  panel.SetAlignment(TAlignment::taCenter);
  // The centre lies at 184 / 2 + 4 = 96, and half the text width of 50 to the left of it gives 71.
  EXPECT_EQ(panel.CaptionRect(text).Left, 184 / 2 + 4 - 25);
}

// A left caption ends before the controls on the panel, so a long title is
// shortened instead of running under a search box.
TEST(LabelPanelTest, LeftCaptionEndsBeforeTheControlsOnThePanel) {
  QWidget parent;
  TLabelPanel panel(&parent);
  panel.resize(400, 38);
  panel.SetIndent(10);
  panel.SetAlignment(TAlignment::taLeftJustify);
  auto* search = new QWidget(&panel);
  search->setGeometry(250, 6, 140, 26);
  auto* covering = new QWidget(&panel);  // starts at the indent: not a control beside the text
  covering->setGeometry(0, 0, 400, 2);
  const QSize text(600, 14);
  // The search box starts at 250 and the caption stops 8 before it. The text is 600 wide, so it is
  // the control that sets the limit, not the text.
  EXPECT_EQ(panel.CaptionRect(text).Right, 242);
  search->hide();
  // A hidden control takes no room, so the edge goes back to 400 - 12 = 388.
  EXPECT_EQ(panel.CaptionRect(text).Right, 388);
  search->show();
  panel.SetCaption(QString("Knihovna bezpečnostních listů dodavatelů a výrobců").repeated(2));
  parent.resize(420, 60);
  parent.show();
  EXPECT_TRUE(test::SaveScreenshot(&parent, "label_panel_long_caption"));
}

TEST(LabelPanelTest, OnPaintRunsLastAndAlsoWithoutCaption) {
  QWidget parent;
  parent.setProperty("Color", 0x00FF00);
  TLabelPanel panel(&parent);
  panel.resize(60, 20);
  panel.SetColor(0x0000FF);
  int calls = 0;
  panel.OnPaint = [&](QPainter& p, const TRect& r, TLabelPanel* self) {
    EXPECT_EQ(self, &panel);
    EXPECT_EQ(r, TRect(0, 0, 60, 20));
    // The black pixel lies on the face, so it survives only if the handler runs after the face is
    // painted.
    p.fillRect(QRect(0, 0, 1, 1), Qt::black);
    ++calls;
  };
  QImage img = panel.grab().toImage();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(30, 10), QColor(255, 0, 0));
  // A border colour frames the face with one line.
  panel.SetBorderColor(0x000000);
  img = panel.grab().toImage();
  // Row 0 is the frame and row 1 is already face again, so the line is exactly one pixel thick
  // here.
  EXPECT_EQ(img.pixelColor(30, 0), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(30, 1), QColor(255, 0, 0));
  // A rounded panel in its parent's colour paints no face of its own.
  panel.SetColor(0x00FF00);
  panel.SetBorderColor(clNone);
  panel.SetRounded(18);
  panel.SetCaption("text");
  panel.SetTyp(TLabelPanelTyp::lptHTML);
  img = panel.grab().toImage();
  // Three grabs, three calls: the handler also runs for the HTML type with a caption, once for
  // each paint.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(img.pixelColor(30, 10), QColor(0, 255, 0));
}

// The control is 102 wide, which leaves 100 inside its edges, so one step of position is one pixel
// here. The smooth bar at 50 runs from 1 to 51. The segmented look, or a border, takes one more
// pixel off each side, which gives 2 to 50.
TEST(ProgressBarTest, BarGeometry) {
  TProgressStyle s;
  const TRect r(0, 0, 102, 20);
  EXPECT_TRUE(ProgressBarRect(r, s, 0).IsEmpty());
  EXPECT_TRUE(ProgressBarRect(r, s, -5).IsEmpty());
  EXPECT_EQ(ProgressBarRect(r, s, 50), TRect(2, 2, 50, 17));
  s.Smooth = true;
  EXPECT_EQ(ProgressBarRect(r, s, 50), TRect(1, 1, 51, 18));
  // A position above 100 is not cut off: 1 + 150 = 151, although the control ends at 102.
  EXPECT_EQ(ProgressBarRect(r, s, 150).Right, 151);  // runs past the control
  s.Border = true;
  EXPECT_EQ(ProgressBarRect(r, s, 100), TRect(2, 2, 100, 17));
}

TEST(ProgressBarTest, SegmentGapsAndText) {
  // The first gap starts 8 after the bar's left edge, is 2 wide and reaches one pixel below the
  // bar. The next ones follow every 9 pixels at 10, 19, 28 and 37; 46 would lie past the right
  // edge of 40.
  const auto gaps = ProgressGaps(TRect(2, 2, 40, 17));
  ASSERT_EQ(gaps.size(), 4u);
  EXPECT_EQ(gaps[0], TRect(10, 2, 12, 18));
  EXPECT_EQ(gaps[1].Left, 19);
  EXPECT_EQ(gaps[3].Left, 37);
  // The first gap would start at 10, just where this bar ends, so there is none.
  EXPECT_TRUE(ProgressGaps(TRect(2, 2, 10, 17)).empty());
  TProgressStyle s;
  EXPECT_EQ(ProgressText(s, 0), "0%");
  s.ShowPercent = false;
  EXPECT_EQ(ProgressText(s, 40), "40");
  s.ShowText = false;
  EXPECT_EQ(ProgressText(s, 40), "");
}

// The position text has a room of its own: no column of the bar carries
// text, at any position, in the status bar's segmented look and smooth.
TEST(ProgressBarTest, TextNeverOverlapsTheBar) {
  const QColor back(255, 255, 255), barColor(0, 0, 255), textColor(255, 0, 0);
  for (const bool smooth : {false, true})
    for (const int position : {0, 50, 99, 100, 150}) {
      TUlvekProgress bar;
      bar.resize(160, 22);
      TProgressStyle s;
      s.Color = s.BorderColor = FromQColor(back);
      // Both bar colours are the same, so a bar pixel can be found by comparing for equality.
      s.BarColor = s.BarColor2 = FromQColor(barColor);
      s.FontColor = FromQColor(textColor);
      s.Smooth = smooth;
      bar.SetProgressStyle(s);
      bar.SetPosition(position);
      const QImage img = bar.grab().toImage();
      // The start values stand for "nothing found": without a bar, barRight stays at -1 and is
      // still left of any text.
      int barRight = -1, textLeft = img.width(), textPixels = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
          const QColor c = img.pixelColor(x, y);
          if (c == barColor) barRight = std::max(barRight, x);
          // text pixels: red dominates (anti-aliased edges included)
          if (c.red() > c.blue() + 60 && c.red() > c.green() + 60) {
            textLeft = std::min(textLeft, x);
            ++textPixels;
          }
        }
      const std::string name = std::to_string(position) + (smooth ? " smooth" : " segmented");
      EXPECT_GT(textPixels, 10) << name << ": the text is shown";
      // At position 0 there is no bar to find, only the text.
      if (position > 0) {
        EXPECT_GE(barRight, 10) << name << ": the bar is shown";
      }
      EXPECT_LT(barRight, textLeft) << name << ": bar and text overlap";
      if (position == 50)
        test::SaveArtefact(img, QStringLiteral("progress-text-%1").arg(smooth ? "smooth" : "segmented"));
    }
}

TEST(ProgressBarTest, PaintedBarAndClearColour) {
  TUlvekProgress bar;
  bar.resize(102, 20);
  TProgressStyle s;
  s.Color = 0xFFFFFF;
  s.BarColor = 0x0000FF;
  s.ShowText = false;
  bar.SetProgressStyle(s);
  bar.SetPosition(50);
  QImage img = bar.grab().toImage();
  // The bar runs from 2 to 50 with its first gap at 10 and 11. Column 5 is therefore in the first
  // segment, 10 in the gap and 80 in the empty part.
  EXPECT_EQ(img.pixelColor(5, 10), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(10, 10), QColor(255, 255, 255));  // a gap
  EXPECT_EQ(img.pixelColor(80, 10), QColor(255, 255, 255));
  bar.SetPosition(0);
  img = bar.grab().toImage();
  EXPECT_EQ(img.pixelColor(5, 10), QColor(255, 255, 255));
  // With no colour the gaps show what lay underneath.
  QWidget under;
  under.setAutoFillBackground(true);
  QPalette pal;
  pal.setColor(QPalette::Window, QColor(0, 255, 0));
  under.setPalette(pal);
  under.resize(102, 20);
  TUlvekProgress clear(&under);
  clear.resize(102, 20);
  s.Color = clNone;
  clear.SetProgressStyle(s);
  clear.SetPosition(50);
  // The parent is grabbed instead of the bar, so the picture holds what lies underneath as well.
  img = under.grab().toImage();
  EXPECT_EQ(img.pixelColor(10, 10), QColor(0, 255, 0));
  EXPECT_EQ(img.pixelColor(5, 10), QColor(255, 0, 0));
}

}  // namespace
}  // namespace ulvek
