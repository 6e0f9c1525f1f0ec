/*
 * Tests the picture button: which image it takes, its colours and pixels, clicks by mouse and key,
 * its drop-down part, check groups, the caption placed outside, and its focus and tab behaviour.
 * Much of this is read from pure queries such as BodyColor, Place or DropDownLines, which need no
 * shown window. Focus tests show and activate the form first, and where the platform grants no
 * focus they either stop or leave out the ring. Colours given as numbers hold red in the lowest
 * byte, so 0x0000FF paints as QColor(255, 0, 0).
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "WidgetEvents.h"
#include "controls/SvgEffects.h"
#include "controls/UlvekBaseForm.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"

namespace ulvek {
namespace {

// Two plain squares, red here and blue below. The image tests compare the bytes, so the two texts
// only have to differ.
const QByteArray kSvgA =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><rect width=\"4\" height=\"4\" "
    "fill=\"#FF0000\"/></svg>";
const QByteArray kSvgB =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><rect width=\"4\" height=\"4\" "
    "fill=\"#0000FF\"/></svg>";

TEST(SvgButtonTest, ImageByIndexOrName) {
  // Declared before the button that points to it, the list outlives the button.
  TSvgImageList list;
  list.Add("Save", kSvgA);
  list.Add("Open", kSvgB);
  TUlvekSVGButton b;
  b.SetSVG("own");
  EXPECT_EQ(b.GetSVGText(), "own");
  b.SetSVGImageList(&list);
  EXPECT_EQ(b.GetSVGText(), "own");  // no index and no name: its own text
  b.SetImageIndex(1);
  EXPECT_EQ(b.GetSVGText(), kSvgB);
  b.SetImageName("SAVE");
  EXPECT_EQ(b.GetSVGText(), kSvgA);  // the name wins, ignoring case
  // A name that is not in the list gives no image at all. Index 1 and the button's own text are
  // both still set, yet neither is used in its place.
  b.SetImageName("missing");
  EXPECT_TRUE(b.GetSVGText().isEmpty());
  EXPECT_FALSE(b.HasImage());
  // Clearing the name hands the choice back to the index. Index 7 is past the two entries, and
  // again the button's own text does not step in.
  b.SetImageName(QString());
  b.SetImageIndex(7);
  EXPECT_FALSE(b.HasImage());
}

TEST(SvgButtonTest, DisabledAndPressedLooks) {
  QWidget parent;
  TUlvekSVGButton b(&parent);
  b.SetSVG(kSvgA);
  b.ColorBackground = 0x111111;
  b.ColorDisabled = 0x222222;
  b.ColorHotTrack = 0x333333;
  EXPECT_EQ(b.BodyColor(), 0x111111);
  // The hover colour applies only with hot tracking on, so this must come before the mouse enters.
  b.SetHotTrack(true);
  test::Enter(&b);
  EXPECT_TRUE(b.Hover());
  EXPECT_EQ(b.BodyColor(), 0x333333);
  test::Leave(&b);
  EXPECT_EQ(b.BodyColor(), 0x111111);
  // The mouse has left by now, so the disabled colour is compared with the plain body and not with
  // the hover look.
  b.setEnabled(false);
  EXPECT_EQ(b.BodyColor(), 0x222222);
  EXPECT_DOUBLE_EQ(b.ImageSaturation(), kDisabledSaturation);
  b.setEnabled(true);
  EXPECT_DOUBLE_EQ(b.ImageSaturation(), 1.0);
  test::Press(&b, QPoint(5, 5));
  EXPECT_TRUE(b.Pressed());
  EXPECT_DOUBLE_EQ(b.ImageOpacity(), kPressedOpacity);
  b.SetRounded(3);
  EXPECT_DOUBLE_EQ(b.ImageOpacity(), 1.0);  // a rounded button shows no pressed look
  test::Release(&b, QPoint(5, 5));
  EXPECT_FALSE(b.Pressed());
}

TEST(SvgButtonTest, BodyAndFocusRingPixels) {
  QWidget parent;
  parent.resize(200, 100);
  TUlvekSVGButton b(&parent);
  b.ColorBackground = 0x0000FF;
  b.ColorBorder = 0x0000FF;
  b.ColorFocus = 0x00FF00;
  parent.show();
  QImage img = b.grab().toImage();
  EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 0, 0));  // no border while equal to the body
  b.setFocus();
  QApplication::setActiveWindow(&parent);
  // Focus is asked for again because the first request came before the window was activated. If it
  // is still refused, the ring pixels are not checked.
  b.setFocus();
  if (b.hasFocus()) {
    img = b.grab().toImage();
    // The ring lies one pixel inside the edge: column 1 is green while column 0 keeps the body
    // colour.
    EXPECT_EQ(img.pixelColor(1, 10), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(0, 10), QColor(255, 0, 0));
  }
  b.SetColorBorder(0x000000);
  img = b.grab().toImage();
  // Black differs from the body, so the border is now drawn. With focus it is looked for one row
  // further in, hence row 1 or row 0.
  EXPECT_EQ(img.pixelColor(50, b.hasFocus() ? 1 : 0), QColor(0, 0, 0));
}

TEST(SvgButtonTest, ClickKeysAndModalResult) {
  TUlvekBaseForm form;
  TUlvekSVGButton b(&form);
  int clicks = 0;
  b.OnClick = [&] { ++clicks; };
  // Starting from 5 shows that a click writes the button's result to the form even when that
  // result is 0.
  form.SetModalResult(5);
  b.ModalResult = 0;
  test::Click(&b, QPoint(5, 5));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(form.ModalResult(), 0);
  b.ModalResult = 6;
  test::Key(&b, Qt::Key_Return);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(form.ModalResult(), 6);
  EXPECT_FALSE(b.Pressed());
  // Escape does nothing until Cancel is set, so the count stays at 2 here and rises only with the
  // next Escape.
  test::Key(&b, Qt::Key_Escape);
  EXPECT_EQ(clicks, 2);
  b.Cancel = true;
  test::Key(&b, Qt::Key_Escape);
  EXPECT_EQ(clicks, 3);
  b.ClickOnEnter = false;
  test::Key(&b, Qt::Key_Return);
  EXPECT_EQ(clicks, 3);
  // A release outside the button is no click.
  test::Press(&b, QPoint(5, 5));
  // The button is still pressed when the mouse is let go at x = 500, far to its right.
  test::Release(&b, QPoint(500, 5));
  EXPECT_EQ(clicks, 3);
  b.setEnabled(false);
  test::Click(&b, QPoint(5, 5));
  EXPECT_EQ(clicks, 3);
}

TEST(SvgButtonTest, DropDownPartOpensTheMenu) {
  QWidget parent;
  parent.resize(300, 200);
  TUlvekSVGButton b(&parent);
  QMenu menu;
  menu.addAction("one");
  b.DropDownMenu = &menu;
  int dropped = 0;
  b.OnDropDown = [&] { ++dropped; };
  parent.show();
  test::Click(&b, QPoint(5, 5));
  EXPECT_EQ(dropped, 0);  // without DropDownButton the menu stays shut
  b.DropDownButton = true;
  test::Click(&b, QPoint(5, 5));
  EXPECT_EQ(dropped, 1);
  // The click returns while the menu is still open, so the test has to hide it itself.
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
}

TEST(SvgButtonTest, DropDownArrowLines) {
  TUlvekSVGButton b;
  b.resize(100, 25);
  b.DropDownButton = true;
  b.DropDownPosition = TDropDownPosition::dpRight;
  auto lines = b.DropDownLines();
  ASSERT_EQ(lines.size(), 6u);
  // x = 100 - 6 - 4 - 1, y = (25 - 6) / 2 + 2 - 1: a downward triangle.
  EXPECT_EQ(lines[0], TRect(89, 10, 100, 10));
  // Each row is one pixel shorter at both ends than the row above: five steps turn 89 to 100 at y
  // = 10 into 94 to 95 at y = 15.
  EXPECT_EQ(lines[5], TRect(94, 15, 95, 15));
  b.DropDownDirection = TDropDownDirection::ddUp;
  lines = b.DropDownLines();
  // Pointing up, the rows still run from top to bottom, so the shortest one now comes first.
  EXPECT_EQ(lines[0], TRect(94, 10, 95, 10));
  b.DropDownDirection = TDropDownDirection::ddNowhere;
  EXPECT_TRUE(b.DropDownLines().empty());
  b.DropDownDirection = TDropDownDirection::ddDown;
  b.DropDownPosition = TDropDownPosition::dpLeft;
  EXPECT_EQ(b.DropDownLines()[0].Left, 4 - 1);
}

TEST(SvgButtonTest, CheckGlyphAndGrouping) {
  TUlvekSVGButton b;
  // Turning the check glyph on also puts the button into group 1 and lets all buttons of the group
  // be up. Without the latter the second click below could not raise it again.
  b.SetUseCheckGlyph(true);
  EXPECT_TRUE(b.UseCheckGlyph());
  EXPECT_EQ(b.GroupIndex, 1);
  EXPECT_TRUE(b.AllowAllUp);
  b.SetUseCheckGlyph(false);
  EXPECT_TRUE(b.UseCheckGlyph());  // switching off has no effect
  test::Click(&b, QPoint(5, 5));
  EXPECT_TRUE(b.Down());
  test::Click(&b, QPoint(5, 5));
  EXPECT_FALSE(b.Down());
}

TEST(SvgButtonTest, PlacementAndAutoWidth) {
  TUlvekSVGButton b;
  b.resize(120, 30);
  b.SetCaption("Save");
  const TRect t = b.CalcCaptionRect();
  EXPECT_GT(t.Width(), 0);
  auto pl = b.Place();
  EXPECT_TRUE(pl.Image.IsEmpty());
  EXPECT_EQ(pl.Caption.Left, (120 - t.Width()) / 2);
  b.SetSVG(kSvgA);
  pl = b.Place();
  // The image takes 30 pixels from x = 2, ending at 32. The caption then follows at 32 + 2 + 3 =
  // 37 and is no longer centred.
  EXPECT_EQ(pl.Image, TRect(2, 4, 32, 26));
  EXPECT_EQ(pl.Caption.Left, 32 + 2 + 3);
  EXPECT_EQ(b.GetAutoWidth(), t.Width() + 4 + 30);
  b.DropDownButton = true;
  // The drop-down part adds 6 + 4, the same two numbers that place the arrow at the right edge.
  EXPECT_EQ(b.GetAutoWidth(), t.Width() + 6 + 4 + 4 + 30);
  b.SetCaptionOutside(true);
  // A caption shown outside takes no room within the button.
  EXPECT_TRUE(b.CalcCaptionRect().IsEmpty());
}

TEST(SvgButtonTest, OutsideCaptionLabelBesideTheButton) {
  QWidget parent;
  parent.resize(400, 200);
  TUlvekSVGButton b(&parent);
  b.setGeometry(10, 20, 25, 25);
  b.SetCaption("Outside");
  b.SetCaptionOutside(true);
  parent.show();
  (void)b.grab();
  // The label is looked for only after a paint. It belongs to the button's parent, since a child
  // would be clipped to the 25 pixels of the button, and it starts at 10 + 25 + 4 = 39.
  ASSERT_NE(b.OutsideLabel(), nullptr);
  EXPECT_EQ(b.OutsideLabel()->parentWidget(), &parent);
  EXPECT_EQ(b.OutsideLabel()->x(), 10 + 25 + 4);
  EXPECT_EQ(b.OutsideLabel()->Caption, "Outside");
}

}  // namespace
}  // namespace ulvek

namespace ulvek {
namespace {

TEST(SvgButtonFocusTest, AClickLeavesTheFocusInTheFieldBeingEdited) {
  QWidget form;
  form.resize(300, 120);
  auto* edit = new TUlvekEdit(&form);
  edit->setGeometry(10, 10, 120, 21);
  edit->SetEditType(TEditControlType::AEInteger);
  edit->setText(QString());
  auto* save = new TUlvekSVGButton(&form);
  save->setGeometry(10, 50, 100, 25);
  save->SetCaption(QStringLiteral("Save"));
  // the form's save check: stop while the focused field fails its rules
  int errors = 0;
  edit->onError = [&](TUlvekEdit*, const QString&, TEditError) { ++errors; };
  bool stopped = false;
  QWidget* focusedAtClick = nullptr;
  save->OnClick = [&] {
    // The focused widget is noted inside the click handler, because that is the moment at which a
    // save check would look for the field to validate.
    focusedAtClick = QApplication::focusWidget();
    if (auto* e = qobject_cast<TUlvekEdit*>(focusedAtClick); e && !e->ValidateText()) stopped = true;
  };
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  edit->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(edit->hasFocus()) << "no window focus on this platform";
  edit->setText(QStringLiteral("5-"));  // no number
  QTest::mouseClick(save, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(focusedAtClick, edit);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_TRUE(stopped);
  // The one report comes from ValidateText in the click handler. Had the click also taken the
  // focus away, focusedAtClick would not be the edit and the save would not have been stopped.
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(edit->text(), QStringLiteral("5-"));
  // Tab still reaches the button
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_TRUE(save->hasFocus());
}

TEST(SvgButtonGroupTest, ButtonsOfOneGroupAreExclusive) {
  QWidget parent;
  parent.resize(400, 60);
  TUlvekSVGButton* b[3];
  for (int i = 0; i < 3; ++i) {
    b[i] = new TUlvekSVGButton(&parent);
    b[i]->setGeometry(i * 110, 5, 100, 25);
    // This puts each of the three into group 1.
    b[i]->SetUseCheckGlyph(true);
  }
  auto* other = new TUlvekSVGButton(&parent);  // another group
  other->setGeometry(0, 32, 100, 25);
  other->GroupIndex = 2;
  parent.show();
  // The button of group 2 goes down first, so that the later clicks in group 1 could raise it by
  // mistake if groups were not kept apart.
  QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(b[0], Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(b[0]->Down());
  QTest::mouseClick(b[2], Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(b[0]->Down());
  EXPECT_FALSE(b[1]->Down());
  EXPECT_TRUE(b[2]->Down());
  EXPECT_TRUE(other->Down());
  // Setting the state from code raises the rest of the group just as a click does.
  b[1]->SetDown(true);
  EXPECT_FALSE(b[2]->Down());
  // all may be up: a second click raises it
  QTest::mouseClick(b[1], Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(b[1]->Down());
}

TEST(SvgButtonTabOrderTest, TabOrderPlacesTheButtonAmongItsSiblings) {
  QWidget form;
  form.resize(300, 200);
  auto* first = new QLineEdit(&form);
  auto* button = new TUlvekSVGButton(&form);
  auto* last = new QLineEdit(&form);
  first->setGeometry(10, 10, 100, 21);
  button->setGeometry(10, 40, 100, 25);
  last->setGeometry(10, 80, 100, 21);
  // The order counts from 0 among the siblings as created, so the middle widget starts at 1. Moved
  // to 2 it comes after last, and Tab then goes from first to last to the button.
  EXPECT_EQ(button->TabOrder(), 1);
  button->SetTabOrder(2);
  EXPECT_EQ(button->TabOrder(), 2);
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  first->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(first->hasFocus()) << "no window focus on this platform";
  QTest::keyClick(first, Qt::Key_Tab);
  EXPECT_TRUE(last->hasFocus());
  QTest::keyClick(last, Qt::Key_Tab);
  EXPECT_TRUE(button->hasFocus());
  button->SetTabOrder(0);
  EXPECT_EQ(button->TabOrder(), 0);
  button->SetTabStop(false);
  // A button that is no tab stop has no place in the order, and -1 says so.
  EXPECT_EQ(button->TabOrder(), -1);
  // SetFocus takes the focus only as a tab stop
  first->setFocus(Qt::MouseFocusReason);
  button->SetFocus();
  EXPECT_TRUE(first->hasFocus());
  button->SetTabStop(true);
  button->SetFocus();
  EXPECT_TRUE(button->hasFocus());
}

}  // namespace
}  // namespace ulvek
