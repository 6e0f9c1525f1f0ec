/*
 * Checks how the controls turn a form's pixels-per-inch into scaled sizes, and how rounded
 * rectangles and a parent's colour come out. The scaling tests store a value on a form with
 * SetFormPPI and read it back through child widgets, so the form is the one place that holds it.
 * The drawing tests paint into small white images and compare whole images, which needs no stored
 * reference picture.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "controls/Dpi.h"
#include "controls/Drawing.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace ulvek {
namespace {

// The factors are exact in binary, so the halves are real ties: 5 x 1.5 = 7.5 goes up to 8, while
// 3 x 1.5 = 4.5 and 1 x 2.5 = 2.5 go down to 4 and 2.
TEST(DpiTest, ScaleValueRoundsHalvesToEven) {
  struct {
    int Value;
    double Factor;
    int Expected;
  } cases[] = {{46, 1.5, 69}, {5, 1.5, 8},   {3, 1.5, 4},     {1, 2.5, 2}, {12, 1.25, 15},
               {6, 1.25, 8},  {-3, 1.5, -4}, {100, 1.0, 100}, {0, 3.0, 0}};
  for (const auto& c : cases) EXPECT_EQ(ScaleValue(c.Value, c.Factor), c.Expected) << c.Value << " x " << c.Factor;
}

TEST(DpiTest, ControlPPIComesFromTheForm) {
  EXPECT_EQ(GetControlPPI(nullptr), 96);
  QWidget loose;
  EXPECT_EQ(GetControlPPI(&loose), 96);
  QWidget form;
  SetFormPPI(&form, 144);
  // Two levels of nesting make the lookup climb past a parent that has no value of its own.
  QWidget panel(&form);
  QWidget control(&panel);
  EXPECT_EQ(GetControlPPI(&form), 144);
  EXPECT_EQ(GetControlPPI(&control), 144);
  EXPECT_DOUBLE_EQ(GetScaleFactor(&control), 1.5);
  EXPECT_EQ(ScaleValue(46, GetScaleFactor(&control)), 69);
  EXPECT_DOUBLE_EQ(GetScaleFactor(&loose), 1.0);
}

TEST(DpiTest, MonitorDpiIsFixedAt96InTests) {
  QWidget form;
  QWidget control(&form);
  EXPECT_EQ(GetControlMonitorPPI(nullptr), 96);
  EXPECT_EQ(GetControlMonitorPPI(&control), 96);
  EXPECT_EQ(GetMonitorDpi(nullptr), 96);
}

TEST(DpiTest, CaptionMetrics) {
  QWidget form;
  SetFormPPI(&form, 96);
  TCaptionMetrics m = GetCaptionMetrics(&form, 0);
  EXPECT_EQ(m.Top, 31);
  EXPECT_EQ(m.Left, 8);
  m = GetCaptionMetrics(&form, 1);
  EXPECT_EQ(m.Top, 23);
  EXPECT_EQ(m.Left, 1);
  SetFormPPI(&form, 144);
  m = GetCaptionMetrics(&form, 0);
  EXPECT_EQ(m.Top, 46);  // 46.5 to even
  EXPECT_EQ(m.Left, 12);
  EXPECT_GE(GetCaptionMetrics(nullptr, 1).Left, 0);
}

QImage DrawRound(int radius) {
  QImage img(40, 30, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  DrawRoundRectGP(p, 2, 2, 35, 25, radius, clBlack, 1);
  return img;
}

TEST(DrawingTest, RadiusZeroOrNegativeDrawsRadiusTwo) {
  EXPECT_EQ(EffectiveRadius(0), 2);
  EXPECT_EQ(EffectiveRadius(-7), 2);
  EXPECT_EQ(EffectiveRadius(5), 5);
  EXPECT_EQ(DrawRound(0), DrawRound(2));
  EXPECT_EQ(DrawRound(-3), DrawRound(2));
  EXPECT_NE(DrawRound(8), DrawRound(2));
}

TEST(DrawingTest, EmptyRectangleDrawsNothing) {
  QImage img(20, 20, QImage::Format_ARGB32);
  img.fill(Qt::white);
  // QImage shares its pixels until one copy is painted on, so this keeps the blank state.
  QImage before = img;
  QPainter p(&img);
  // The first call has equal left and right (5 and 5), the second equal top and bottom.
  DrawRoundRectGP(p, 5, 5, 5, 15, 3, clBlack, 1);
  FillRoundRectGP(p, 5, 5, 15, 5, 3, clBlack, 1);
  p.end();
  EXPECT_EQ(img, before);
}

TEST(DrawingTest, CornerBoxesAreCappedByTheSize) {
  const QRectF b = RoundRectPath(0, 0, 10, 6, 20).boundingRect();
  EXPECT_NEAR(b.width(), 10, 0.01);
  EXPECT_NEAR(b.height(), 6, 0.01);
}

TEST(DrawingTest, RectangleFormUsesWidthAndHeightAsFarCorner) {
  // (Left 4, Top 0, Width 20, Height 10) draws from x 4 to x 20.
  QImage a(30, 12, QImage::Format_ARGB32), b(30, 12, QImage::Format_ARGB32);
  a.fill(Qt::white);
  b.fill(Qt::white);
  {
    QPainter p(&a);
    // This rectangle is 20 wide and 10 high, so it must match the plain call ending at x 20, not
    // at its own right edge 24.
    DrawRoundRectGP(p, TRect(4, 0, 24, 10), 3, clBlack, 1);
    QPainter q(&b);
    DrawRoundRectGP(q, 4, 0, 20, 10, 3, clBlack, 1);
  }
  EXPECT_EQ(a, b);
}

TEST(DrawingTest, ControlColourOfParent) {
  QWidget w;
  QPalette pal;
  pal.setColor(QPalette::Window, QColor(10, 20, 30));
  w.setPalette(pal);
  QWidget child(&w);
  EXPECT_EQ(ParentColorOf(&child), RGBColor(10, 20, 30));
  // A Color property wins over the palette set above.
  w.setProperty("Color", 0x123456);
  EXPECT_EQ(ParentColorOf(&child), 0x123456);
  EXPECT_EQ(ParentColorOf(&w), clWhite);
}

}  // namespace
}  // namespace ulvek
