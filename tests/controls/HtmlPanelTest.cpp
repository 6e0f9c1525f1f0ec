/*
 * Tests a panel that combines a picture with an HTML label, and a credits control that scrolls its
 * label upwards. The panel tests share a fixture with a 200 by 100 panel in a host widget: they
 * send mouse events to the label or the panel, compare layout rectangles with worked numbers, and
 * render the panel into an image to probe single pixels. The credits tests build their own host
 * and call ScrollStep directly, so movement is checked without waiting for the timer. Both
 * controls have no label until they get a parent.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include "WidgetEvents.h"
#include "controls/ButtonedEdit.h"
#include "controls/Dpi.h"
#include "controls/HtmlLabel.h"
#include "controls/SvgEffects.h"
#include "controls/UlvekHTMLCredit.h"
#include "controls/UlvekHTMLPanel.h"

namespace ulvek {
namespace {

// Two plain colours let a test tell from the result which list entry was chosen.
const QByteArray kSvgRed =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><rect width=\"4\" height=\"4\" "
    "fill=\"#FF0000\"/></svg>";
const QByteArray kSvgBlue =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><rect width=\"4\" height=\"4\" "
    "fill=\"#0000FF\"/></svg>";

class HtmlPanelTest : public ::testing::Test {
 protected:
  HtmlPanelTest() : panel(&host) {
    host.resize(400, 300);
    panel.setGeometry(0, 0, 200, 100);
    panel.OnClick = [this] { ++clicks; };
  }
  // Declared before panel and so destroyed after it. In the reverse order the host would delete
  // its child panel, which is a member and not a heap object.
  QWidget host;
  TUlvekHTMLPanel panel;
  int clicks = 0;
};

// The fixture sets only the geometry and OnClick, so the values read here come from the
// constructor.
TEST_F(HtmlPanelTest, ConstructionValues) {
  EXPECT_TRUE(panel.HotTrack);
  EXPECT_EQ(panel.NormalColor(), clSilver);
  EXPECT_EQ(panel.DownColor(), clGray);
  EXPECT_EQ(panel.Color(), clSilver);
  EXPECT_FALSE(panel.DownButton());
  EXPECT_EQ(panel.ImagePosition(), TImagePosition::ImageLeft);
  EXPECT_DOUBLE_EQ(panel.SizeRatio(), 0.2);
  EXPECT_EQ(panel.ImageShiftTop, 4);
  EXPECT_EQ(panel.ImageShiftLeft, 6);
  EXPECT_EQ(panel.ImageIndex(), -1);
  ASSERT_NE(panel.HTML(), nullptr);
  EXPECT_EQ(panel.HTML()->objectName(), "HTML");
  EXPECT_EQ(panel.HTML()->Alignment(), Qt::AlignVCenter | Qt::AlignLeft);
  TUlvekHTMLPanel orphan;
  EXPECT_EQ(orphan.HTML(), nullptr);  // built when it gets a parent
  orphan.setParent(&host);
  EXPECT_NE(orphan.HTML(), nullptr);
}

TEST_F(HtmlPanelTest, DownStateOnlyOnALatchingPanel) {
  panel.SetDownColor(0x112233);
  panel.SetNormalColor(0x445566);
  // Ignored while DownButton is false, so the panel stays up and keeps its normal colour.
  panel.SetDown(true);
  EXPECT_FALSE(panel.Down());
  test::Press(panel.HTML(), QPoint(50, 50));
  EXPECT_FALSE(panel.Down());
  EXPECT_EQ(panel.Color(), 0x445566);
  EXPECT_EQ(clicks, 1);

  panel.SetDownButton(true);
  // Each click toggles: down, up, down. The odd number of clicks leaves the panel down, so that
  // SetDown(false) below has a state to clear.
  for (int i = 0; i < 3; ++i) {
    test::Click(panel.HTML(), QPoint(50, 50));
    EXPECT_EQ(panel.Down(), i % 2 == 0);
    EXPECT_EQ(panel.Color(), i % 2 == 0 ? 0x112233 : 0x445566);
  }
  EXPECT_EQ(clicks, 4);  // one click each, not one more from the panel
  panel.SetDown(false);
  EXPECT_EQ(panel.Color(), 0x445566);
  // a click on the panel beside the label is a click, not a toggle
  test::Click(&panel, QPoint(5, 5));
  EXPECT_FALSE(panel.Down());
  EXPECT_EQ(clicks, 5);
}

TEST_F(HtmlPanelTest, ImageByNameBeforeIndex) {
  TSvgImageList list;
  list.Add("help", kSvgRed);
  list.Add("save", kSvgBlue);
  EXPECT_TRUE(panel.GetImageSVG().isEmpty());  // no list
  panel.SetSVGImages(&list);
  EXPECT_TRUE(panel.GetImageSVG().isEmpty());  // neither index nor name
  panel.SetImageIndex(1);
  EXPECT_EQ(panel.GetImageSVG(), kSvgBlue);
  // Index 1 is still set and would give the blue picture; the name wins and gives the red one at
  // index 0.
  panel.SetImageName("HELP");
  EXPECT_EQ(panel.FindSVGByName("HELP"), 0);
  EXPECT_EQ(panel.GetImageSVG(), kSvgRed);
  panel.SetImageName("missing");
  EXPECT_TRUE(panel.GetImageSVG().isEmpty());  // an unknown name shows nothing, whatever the index
  // With the name cleared the index counts again, and 5 lies past the two entries.
  panel.SetImageName(QString());
  panel.SetImageIndex(5);
  EXPECT_TRUE(panel.GetImageSVG().isEmpty());
}

TEST_F(HtmlPanelTest, LabelLayoutBySizeRatio) {
  struct Case {
    TImagePosition position;
    double ratio;
    int rounded, border;
    TRect expect;
  } cases[] = {
      {TImagePosition::ImageLeft, 0.2, 0, 0, TRect(47, 1, 199, 99)},    // 40 + 6, then 1 in
      {TImagePosition::ImageLeft, 0.31, 16, 0, TRect(69, 1, 191, 99)},  // 62 + 6; right less 8
      {TImagePosition::ImageUp, 0.5, 0, 0, TRect(1, 51, 199, 99)},
      {TImagePosition::ImageUp, 0.57, 16, 2, TRect(3, 46, 197, 89)},  // 43 from the top; bottom less 8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ratio);
    // All four values are set in each round, so no case depends on what the one before it left
    // behind.
    panel.SetRounded(c.rounded);
    panel.SetBorderWidth(c.border);
    panel.SetImagePosition(c.position);
    panel.SetSizeRatio(c.ratio);
    // For ImageUp with ratio 0.57, 100 - 57 leaves 43 above the label; border 2 and the inset of 1
    // make the top 46, and the bottom is 100 - 3 - 8 = 89.
    EXPECT_EQ(panel.HTMLRect(), c.expect);
    EXPECT_EQ(panel.HTML()->geometry(), c.expect.ToQRect());
    EXPECT_EQ(panel.HTML()->Alignment(), c.position == TImagePosition::ImageUp ? (Qt::AlignTop | Qt::AlignHCenter)
                                                                               : (Qt::AlignVCenter | Qt::AlignLeft));
  }
}

TEST_F(HtmlPanelTest, ImageRectangles) {
  // ImageLeft: (1, 1, 40, 99), 6 in from the sides and 8 from top and bottom
  EXPECT_EQ(panel.GetImageRect(), TRect(1, 1, 40, 99));
  EXPECT_EQ(panel.SVGImageRect(), TRect(7, 9, 34, 91));
  panel.SetRounded(16);
  // Rounding by 16 moves the rectangle 4 to the right and keeps its width of 27; hovering then
  // moves it 1 back to the left.
  EXPECT_EQ(panel.SVGImageRect(), TRect(11, 9, 38, 91));
  test::Enter(&panel);
  EXPECT_EQ(panel.SVGImageRect(), TRect(10, 9, 37, 91));
  test::Leave(&panel);
  panel.SetRounded(0);
  panel.SetImagePosition(TImagePosition::ImageUp);
  panel.SetSizeRatio(0.5);
  EXPECT_EQ(panel.GetImageRect(), TRect(1, 1, 199, 50));
  // For ImageUp the insets change places: 8 at the sides, 6 at top and bottom.
  EXPECT_EQ(panel.SVGImageRect(), TRect(9, 7, 191, 44));
  // at 144 PPI the insets grow
  SetFormPPI(&host, 144);
  // Insets of 8 and 6 grow by 144 / 96 to 12 and 9, while the outer rectangle stays: 1 + 12 = 13,
  // 1 + 9 = 10, 199 - 12 = 187, 50 - 9 = 41.
  EXPECT_EQ(panel.SVGImageRect(), TRect(13, 10, 187, 41));
}

TEST_F(HtmlPanelTest, HoverMovesImageAndText) {
  struct Case {
    TImagePosition position;
    bool hotTrack;
    int borders;
  } cases[] = {
      {TImagePosition::ImageLeft, true, -1}, {TImagePosition::ImageUp, true, 1}, {TImagePosition::ImageLeft, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.position));
    panel.HotTrack = c.hotTrack;
    panel.SetImagePosition(c.position);
    test::Enter(&panel);
    EXPECT_EQ(panel.HoverOffset(), c.hotTrack ? 1 : 0);
    // Hovering sets all four margins alike, to -1 for ImageLeft and 1 for ImageUp; without
    // HotTrack they stay 0.
    EXPECT_EQ(panel.HTML()->Borders(), QMargins(c.borders, c.borders, c.borders, c.borders));
    test::Leave(&panel);
    EXPECT_EQ(panel.HoverOffset(), 0);
    EXPECT_EQ(panel.HTML()->Borders(), QMargins());
  }
}

TEST_F(HtmlPanelTest, PlainPictureIsDrawnSaturatedAtFourWhenDisabled) {
  TEditImageList pictures(16, 16);
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  pictures.Add(red);
  panel.SetImages(&pictures);
  panel.SetNormalColor(clWhite);
  // Hidden so that only the panel's own painting reaches the image.
  panel.HTML()->hide();
  auto render = [&] {
    QImage img(panel.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    panel.render(&img);
    return img;
  };
  EXPECT_EQ(render().pixelColor(6, 50), QColor(Qt::white));  // no index: no picture
  panel.SetImageIndex(0);
  EXPECT_EQ(panel.PictureOrigin(), QPoint(6, 46));  // (100 - 16) / 2 + 4
  QImage img = render();
  EXPECT_EQ(img.pixelColor(6, 50), QColor(Qt::red));
  // The picture covers columns 6 to 21, so column 5 is the last one before it.
  EXPECT_EQ(img.pixelColor(5, 50), QColor(Qt::white));
  panel.setEnabled(false);
  EXPECT_EQ(panel.PictureOrigin(), QPoint(4, 46));
  img = render();
  const QColor grey = img.pixelColor(4, 50);
  EXPECT_EQ(grey.red(), grey.green());
  EXPECT_EQ(grey.green(), grey.blue());
  EXPECT_NE(grey, QColor(Qt::white));
  // Disabled, the picture starts at 4 and ends at column 19. Column 20 was red while enabled, so
  // white here shows that the picture moved and was not drawn twice.
  EXPECT_EQ(img.pixelColor(20, 50), QColor(Qt::white));
}

TEST_F(HtmlPanelTest, SvgPictureIsDrawnInItsRectangle) {
  TSvgImageList list;
  list.Add("red", kSvgRed);
  panel.SetSVGImages(&list);
  panel.SetImageName("red");
  panel.SetNormalColor(clWhite);
  QImage img(panel.size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  panel.render(&img);
  // The point is near the middle of the SVG rectangle (7, 9, 34, 91), and column 3 lies to the
  // left of it.
  EXPECT_EQ(img.pixelColor(20, 50), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(3, 50), QColor(Qt::white));
  // disabled: the same rectangle, pale and without colour
  panel.setEnabled(false);
  // The image still holds the enabled picture, so it is cleared before the next render.
  img.fill(Qt::white);
  panel.render(&img);
  const QColor pale = img.pixelColor(20, 50);
  // White has equal channels and would pass the colour check below, so it is ruled out first.
  EXPECT_NE(pale, QColor(Qt::white));
  EXPECT_LT(std::abs(pale.red() - pale.green()), 40) << "still coloured";
  EXPECT_EQ(img.pixelColor(3, 50), QColor(Qt::white));
}

TEST_F(HtmlPanelTest, RebuildKeepsTextAndBordersAndFollowsThePPI) {
  // Fixes the starting density, so that the later change to 144 is a real change on any screen.
  SetFormPPI(&host, 96);
  panel.HTML()->SetText("<b>Tile</b>");
  panel.HTML()->SetBorders(QMargins(2, 2, 2, 2));
  THtmlLabel* first = panel.HTML();
  panel.RebuildHTML();
  THtmlLabel* second = panel.HTML();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->Text(), "<b>Tile</b>");
  EXPECT_EQ(second->Borders(), QMargins(2, 2, 2, 2));
  // No event loop runs in the test and processEvents does not carry out deferred deletes, so they
  // are sent explicitly. Afterwards only the new label may remain as a child.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(panel.findChildren<THtmlLabel*>().size(), 1);
  // a paint at another density builds the label again
  QImage img(panel.size(), QImage::Format_RGB32);
  panel.render(&img);
  QCoreApplication::processEvents();
  // A paint at an unchanged density keeps the label, so the replacement below is due to the new
  // PPI alone.
  EXPECT_EQ(panel.HTML(), second);
  SetFormPPI(&host, 144);
  panel.render(&img);
  // Runs whatever the paint has posted before the label is read again.
  QCoreApplication::processEvents();
  EXPECT_NE(panel.HTML(), second);
  EXPECT_EQ(panel.HTML()->Text(), "<b>Tile</b>");
}

TEST_F(HtmlPanelTest, MouseMovesOverTheLabelReachThePanel) {
  QWidget* sender = nullptr;
  QPoint at;
  panel.OnMouseMove = [&](QWidget* s, Qt::KeyboardModifiers, int x, int y) {
    sender = s;
    at = QPoint(x, y);
  };
  test::Move(panel.HTML(), QPoint(12, 7));
  EXPECT_EQ(sender, &panel);
  // The label does not start at the panel's corner, so coordinates mapped to the panel would be
  // larger than these.
  EXPECT_EQ(at, QPoint(12, 7));  // the label's own coordinates
}

// --- credits ---

QString Lines(int n) {
  QString s;
  for (int i = 0; i < n; ++i) s += QStringLiteral("Line %1<br>").arg(i);
  return s;
}

TEST(HtmlCreditTest, ConstructionAndText) {
  QWidget host;
  TUlvekHTMLCredit orphan;
  EXPECT_EQ(orphan.size(), QSize(100, 100));
  EXPECT_EQ(orphan.Speed, 100);
  EXPECT_EQ(orphan.StartOffset, 10);
  EXPECT_FALSE(orphan.Timer()->isActive());
  EXPECT_EQ(orphan.HTML(), nullptr);
  // There is no label yet, so the call has to work without one.
  orphan.SetHTMLText("a");
  orphan.setParent(&host);
  ASSERT_NE(orphan.HTML(), nullptr);
  orphan.SetHTMLText("b");
  EXPECT_EQ(orphan.HTML()->Text(), "b");
}

TEST(HtmlCreditTest, ScrollsUpAndWrapsAfterOneCopy) {
  QWidget host;
  TUlvekHTMLCredit credits(&host);
  credits.Speed = 70;
  credits.StartOffset = 30;
  credits.SetHTMLText(Lines(20));
  credits.StartScroll();
  THtmlLabel* html = credits.HTML();
  // The top is the control's height less StartOffset, 100 - 30 = 70, and the width is what 4
  // pixels on the left leave of 100.
  EXPECT_EQ(html->geometry().topLeft(), QPoint(4, 70));
  EXPECT_EQ(html->width(), 96);
  EXPECT_EQ(html->Borders().right(), 4);
  EXPECT_EQ(credits.HTMLText(), Lines(20) + "<br>" + Lines(20));
  EXPECT_TRUE(credits.Timer()->isActive());
  EXPECT_EQ(credits.Timer()->interval(), 70);
  const int copy = credits.CopyHeight();
  // Scrolling needs a copy taller than the control; a shorter one would stay still and the loop
  // below would not end.
  ASSERT_GT(copy, 100);
  EXPECT_GT(html->height(), copy);  // both copies shown
  credits.ScrollStep();
  EXPECT_EQ(html->y(), 69);
  while (html->y() >= -copy) credits.ScrollStep();
  EXPECT_EQ(html->y(), -copy - 1);
  credits.ScrollStep();
  // From -copy - 1 the label goes down by one copy to -1 and then takes its usual step up to -2.
  // Both copies look alike, so the jump does not show.
  EXPECT_EQ(html->y(), -2);  // back to the start of the second copy's place
  // a second start doubles the doubled text again
  credits.StartScroll();
  EXPECT_GT(credits.CopyHeight(), copy);
  EXPECT_EQ(credits.HTMLText().count("Line 0<"), 4);
}

TEST(HtmlCreditTest, ShortCreditsStayStill) {
  QWidget host;
  TUlvekHTMLCredit credits(&host);
  credits.SetHTMLText("Thanks");
  credits.StartScroll();
  const int top = credits.HTML()->y();
  // With the default StartOffset of 10 the label starts at 100 - 10 = 90. One line is shorter than
  // the control, so the steps below leave it there.
  EXPECT_EQ(top, 90);
  for (int i = 0; i < 5; ++i) credits.ScrollStep();
  EXPECT_EQ(credits.HTML()->y(), top);
}

}  // namespace
}  // namespace ulvek
