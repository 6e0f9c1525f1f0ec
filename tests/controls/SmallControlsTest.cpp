/*
 * Drives a check box, a splitter's size rule, a masked edit and a memo, mostly through synthetic
 * mouse, key and focus events, and reads their state back. The widget tests build the host before
 * the controls, so the controls are destroyed first and the host never deletes an object on the
 * stack. What depends on painting or real focus is checked only after the host is shown and events
 * have run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTest>

#include "controls/Dpi.h"
#include "controls/Glyphs.h"
#include "controls/HtmlLabel.h"
#include "controls/UlvekCheckBox.h"
#include "tests/controls/WidgetEvents.h"

namespace ulvek {
namespace {

TEST(CheckBoxTest, ClickFlipsAndMarksModifiedUnlessDisabled) {
  QWidget host;
  TUlvekCheckBox box(&host);
  int clicks = 0;
  box.OnClick = [&](TUlvekCheckBox*) { ++clicks; };
  test::Press(&box, QPoint(5, 5));
  EXPECT_TRUE(box.Checked());
  EXPECT_TRUE(box.Modified());
  EXPECT_EQ(clicks, 1);
  test::Press(&box, QPoint(5, 5), Qt::RightButton);
  EXPECT_TRUE(box.Checked());
  box.setEnabled(false);
  test::Press(&box, QPoint(5, 5));
  EXPECT_TRUE(box.Checked());
  EXPECT_EQ(clicks, 1);
}

TEST(CheckBoxTest, AutoSizeAt96) {
  QWidget host;
  TUlvekCheckBox box(&host);
  box.SetCaption(QStringLiteral("Flammable"));
  box.SetAutoSize(true);
  const int glyph = PointsToPixels(box.font().pointSizeF() + 1, 96);
  const int caption = box.fontMetrics().horizontalAdvance(QStringLiteral("Flammable"));
  // The glyph is one point larger than the font, turned into pixels at 96 dpi. The control comes
  // out 4 pixels wider than GetAutoWidth reports, so the two values are not interchangeable.
  EXPECT_EQ(box.GetAutoWidth(), glyph + 4 + caption + 2);
  EXPECT_EQ(box.width(), glyph + 4 + caption + 2 + 4);
}

TEST(CheckBoxTest, HtmlCaptionStaysAndFlips) {
  QWidget host;
  TUlvekCheckBox box(&host);
  box.SetCaption(QStringLiteral("<b>bold</b>"));
  box.SetUseHTML(true);
  ASSERT_NE(box.HTML(), nullptr);
  box.SetUseHTML(false);
  EXPECT_NE(box.HTML(), nullptr);
  // The label outlives the switch back to plain text, and a press on it must still flip the box.
  test::Press(box.HTML(), QPoint(2, 2));
  EXPECT_TRUE(box.Checked());
}

// A page holds hundreds of statement boxes of which a few are seen: the HTML
// caption is made when the box is first painted, and then looks as one made
// at once.
TEST(CheckBoxTest, HtmlCaptionIsMadeWhenFirstPainted) {
  QWidget host;
  host.resize(300, 60);
  TUlvekCheckBox lazy(&host), eager(&host);
  for (TUlvekCheckBox* box : {&lazy, &eager}) {
    box->setGeometry(0, box == &lazy ? 0 : 30, 280, 24);
    box->SetCaption(QStringLiteral("<b>P280</b> Wear protective gloves"));
    box->SetUseHTML(true);
  }
  // MadeHTML only looks, whereas HTML makes the label, so asking the lazy box for HTML here would
  // spoil the test.
  EXPECT_EQ(lazy.MadeHTML(), nullptr);
  ASSERT_NE(eager.HTML(), nullptr);  // asked for: made at once
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QApplication::processEvents();
  ASSERT_NE(lazy.MadeHTML(), nullptr);
  EXPECT_EQ(lazy.MadeHTML()->Text(), eager.HTML()->Text());
  EXPECT_EQ(lazy.grab().toImage(), eager.grab().toImage());
  // a caption set later reaches the made label
  lazy.SetCaption(QStringLiteral("<b>P281</b> Use personal protective equipment"));
  EXPECT_EQ(lazy.MadeHTML()->Text(), QStringLiteral("<b>P281</b> Use personal protective equipment"));
}

TEST(SizerTest, DragStopsNearTheMinimum) {
  // A step that would reach the minimum is refused whole: 210 - 5 gives 205, but 205 - 5 would
  // land on 200, so the size stays 205.
  const struct {
    int Size, Delta, Minimum, Expected;
  } cases[] = {
      {300, 10, 200, 310}, {300, -40, 200, 260}, {210, -5, 200, 205}, {205, -5, 200, 205}, {220, -10, 200, 210}};
  for (const auto& c : cases) EXPECT_EQ(TUlvekSizer::DragSize(c.Size, c.Delta, c.Minimum), c.Expected) << c.Size;
}

TEST(MaskedEditTest, IncompleteValueIsKeptAndReported) {
  QWidget host;
  TUlvekMaskedEdit edit(&host);
  // Each 9 demands a digit, and the backslash makes N a literal, since N is itself a mask
  // character. "49" fills two of the six digits, "491230" all of them.
  edit.setInputMask(QStringLiteral("99°99'99\"\\N"));
  edit.setText(QStringLiteral("49"));
  int errors = 0;
  edit.onError = [&](TUlvekMaskedEdit*, const QString&, TEditError code) {
    ++errors;
    EXPECT_EQ(code, TEditError::ErrInvalidValue);
  };
  // Sent straight to the edit, the event needs no real window focus.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&edit, &out);
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(edit.text().startsWith(QStringLiteral("49")));
  edit.setText(QStringLiteral("491230"));
  EXPECT_TRUE(edit.ValidateEdit());
}

TEST(MaskedEditTest, EnterGoesToThePreviousControl) {
  QWidget host;
  TUlvekMaskedEdit a(&host), b(&host);
  host.show();
  QApplication::setActiveWindow(&host);
  b.setFocus();
  QApplication::processEvents();
  if (!b.hasFocus()) GTEST_SKIP() << "no focus on this platform";
  test::Key(&b, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(a.hasFocus());
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(&a, &typed);
  EXPECT_TRUE(a.Modified());
}

TEST(MemoTest, RoundedClipsTheWindow) {
  QWidget host;
  TUlvekMemo memo(&host);
  memo.resize(100, 60);
  // An empty mask means that the widget is not clipped at all. Rounding cuts off the corner at 0,
  // 0 and keeps the centre at 50, 30.
  EXPECT_TRUE(memo.mask().isEmpty());
  memo.SetRounded(10);
  EXPECT_FALSE(memo.mask().isEmpty());
  EXPECT_FALSE(memo.mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(memo.mask().contains(QPoint(50, 30)));
}

}  // namespace
}  // namespace ulvek
