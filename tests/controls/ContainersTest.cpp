/*
 * Checks the geometry and painting of the group box, the scroll box and the colour button. The
 * group box is read through Frame(), which gives its lines, caption text and insets as plain data.
 * The scroll box keeps its caption in a label on the parent widget, so its tests need a parent and
 * move the box inside it. Painted colours are read back from grabbed images.
 */
#include <gtest/gtest.h>

#include "WidgetEvents.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekColorButton.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekScrollBox.h"

namespace ulvek {
namespace {

TEST(GroupBoxTest, FrameStartsBelowHalfTheCaption) {
  TUlvekGroupBox box;
  box.resize(200, 100);
  box.Ctl3D = false;
  TUlvekGroupBox::TFrame f = box.Frame();
  // Height 2 stands for no caption: the formula for the first line, height / 2 - 1, then gives 0,
  // the top of the box.
  EXPECT_EQ(f.CaptionHeight, 2);
  ASSERT_EQ(f.Lines.size(), 2u);  // BorderWidth 2
  EXPECT_EQ(f.Lines[0], TRect(0, 0, 200, 100));
  EXPECT_EQ(f.Lines[1], TRect(1, 1, 199, 99));
  box.SetCaption("   ");
  EXPECT_EQ(box.Frame().CaptionHeight, 2);
  box.SetCaption("Storage");
  f = box.Frame();
  const int h = QFontMetrics(box.font()).height();
  EXPECT_EQ(f.CaptionHeight, h);
  EXPECT_EQ(f.Lines[0].Top, h / 2 - 1);
  EXPECT_EQ(f.CaptionText, " Storage ");
  EXPECT_EQ(f.CaptionInset, 8);
  // A caption that already begins with a space is taken as it is, without a space added at the
  // end.
  box.SetCaption(" Lead");
  EXPECT_EQ(box.Frame().CaptionText, " Lead");
}

TEST(GroupBoxTest, Ctl3DDrawsOneLineAndTheHighlight) {
  TUlvekGroupBox box;
  box.resize(200, 100);
  box.Ctl3D = true;
  box.BorderWidth = 4;
  const auto f = box.Frame();
  EXPECT_EQ(f.Lines.size(), 1u);
  // The highlight is the frame rectangle moved one pixel right and down.
  EXPECT_EQ(f.Highlight, TRect(1, 1, 201, 101));
}

TEST(GroupBoxTest, RoundedFrame) {
  TUlvekGroupBox box;
  box.resize(200, 100);
  box.Rounded = 4;
  box.SetCaption("Box");
  const auto f = box.Frame();
  EXPECT_TRUE(f.Lines.empty());
  EXPECT_EQ(f.CaptionInset, 14);
  const int top = f.CaptionHeight / 2 - 1;
  EXPECT_EQ(f.RoundRect, TRect(0, top, 199, 99 + top));
}

TEST(ScrollBoxTest, CaptionLabelFollowsTheBox) {
  QWidget parent;
  parent.resize(400, 300);
  TUlvekScrollBox box(&parent);
  box.setGeometry(20, 40, 200, 100);
  parent.show();
  ASSERT_NE(box.CaptionLabel(), nullptr);
  EXPECT_EQ(box.CaptionLabel()->parentWidget(), &parent);
  EXPECT_TRUE(box.CaptionLabel()->isHidden());
  box.SetCaption("Workplaces");
  EXPECT_FALSE(box.CaptionLabel()->isHidden());
  // The label starts 8 pixels right of the box's left edge: 20 + 8 here, 50 + 8 after the move.
  EXPECT_EQ(box.CaptionLabel()->x(), 28);
  const int h = QFontMetrics(box.CaptionLabel()->font()).height();
  EXPECT_EQ(box.CaptionLabel()->y(), 40 - h / 2);
  box.move(50, 60);
  EXPECT_EQ(box.CaptionLabel()->x(), 58);
  // The label is a sibling of the box, so Qt does not hide it along with the box.
  box.hide();
  EXPECT_TRUE(box.CaptionLabel()->isHidden());
  box.show();
  EXPECT_FALSE(box.CaptionLabel()->isHidden());
  box.SetCaption(QString());
  EXPECT_TRUE(box.CaptionLabel()->isHidden());
}

TEST(ScrollBoxTest, NoBorderAtWidthZero) {
  QWidget parent;
  parent.resize(200, 200);
  parent.setAutoFillBackground(true);
  QPalette pal;
  pal.setColor(QPalette::Window, Qt::white);
  parent.setPalette(pal);
  TUlvekScrollBox box(&parent);
  box.setGeometry(10, 10, 100, 100);
  box.BorderColor = 0x0000FF;
  box.Rounded = 10;
  parent.show();
  QImage img = parent.grab().toImage();
  // (60, 10) is on the top edge, 50 pixels from the corner and so clear of any rounding.
  EXPECT_NE(img.pixelColor(60, 10), QColor(255, 0, 0));
  box.SetBorderWidth(1);
  box.Rounded = 0;
  img = parent.grab().toImage();
  EXPECT_EQ(img.pixelColor(60, 10), QColor(255, 0, 0));
}

TEST(ColorButtonTest, SwatchAndCaptionGeometry) {
  QWidget form;
  TUlvekColorButton b(&form);
  b.resize(100, 22);
  b.SetCaption("Modified");
  // The swatch is 14 pixels square and centred in the height, (22 - 14) / 2 = 4; the caption
  // begins 4 pixels after its right edge.
  EXPECT_EQ(b.SwatchRect(), TRect(4, 4, 18, 18));
  EXPECT_EQ(b.CaptionOrigin().x(), 22);
  test::Enter(&b);
  EXPECT_EQ(b.SwatchRect(), TRect(5, 4, 19, 18));
  EXPECT_EQ(b.CaptionOrigin().x(), 23);
  // The pointer is still over the button, so switching hot tracking off must undo the one pixel
  // shift at once.
  b.SetHotTrack(false);
  EXPECT_EQ(b.SwatchRect().Left, 4);
  EXPECT_EQ(b.BackgroundColor(), clWhite);
  TLabelPanel panel;
  panel.SetColor(0x123456);
  TUlvekColorButton onPanel(&panel);
  EXPECT_EQ(onPanel.BackgroundColor(), 0x123456);
}

TEST(ColorButtonTest, PickingAColour) {
  TUlvekColorButton b;
  b.resize(100, 22);
  int clicks = 0;
  b.OnClick = [&] { ++clicks; };
  // False means the choice was cancelled: the colour stays and OnClick is not called.
  b.PickColor = [](TColor&) { return false; };
  b.SetSelectedColor(0x00FF00);
  test::Click(&b, QPoint(5, 5));
  EXPECT_EQ(b.SelectedColor(), 0x00FF00);
  EXPECT_EQ(clicks, 0);
  b.PickColor = [](TColor& c) {
    // The picker is handed the current colour to start from and writes its choice into the same
    // variable.
    EXPECT_EQ(c, 0x00FF00);
    c = 0x0000FF;
    return true;
  };
  test::Click(&b, QPoint(5, 5));
  EXPECT_EQ(b.SelectedColor(), 0x0000FF);
  EXPECT_EQ(clicks, 1);
  const QImage img = b.grab().toImage();
  EXPECT_EQ(img.pixelColor(10, 10), QColor(255, 0, 0));
  // (1, 1) is outside the swatch and shows the white background.
  EXPECT_EQ(img.pixelColor(1, 1), QColor(255, 255, 255));
}

}  // namespace
}  // namespace ulvek
