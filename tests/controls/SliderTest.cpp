/*
 * Pins down a slider widget with up to three thumbs: its default geometry, how its values limit
 * each other in each mode, where thumbs sit in pixels, and how mouse events turn back into values.
 * The fixture holds a default slider and records its change callbacks, so a test can compare the
 * exact sequence of reports. Tests that run through a table build a new slider for each row
 * instead, because the setters depend on the values already there. Expected pixels follow from the
 * default size of 250 x 35, a margin of 17 and a track 216 long.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "WidgetEvents.h"
#include "controls/UlvekSlider.h"

namespace ulvek {
namespace {

// One call of OnPositionChange. The defaulted comparison lets a test compare whole vectors, which
// checks kind, value, order and number of reports at once.
struct Report {
  TThumbKind kind;
  int value;
  bool operator==(const Report&) const = default;
};

class SliderTest : public ::testing::Test {
 protected:
  // The callback is set in the constructor body, when both members exist, so changes during the
  // slider's own construction are not recorded.
  SliderTest() {
    slider.OnPositionChange = [this](TUlvekSlider*, TThumbKind k, int v) { reports.push_back({k, v}); };
  }
  TUlvekSlider slider;
  std::vector<Report> reports;
};

TEST_F(SliderTest, ConstructionValuesAndGeometry) {
  EXPECT_EQ(slider.size(), QSize(250, 35));
  EXPECT_EQ(slider.SliderMode(), TSliderMode::smSingle);
  EXPECT_EQ(slider.ThumbStyle(), TThumbstyle::tsRoundedRect);
  EXPECT_EQ(slider.Position(), 50);
  EXPECT_EQ(slider.MinPosition(), 20);
  EXPECT_EQ(slider.MaxPosition(), 80);
  EXPECT_EQ(slider.TrackMargin(), 17);
  EXPECT_EQ(slider.ThumbSize(), QSize(17, 28));  // 28 x 5 div 8 along the track
  EXPECT_EQ(slider.TrackLength(), 250 - 34);
  // The track is 7 thick and centred across the widget: (35 - 7) / 2 = 14, so it runs from 14 to
  // 21.
  EXPECT_EQ(slider.TrackRect(), TRect(17, 14, 233, 21));
  slider.SetButtonWidth(10);
  EXPECT_EQ(slider.ThumbSize(), QSize(10, 28));
  slider.SetDefaultSize(40);
  EXPECT_EQ(slider.TrackMargin(), 17);  // fixed at construction
  EXPECT_EQ(slider.ThumbSize(), QSize(10, 40));
  // A new default size changes the thumb at once, but the widget's height follows it only while
  // AutoSize is on, as the next lines show with 30.
  EXPECT_EQ(slider.height(), 35);
  slider.AutoSize = true;
  slider.SetDefaultSize(30);
  EXPECT_EQ(slider.height(), 30);
  slider.SetTrackThickness(3);
  EXPECT_EQ(slider.TrackRect().Height(), 3);
}

// The limit is applied before the comparison with the current value: 150 becomes 100 and is
// reported, 100 again is no change, and -7 becomes 0. Three calls after the first thus add only
// one report.
TEST_F(SliderTest, PositionIsClampedAndReportedOnce) {
  slider.SetPosition(150);
  EXPECT_EQ(slider.Position(), 100);
  slider.SetPosition(100);
  slider.SetPosition(-7);
  EXPECT_EQ(slider.Position(), 0);
  EXPECT_EQ(reports, (std::vector<Report>{{TThumbKind::tkValue, 100}, {TThumbKind::tkValue, 0}}));
}

TEST_F(SliderTest, ThumbLimitsByMode) {
  struct Case {
    TSliderMode mode;
    int minTo, expectMin;  // MinPosition := minTo with Position 50, Max 80
    int maxTo, expectMax;  // then MaxPosition := maxTo
    int posTo, expectPos;  // then Position := posTo
  } cases[] = {
      {TSliderMode::smSingle, 70, 50, 30, 50, 95, 95},       // min stays below the value, max above it
      {TSliderMode::smMinMax, 70, 70, 60, 70, 95, 70},       // min and max only limit each other
      {TSliderMode::smMinValueMax, 70, 50, 30, 50, 95, 50},  // min <= value <= max
      {TSliderMode::smMinValueMax, 90, 50, 10, 50, 5, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TUlvekSlider s;
    // The mode comes first because it decides which limits the setters apply. Each later step
    // starts from the result of the one before: in the smMinMax row the minimum moves to 70 past
    // Position 50, so the maximum asked to be 60 stops at 70, and Position 95 then stops at that
    // maximum.
    s.SetSliderMode(c.mode);
    s.SetMinPosition(c.minTo);
    EXPECT_EQ(s.MinPosition(), c.expectMin);
    s.SetMaxPosition(c.maxTo);
    EXPECT_EQ(s.MaxPosition(), c.expectMax);
    s.SetPosition(c.posTo);
    EXPECT_EQ(s.Position(), c.expectPos);
  }
}

// A changed range end is reported under the kind of the thumb on that side, and setting the same
// end twice reports once. Position 50 and MaxPosition 80 stay as they are although the range now
// ends at 40.
TEST_F(SliderTest, RangeEndsReportWithoutReclamping) {
  slider.SetRangeMax(40);
  slider.SetRangeMin(-10);
  slider.SetRangeMin(-10);
  EXPECT_EQ(reports, (std::vector<Report>{{TThumbKind::tkMax, 40}, {TThumbKind::tkMin, -10}}));
  EXPECT_EQ(slider.Position(), 50);
  EXPECT_EQ(slider.MaxPosition(), 80);
}

TEST_F(SliderTest, ThumbRectangles) {
  // L = 216, T = 17, m = 17, thumbs 3 pixels from the top
  struct Case {
    TSliderMode mode;
    TThumbstyle style;
    int value;
    TThumbKind kind;
    int left;
  } cases[] = {
      {TSliderMode::smSingle, TThumbstyle::tsRoundedRect, 0, TThumbKind::tkValue, 0},      // one thumb before the track
      {TSliderMode::smSingle, TThumbstyle::tsRoundedRect, 100, TThumbKind::tkValue, 233},  // right after its end
      {TSliderMode::smSingle, TThumbstyle::tsRoundedRect, 50, TThumbKind::tkValue, 116},   // 116.5 to even
      {TSliderMode::smMinValueMax, TThumbstyle::tsRect, 50, TThumbKind::tkValue, 117},     // 99.5 + 17
      {TSliderMode::smMinValueMax, TThumbstyle::tsRect, 100, TThumbKind::tkValue, 216},
      {TSliderMode::smMinMax, TThumbstyle::tsGrip, 20, TThumbKind::tkMin, 43},       // ends at 43.2 + 17
      {TSliderMode::smMinMax, TThumbstyle::tsGrip, 80, TThumbKind::tkMax, 190},      // starts at 172.8 + 17
      {TSliderMode::smMinMax, TThumbstyle::tsTriangle, 80, TThumbKind::tkMax, 182},  // centred: - 8
      {TSliderMode::smSingle, TThumbstyle::tsTriangleOtherSide, 0, TThumbKind::tkValue, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " kind " << static_cast<int>(c.kind));
    TUlvekSlider s;
    s.SetSliderMode(c.mode);
    s.SetThumbStyle(c.style);
    // Rounding goes to the even neighbour before the margin is added. A single rounded thumb
    // travels 216 + 17 = 233 pixels, so value 50 gives 116.5 and lands on 116. With three thumbs
    // the value thumb stays inside the track and travels 216 - 17 = 199, so 50 gives 99.5, then
    // 100, then 117 with the margin.
    EXPECT_EQ(s.GetThumbRect(c.value, c.kind), TRect(c.left, 3, c.left + 17, 31));
  }
}

// Turning swaps width and height, and the track and thumb rectangles swap their axes with them;
// value 0 sits at the top. With AutoRotate off, the widget keeps its size.
TEST_F(SliderTest, VerticalWithAutoRotate) {
  slider.SetVertical(true);
  EXPECT_EQ(slider.size(), QSize(35, 250));
  EXPECT_EQ(slider.ThumbSize(), QSize(28, 17));
  EXPECT_EQ(slider.TrackRect(), TRect(14, 17, 21, 233));
  EXPECT_EQ(slider.GetThumbRect(0, TThumbKind::tkValue), TRect(3, 0, 31, 17));
  slider.SetVertical(false);
  EXPECT_EQ(slider.size(), QSize(250, 35));
  slider.AutoRotate = false;
  slider.SetVertical(true);
  EXPECT_EQ(slider.size(), QSize(250, 35));
}

TEST_F(SliderTest, DraggingTheValueThumb) {
  // value 50: thumb 116..133; grabbed 4 pixels into it
  test::Press(&slider, QPoint(120, 17));
  EXPECT_EQ(slider.Dragged(), static_cast<int>(TThumbKind::tkValue));
  test::Move(&slider, QPoint(166, 17));
  EXPECT_EQ(slider.Position(), 67);  // 100 x (166 - 21) / 216
  // Far beyond the widget the value stops at the end of the range, and the drag goes on until the
  // release.
  test::Move(&slider, QPoint(400, 17));
  EXPECT_EQ(slider.Position(), 100);
  test::Release(&slider, QPoint(400, 17));
  EXPECT_EQ(slider.Dragged(), -1);
  test::Move(&slider, QPoint(10, 17));
  EXPECT_EQ(slider.Position(), 100);
  // a press beside every thumb drags nothing
  test::Press(&slider, QPoint(60, 17));
  EXPECT_EQ(slider.Dragged(), -1);
  slider.setEnabled(false);
  // The thumb for 100 covers 233 to 250, so this press does hit it; only the disabled state keeps
  // it from being dragged.
  test::Press(&slider, QPoint(236, 17));
  EXPECT_EQ(slider.Dragged(), -1);
}

TEST_F(SliderTest, DraggingInTheThreeThumbMode) {
  slider.SetSliderMode(TSliderMode::smMinValueMax);
  // min thumb ends at 60 (43.2 -> 43, + 17), max starts at 190
  test::Press(&slider, QPoint(58, 17));
  EXPECT_EQ(slider.Dragged(), static_cast<int>(TThumbKind::tkMin));
  // The press was 2 pixels short of the thumb's far edge, and that distance is kept: the edge
  // moves to 81, which is 64 along the track.
  test::Move(&slider, QPoint(79, 17));  // 21 pixels on
  EXPECT_EQ(slider.MinPosition(), 30);  // 100 x (79 - 15) / 216 = 29.6
  test::Release(&slider, QPoint(79, 17));
  // the value thumb runs between the minimum and the maximum
  const TRect v = slider.GetThumbRect(50, TThumbKind::tkValue);
  test::Press(&slider, QPoint(v.Left, 17));
  EXPECT_EQ(slider.Dragged(), static_cast<int>(TThumbKind::tkValue));
  const TRect rMin = slider.GetThumbRect(slider.MinPosition(), TThumbKind::tkMin);
  const TRect rMax = slider.GetThumbRect(slider.MaxPosition(), TThumbKind::tkMax);
  // grabbed at its near edge: the minimum's far edge stands for MinPosition
  EXPECT_EQ(slider.PositionFromPoint(QPoint(rMin.Right, 0)), 30);
  EXPECT_EQ(slider.PositionFromPoint(QPoint(rMax.Left, 0)), 80);
  test::Move(&slider, QPoint(rMax.Left + 50, 17));
  EXPECT_EQ(slider.Position(), 80);
  // With the minimum at 30 its thumb ends at 82, and the maximum's starts at 190. Halfway is 136,
  // so the value is halfway between 30 and 80.
  test::Move(&slider, QPoint((rMin.Right + rMax.Left) / 2, 17));
  EXPECT_EQ(slider.Position(), 55);
}

TEST_F(SliderTest, MinMaxModeHasNoValueThumb) {
  slider.SetSliderMode(TSliderMode::smMinMax);
  const TRect v = slider.GetThumbRect(50, TThumbKind::tkValue);
  // GetThumbRect still answers for the value thumb in this mode, which gives the test a spot to
  // press where no thumb may react.
  test::Press(&slider, QPoint((v.Left + v.Right) / 2, 17));
  EXPECT_EQ(slider.Dragged(), -1);
  const TRect rMax = slider.GetThumbRect(80, TThumbKind::tkMax);
  test::Move(&slider, QPoint(5, 17));
  EXPECT_EQ(slider.cursor().shape(), Qt::ArrowCursor);
  test::Move(&slider, QPoint(rMax.Left + 2, 17));
  EXPECT_EQ(slider.cursor().shape(), Qt::PointingHandCursor);
  test::Press(&slider, QPoint(rMax.Left + 2, 17));
  EXPECT_EQ(slider.Dragged(), static_cast<int>(TThumbKind::tkMax));
}

TEST_F(SliderTest, OverlappingTrianglesPreferTheValueThumbOnItsSide) {
  struct Case {
    TThumbstyle style;
    int y;
    TThumbKind expect;
  } cases[] = {{TThumbstyle::tsTriangleOtherSide, 8, TThumbKind::tkValue},
               {TThumbstyle::tsTriangleOtherSide, 25, TThumbKind::tkMin},
               {TThumbstyle::tsTriangle, 25, TThumbKind::tkValue},
               {TThumbstyle::tsTriangle, 8, TThumbKind::tkMin}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.style) << " y " << c.y);
    TUlvekSlider s;
    s.SetSliderMode(TSliderMode::smMinValueMax);
    s.SetThumbStyle(c.style);
    s.SetMinPosition(50);  // min and value thumbs on top of each other
    ASSERT_EQ(s.MinPosition(), 50);
    const TRect r = s.GetThumbRect(50, TThumbKind::tkMin);
    // Both thumbs cover this point, so the height decides. The thumbs span 3 to 31, which puts y 8
    // in the upper half and y 25 in the lower one.
    test::Press(&s, QPoint((r.Left + r.Right) / 2, c.y));
    EXPECT_EQ(s.Dragged(), static_cast<int>(c.expect));
  }
}

TEST_F(SliderTest, TrackPartsInTheirColours) {
  QWidget host;
  TUlvekSlider s(&host);
  s.SetFlat(true);
  s.SetColorBelow(0x0000FF);
  s.SetColorAbove(0x00FF00);
  s.SetColorBetween(0xFF0000);
  s.SetColorThumb(0x000000);
  s.SetPosition(50);
  QImage img(s.size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  s.render(&img);
  // The middle of the track, which spans 14 to 21. The single thumb covers 116 to 133, so x 124 is
  // on it; in smMinMax the thumbs sit at 43 to 60 and 190 to 207, which leaves the same x between
  // them.
  const int y = 17;
  EXPECT_EQ(FromQColor(img.pixelColor(60, y)), 0x0000FF);   // below the value thumb
  EXPECT_EQ(FromQColor(img.pixelColor(200, y)), 0x00FF00);  // above it
  EXPECT_EQ(FromQColor(img.pixelColor(124, y)), 0x000000);  // the thumb
  s.SetSliderMode(TSliderMode::smMinMax);
  img.fill(Qt::white);
  s.render(&img);
  EXPECT_EQ(FromQColor(img.pixelColor(30, y)), 0x0000FF);
  EXPECT_EQ(FromQColor(img.pixelColor(124, y)), 0xFF0000);  // between the two thumbs
  EXPECT_EQ(FromQColor(img.pixelColor(225, y)), 0x00FF00);
  // every thumb style paints without touching the colours around it
  for (auto style : {TThumbstyle::tsGrip, TThumbstyle::tsCircle, TThumbstyle::tsRect, TThumbstyle::tsTriangle,
                     TThumbstyle::tsTriangleOtherSide}) {
    s.SetThumbStyle(style);
    s.SetFlat(false);
    img.fill(Qt::white);
    s.render(&img);
    EXPECT_EQ(FromQColor(img.pixelColor(124, y)), 0xFF0000) << static_cast<int>(style);
  }
}

}  // namespace
}  // namespace ulvek
