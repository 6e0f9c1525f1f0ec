/*
 * Drives the frameless form that draws its own caption bar, buttons and frame line, partly through
 * its methods and partly with simulated mouse input. Geometry is compared to the pixel, so the
 * tests count on a screen of 96 pixels per inch. Moves and resizes are sent to the window handle,
 * from where Qt passes them to the widget under the mouse, and OnSizeMove collects their start and
 * end in a list. What is painted, the frame line and the glyphs, is judged from grabbed images.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWindow>

#include "WidgetEvents.h"
#include "controls/AlignLayout.h"
#include "controls/Dpi.h"
#include "controls/UlvekBaseForm.h"
#include "controls/UlvekMarquee.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekTabSet.h"
#include "tests/support/Artefacts.h"

namespace ulvek {
namespace {

TEST(BaseFormTest, ResizeEdgesHaveNoCorners) {
  TUlvekBaseForm form;
  form.resize(400, 300);
  // On a form of 400 by 300 the edges reach to x 20, y 20, x 380 and y 280. Where two zones
  // overlap a side wins: (0, 0) is Left rather than Top, and (400, 299) is Right rather than
  // Bottom.
  const struct {
    QPoint P;
    TFormHit Hit;
  } cases[] = {
      {{20, 150}, TFormHit::Left},    {{0, 0}, TFormHit::Left},       {{21, 20}, TFormHit::Top},
      {{21, 21}, TFormHit::Client},   {{380, 150}, TFormHit::Right},  {{400, 299}, TFormHit::Right},
      {{200, 280}, TFormHit::Bottom}, {{200, 279}, TFormHit::Client}, {{0, 299}, TFormHit::Left},
  };
  for (const auto& c : cases) EXPECT_EQ(form.HitTest(c.P), c.Hit) << c.P.x() << "," << c.P.y();
  form.SetMinMaxButtons(false);
  // Without these buttons the edge zones are gone, so the same point now counts as inside.
  EXPECT_EQ(form.HitTest(QPoint(0, 0)), TFormHit::Client);
  EXPECT_EQ(form.minimumSize(), form.maximumSize());  // no resizing at all
  form.SetMinMaxButtons(true);
  EXPECT_NE(form.minimumSize(), form.maximumSize());
}

TEST(BaseFormTest, CaptionButtonsLineUpFromTheRight) {
  TUlvekBaseForm form;
  form.resize(600, 300);
  form.show();
  TUlvekCaption* bar = form.CaptionBar();
  EXPECT_EQ(bar->height(), 31);
  // One pixel is left free on each side for the line: 600 - 2 = 598.
  EXPECT_EQ(bar->geometry(), QRect(1, 1, 598, 31));  // inside the frame line
  TUlvekQuickButton* quit = form.GetCaptionButton(0);
  TUlvekQuickButton* max = form.GetCaptionButton(1);
  TUlvekQuickButton* min = form.GetCaptionButton(2);
  TUlvekQuickButton* help = form.GetCaptionButton(3);
  ASSERT_TRUE(quit && max && min && help);
  EXPECT_EQ(form.HelpButton(), help);
  // Kinds 0 to 3 exist from the start; kind 4 has to be created first.
  EXPECT_EQ(form.GetCaptionButton(4), nullptr);
  EXPECT_EQ(quit->width(), 46);
  EXPECT_EQ(quit->x() + quit->width(), bar->width() - 2);
  EXPECT_EQ(max->x() + max->width(), quit->x());
  EXPECT_EQ(min->x() + min->width(), max->x());
  EXPECT_EQ(help->x() + help->width(), min->x());
  EXPECT_EQ(quit->y(), 2);
  // The bar's height less 2 pixels above and 2 below.
  EXPECT_EQ(quit->height(), 31 - 4);
  EXPECT_EQ(quit->Caption(), QString(QChar(kGlyphQuit)));
  EXPECT_EQ(max->Caption(), QString(QChar(kGlyphMax)));
  TUlvekQuickButton* lang = form.CreateCaptionButton(4);
  // Puts the new button into the row, to the left of help.
  form.AlignCaptionButtons();
  EXPECT_EQ(lang->x() + lang->width(), help->x());
  form.SetMinMaxButtons(false);
  EXPECT_TRUE(max->isHidden());
  EXPECT_TRUE(help->isHidden());
  // The hidden buttons leave no gap: the language button moves up to the close button.
  EXPECT_EQ(lang->x() + lang->width(), quit->x());
}

TEST(BaseFormTest, CaptionButtonsActOnTheWindow) {
  TUlvekBaseForm form;
  form.resize(600, 300);
  form.show();
  TUlvekQuickButton* max = form.GetCaptionButton(1);
  test::Enter(max);
  EXPECT_EQ(max->ButtonState(), TUlvekQuickControlState::csHover);
  test::Press(max, QPoint(5, 5));
  EXPECT_EQ(max->ButtonState(), TUlvekQuickControlState::csPress);
  test::Release(max, QPoint(5, 5));
  // Tested as a flag, since a window state can combine several.
  EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(max->Caption(), QString(QChar(kGlyphRestore)));
  // The size from before maximising is kept for the way back.
  EXPECT_EQ(form.RestoreBounds.size(), QSize(600, 300));
  // The mouse is still over the button after the release, so it goes back to hover and not to
  // none.
  EXPECT_EQ(max->ButtonState(), TUlvekQuickControlState::csHover);
  test::Leave(max);
  EXPECT_EQ(max->ButtonState(), TUlvekQuickControlState::csNone);
  test::Click(max, QPoint(5, 5));
  EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(max->Caption(), QString(QChar(kGlyphMax)));
  int clicked = 0;
  TUlvekQuickButton* help = form.HelpButton();
  help->OnClick = [&] { ++clicked; };
  test::Click(help, QPoint(5, 5));
  EXPECT_EQ(clicked, 1);
  test::Press(help, QPoint(5, 5));
  // Released far outside the button, which calls the click off.
  test::Release(help, QPoint(500, 5));
  EXPECT_EQ(clicked, 1);
  test::Click(form.GetCaptionButton(0), QPoint(5, 5));
  // Closing must not delete the form: it lives on the stack and is still read here.
  EXPECT_FALSE(form.isVisible());
}

TEST(BaseFormTest, CaptionFollowsTheWindowTitle) {
  TUlvekBaseForm form;
  form.setWindowTitle("Register");
  EXPECT_EQ(form.CaptionBar()->Caption(), "Register");
  form.SetCaptionColor(0x0000FF);
  EXPECT_EQ(form.CaptionBar()->BackColor, 0x0000FF);
  EXPECT_EQ(form.CaptionColor(), 0x0000FF);
}

TEST(BaseFormTest, CaptionTopEdgeBelongsToTheWindow) {
  TUlvekBaseForm form;
  form.resize(600, 300);
  form.show();
  // The bar covers the top of the form, so its rows down to y 4 let the mouse through to the
  // resize edge beneath. A maximised window has no such edge, and the bar keeps those rows.
  EXPECT_TRUE(form.CaptionBar()->IsTransparentAt(QPoint(100, 4)));
  EXPECT_FALSE(form.CaptionBar()->IsTransparentAt(QPoint(100, 5)));
  form.showMaximized();
  EXPECT_FALSE(form.CaptionBar()->IsTransparentAt(QPoint(100, 4)));
}

TEST(BaseFormTest, IconSizes) {
  // The density proposes a size and the caption height limits it: at 192 a caption 90 high takes
  // the 64 icon, while one of 62 falls back to 32.
  const struct {
    int Ppi, Height, Size;
  } cases[] = {{96, 31, 16},  {120, 31, 24}, {144, 46, 32}, {168, 54, 32},
               {192, 62, 32}, {192, 90, 64}, {144, 20, 16}, {120, 20, 16}};
  for (const auto& c : cases)
    EXPECT_EQ(TUlvekCaption::IconSizeFor(c.Ppi, c.Height), c.Size) << c.Ppi << "/" << c.Height;
}

TEST(BaseFormTest, ApplyPPIRescalesTheCaption) {
  TUlvekBaseForm form;
  form.resize(600, 300);
  form.show();
  form.ApplyPPI(144);
  EXPECT_EQ(form.PixelsPerInch(), 144);
  // 31 * 144 / 96 is 46.5 and becomes 46; the button width comes out even, 46 * 144 / 96 = 69.
  EXPECT_EQ(form.CaptionBar()->height(), 46);
  EXPECT_EQ(form.GetCaptionButton(0)->width(), 69);
}

TEST(BaseFormTest, StatusTextFitsOrScrolls) {
  TUlvekBaseForm form;
  form.resize(400, 300);
  auto* bar = new TUlvekStatusBar(&form);
  bar->SetupPanels({80, 80, 80}, {false, false, false}, true);
  // The bar was added after the form was constructed, so the form has to search for it before
  // SetStatusText can use it.
  form.FindFormControls();
  form.show();
  ASSERT_EQ(form.StatusBar(), bar);
  form.SetStatusText("Saved", 2);
  // Three spaces are appended to a text shown in a panel.
  EXPECT_EQ(bar->ListItem(2)->Caption(), "Saved   ");
  EXPECT_FALSE(bar->MarqueeShown());
  const QString longText(200, 'x');
  // Two hundred characters do not fit the panel, so the text moves to the marquee. With the
  // marquee switched off it goes into the panel at full length.
  form.SetStatusText(longText, 2);
  EXPECT_TRUE(bar->MarqueeShown());
  EXPECT_TRUE(bar->Marquee()->Text().contains(longText));
  bar->EnableMarquee = false;
  form.SetStatusText(longText, 2);
  EXPECT_FALSE(bar->MarqueeShown());
  EXPECT_EQ(bar->ListItem(2)->Caption(), longText + "   ");
  form.ClearStatusPanels({0, 1}, true);
  // Panel 2 is not in the list passed with true and is emptied all the same, down to the three
  // spaces of padding.
  EXPECT_EQ(bar->ListItem(2)->Caption(), "   ");
}

TEST(BaseFormTest, FindsFormControlsAndStacksTopControls) {
  TUlvekBaseForm form;
  form.resize(500, 400);
  auto* top = new TLabelPanel(&form);
  top->setObjectName("PanelTop");
  auto* host = new TUlvekPanel(&form);
  host->setObjectName("UlvekPanel");
  auto* tabs = new TUlvekTabSet(&form);
  // The two panels are recognised by their object names, while the tab set was given none.
  form.FindFormControls();
  EXPECT_EQ(form.TopPanel(), top);
  EXPECT_EQ(form.ButtonPanel(), host);
  EXPECT_EQ(form.TabSet(), tabs);
  EXPECT_EQ(form.StatusBar(), nullptr);
  form.show();
  top->resize(top->width(), 40);
  SetAlign(top, TAlign::alTop);
  SetAlign(tabs, TAlign::alTop);
  // The order of the list is the order from top to bottom. The first control starts below the
  // frame line and the caption bar, 1 + 31 = 32.
  form.StackTopControls({tabs, top});
  EXPECT_EQ(tabs->y(), 32);
  EXPECT_EQ(top->y(), 32 + tabs->height());
  // Caption bar, the host (100) and the top panel count; the tab set does not.
  EXPECT_EQ(form.GetPanelsHeight(), 31 + 100 + 40);
}

TEST(BaseFormTest, ShowModalEndsWithAModalResult) {
  TUlvekBaseForm form;
  bool after = false;
  form.OnAfterModal = [&](QWidget*) { after = true; };
  // Queued beforehand, because ShowModal does not return until a result is set; the timer fires
  // inside its event loop.
  QTimer::singleShot(0, &form, [&] { form.SetModalResult(6); });
  EXPECT_EQ(form.ShowModal(), 6);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(after);
}

TEST(BaseFormTest, FormPPIComesFromTheScreen) {
  TUlvekBaseForm form;
  EXPECT_EQ(form.PixelsPerInch(), 96);
  QWidget child(&form);
  EXPECT_EQ(GetControlPPI(&child), 96);
}

// The frame line is there when the form's left column shows the caption colour.
bool FrameLineShows(TUlvekBaseForm& form) {
  const QImage img = form.grab().toImage();
  // Read at half height, well below the caption bar, which has the same colour.
  return img.pixelColor(0, img.height() / 2) == ToQColor(form.CaptionColor());
}

// A user drags the window by its caption bar or one of its edges with the
// mouse: OnSizeMove gets 561 at the press and 562 only when the button is let
// go; in between the window follows the mouse and shows no frame line.
TEST(BaseFormTest, AUserMoveOrResizeRunsFromPressToRelease) {
  // An edge follows the mouse along its own axis alone: the right edge dragged by (50, 10) widens
  // 400 to 450 and leaves the height at 300. Dragging the left edge by -30 moves x to 70 and
  // widens to 430, so the right side stays at 500. The caption is pressed at y 16, below the rows
  // it gives up for resizing, and the top edge at y 2, within them.
  const struct {
    const char* Name;
    QPoint Press;  // in the window
    QPoint Drag;   // how far the mouse goes
    QRect Expected;
  } cases[] = {
      {"caption", {150, 16}, {40, 30}, {140, 130, 400, 300}},
      {"right edge", {395, 150}, {50, 10}, {100, 100, 450, 300}},
      {"left edge", {5, 150}, {-30, 0}, {70, 100, 430, 300}},
      {"bottom edge", {200, 295}, {0, 40}, {100, 100, 400, 340}},
      {"top edge", {200, 2}, {0, -25}, {100, 75, 400, 325}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TUlvekBaseForm form;
    form.setGeometry(100, 100, 400, 300);
    std::vector<int> events;
    form.OnSizeMove = [&](int message) { events.push_back(message); };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWindow* window = form.windowHandle();
    EXPECT_TRUE(FrameLineShows(form));
    // Kept in screen coordinates, as the window itself moves or grows under the mouse during the
    // drag.
    const QPoint start = window->mapToGlobal(c.Press);
    QTest::mousePress(window, Qt::LeftButton, {}, c.Press);
    EXPECT_EQ(events, std::vector<int>{561});
    EXPECT_TRUE(form.InSizeMove());
    for (int step = 1; step <= 3; ++step) {
      const QPoint at = start + c.Drag * step / 3;
      // The window's origin may have changed since the last step, so the screen point is converted
      // anew every time. The third step covers the whole distance.
      QTest::mouseMove(window, at - window->mapToGlobal(QPoint(0, 0)));
      QApplication::processEvents();
      EXPECT_EQ(events, std::vector<int>{561}) << "step " << step;
    }
    EXPECT_EQ(form.geometry(), c.Expected);
    EXPECT_FALSE(FrameLineShows(form));
    const QPoint end = start + c.Drag - window->mapToGlobal(QPoint(0, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, end);
    EXPECT_EQ(events, (std::vector<int>{561, 562}));
    EXPECT_FALSE(form.InSizeMove());
    // The release ends the drag without shifting the window once more.
    EXPECT_EQ(form.geometry(), c.Expected);
    EXPECT_TRUE(FrameLineShows(form));
  }
}

// A fixed window (no maximise buttons) is moved by its caption but not resized.
TEST(BaseFormTest, AFixedWindowMovesButKeepsItsSize) {
  TUlvekBaseForm form;
  form.setGeometry(100, 100, 400, 300);
  form.SetMinMaxButtons(false);
  std::vector<int> events;
  form.OnSizeMove = [&](int message) { events.push_back(message); };
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QWindow* window = form.windowHandle();
  // A press on what would be the right edge: on a fixed window it starts nothing, so not even the
  // 561 is announced.
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(395, 150));
  QTest::mouseMove(window, QPoint(445, 150));
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(445, 150));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(form.geometry(), QRect(100, 100, 400, 300));
  // Dragging the caption by 20 takes x from 100 to 120, with the size unchanged.
  const QPoint start = window->mapToGlobal(QPoint(150, 16)), end = start + QPoint(20, 0);
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(150, 16));
  QTest::mouseMove(window, end - window->mapToGlobal(QPoint(0, 0)));
  QTest::mouseRelease(window, Qt::LeftButton, {}, end - window->mapToGlobal(QPoint(0, 0)));
  EXPECT_EQ(events, (std::vector<int>{561, 562}));
  EXPECT_EQ(form.geometry(), QRect(120, 100, 400, 300));
}

// A click on a caption button is the button's: the window does not start moving.
TEST(BaseFormTest, ACaptionButtonClickDoesNotMoveTheWindow) {
  TUlvekBaseForm form;
  form.setGeometry(100, 100, 400, 300);
  std::vector<int> events;
  form.OnSizeMove = [&](int message) { events.push_back(message); };
  int clicked = 0;
  form.HelpButton()->OnClick = [&] { ++clicked; };
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The point is converted from the button to the form, because the window handle expects
  // coordinates of the whole window.
  QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, form.HelpButton()->mapTo(&form, QPoint(10, 10)));
  EXPECT_EQ(clicked, 1);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(form.InSizeMove());
}

// RefreshFrame paints the frame line again, even in the middle of a move,
// whose end is still announced.
TEST(BaseFormTest, RefreshFrameBringsBackTheFrameLine) {
  TUlvekBaseForm form;
  form.setGeometry(100, 100, 400, 300);
  std::vector<int> events;
  form.OnSizeMove = [&](int message) { events.push_back(message); };
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QWindow* window = form.windowHandle();
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(395, 150));
  // The press alone already hides the line, before the mouse has moved.
  ASSERT_FALSE(FrameLineShows(form));
  // Ends the move state while the mouse button is still held down. The release afterwards must
  // still deliver the 562, so that a listener sees a matching end for every start.
  form.RefreshFrame(true, 0);
  EXPECT_FALSE(form.InSizeMove());
  EXPECT_TRUE(FrameLineShows(form));
  form.RefreshFrame(false, 100);
  EXPECT_TRUE(FrameLineShows(form));
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(395, 150));
  EXPECT_EQ(events, (std::vector<int>{561, 562}));
  form.showMaximized();
  QApplication::processEvents();
  form.RefreshFrame(true, 1);
  EXPECT_FALSE(FrameLineShows(form));  // a maximised window has none
}

// The caption-button glyphs are light on every dark caption colour, and on
// the dark fill of a hovered button: never black.
TEST(BaseFormTest, CaptionGlyphsAreLightOnDarkCaptions) {
  for (const TColor caption : {TColor(0x8A714B), TColor(0x808080), TColor(0x6E6E6E), TColor(0x7A5C2E)}) {
    SCOPED_TRACE(QString::number(caption, 16).toStdString());
    TUlvekBaseForm form;
    form.resize(500, 200);
    form.SetCaptionColor(caption);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TUlvekQuickButton* max = form.GetCaptionButton(1);
    // Puts one of the three buttons on its hover fill, so the loop below checks glyphs on that
    // fill as well as on the bare caption.
    test::Enter(max);  // the mouse over the maximise button
    ASSERT_EQ(max->ButtonState(), TUlvekQuickControlState::csHover);
    test::SaveScreenshot(&form, QString("baseform-caption-glyphs-%1").arg(caption, 6, 16, QChar('0')));
    for (int kind = 0; kind <= 2; ++kind) {
      TUlvekQuickButton* b = form.GetCaptionButton(kind);
      const QImage img = form.CaptionBar()->grab(b->geometry()).toImage();
      // A pixel near the corner, which the glyph does not reach, gives the background colour.
      const QColor ground = img.pixelColor(1, 1);
      const int groundSum = ground.red() + ground.green() + ground.blue();
      int darker = 0, lighter = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
          const QColor c = img.pixelColor(x, y);
          const int sum = c.red() + c.green() + c.blue();
          // Measured against the background, as it differs from button to button. On 0x808080,
          // with a sum of 384, dark ink is below 294 and light ink above 534; the margins let
          // slight shading pass.
          darker += sum < groundSum - 90;
          lighter += sum > groundSum + 150;
        }
      EXPECT_EQ(darker, 0) << "kind " << kind << ": dark ink on the caption";
      EXPECT_GT(lighter, 5) << "kind " << kind << ": no light glyph";
    }
  }
}

}  // namespace
}  // namespace ulvek
