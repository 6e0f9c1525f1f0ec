/*
 * Exercises the tab strip: widths and scrolling, selecting, closing, its two kinds of menu, and
 * dragging tabs or outside data onto it. The tests share a fixture with a strip of 400 by 23
 * pixels in a wider and taller window, and a counter of OnChange calls. Mouse tests get their
 * points from CentreOf or from the spans of the arrow controls, so they follow the layout. Holding
 * a tab takes real time, and those tests run the event loop until the drag begins.
 */
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "WidgetEvents.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekTabSet.h"

namespace ulvek {
namespace {

// The parent owns the strip and both are rebuilt for each test, so no state carries over. The
// changes counter is a member because the OnChange handler captures this.
class TabSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window is much taller than the strip, which leaves room below it for letting a tab go
    // outside.
    parent.resize(800, 100);
    tabs = new TUlvekTabSet(&parent);
    tabs->resize(400, 23);
    tabs->OnChange = [this] { ++changes; };
    parent.show();
  }
  void AddTabs(int n, int width) {
    for (int i = 0; i < n; ++i) {
      TUlvekTab* t = tabs->AddTab(QString("Tab %1").arg(i));
      // Automatic sizing has to be off, or the caption and not Width would decide how wide the tab
      // is.
      t->SetAutoSize(false);
      t->Width = width;
    }
  }
  QPoint CentreOf(int index) {
    (void)tabs->grab();
    // The strip is painted first because TabRect is read from the tab as last laid out. The height
    // 10 is fixed and lies within the 23 pixels of the strip.
    const TRect& r = tabs->TabList()->GetTab(index)->TabRect;
    return QPoint((r.Left + r.Right) / 2, 10);
  }
  QWidget parent;
  TUlvekTabSet* tabs = nullptr;
  int changes = 0;
};

TEST_F(TabSetTest, AddTabActivatesTheFirstWithoutEvents) {
  tabs->AddTab("One");
  EXPECT_EQ(tabs->ActiveTabIndex(), 0);
  EXPECT_TRUE(tabs->TabList()->GetTab(0)->Active);
  tabs->AddTab("Two");
  // Only the first tab becomes active on being added, and neither call counts as a change.
  EXPECT_EQ(tabs->ActiveTabIndex(), 0);
  EXPECT_EQ(changes, 0);
}

TEST_F(TabSetTest, WidthsFollowCaptionsAndCloseGlyphs) {
  TUlvekTab* t = tabs->AddTab("Caption");
  const int m = tabs->ScaledMargin();
  EXPECT_EQ(m, 6);
  const int text = QFontMetrics(tabs->font()).horizontalAdvance("Caption");
  EXPECT_EQ(t->GetWidth(), text + 2 * m);
  tabs->ShowCloseButton = true;
  // The close glyph adds its own width and a third margin to the caption and the two outer
  // margins.
  EXPECT_EQ(t->GetWidth(), text + 3 * m + tabs->CloseGlyphWidth());
  t->SetAutoSize(false);
  t->Width = 77;
  EXPECT_EQ(t->GetWidth(), 77);
  t->SetVisible(false);
  // Hiding wins over the fixed width of 77, and an index without a tab, as 5 below, also counts as
  // 0.
  EXPECT_EQ(t->GetWidth(), 0);
  EXPECT_EQ(tabs->TabList()->GetTabWidth(5), 0);
}

TEST_F(TabSetTest, FittingTabsShowNoArrows) {
  AddTabs(3, 80);
  TSpan l, r, d;
  tabs->ControlPanelSpans(l, r, d);
  EXPECT_FALSE(l.Shown());
  EXPECT_FALSE(r.Shown());
  EXPECT_FALSE(d.Shown());
  const auto pos = tabs->CalcTabPositions();
  // The first tab starts 12 pixels in. The next one begins a pixel before 12 + 80, at 91, so that
  // the two share a border line.
  EXPECT_EQ(pos[0].Rect.Left, 12);
  EXPECT_EQ(pos[1].Rect.Left, 12 + 80 - 1);  // neighbours share a column
  QMenu menu;
  tabs->DropDownMenu = &menu;
  tabs->ControlPanelSpans(l, r, d);
  // A menu alone brings up the drop-down glyph, ending 6 pixels before the right edge; the arrows
  // stay away while the tabs fit.
  EXPECT_TRUE(d.Shown());
  EXPECT_FALSE(l.Shown());
  EXPECT_EQ(d.To, 400 - 6);
  EXPECT_EQ(tabs->HitTest(d.From + 2), thDropDown);
}

TEST_F(TabSetTest, SelectingTheLastTabScrollsItIntoView) {
  // Ten tabs of 80 need about 800 pixels and the strip has 400, so both arrows appear.
  AddTabs(10, 80);
  TSpan l, r, d;
  tabs->ControlPanelSpans(l, r, d);
  EXPECT_TRUE(l.Shown());
  EXPECT_TRUE(r.Shown());
  tabs->SetActiveTabIndex(9);
  EXPECT_EQ(changes, 1);
  EXPECT_GT(tabs->ScrollOffset(), 0);
  const auto pos = tabs->CalcTabPositions();
  EXPECT_TRUE(pos[9].Visible);
  EXPECT_TRUE(pos[8].Visible);
  EXPECT_FALSE(pos[0].Visible);
}

TEST_F(TabSetTest, ArrowsStepAndLookDisabledAtTheEnds) {
  AddTabs(10, 80);
  TSpan l, r, d;
  tabs->ControlPanelSpans(l, r, d);
  // With tab 0 active there is nothing to the left, so that arrow is lightened by 40. Hovering
  // lightens an arrow that can be used by only 20.
  EXPECT_EQ(tabs->ControlGlyphColor(thLeft), LightenColor(tabs->ControlColor, 40));
  EXPECT_EQ(tabs->ControlGlyphColor(thRight), tabs->ControlColor);
  test::Press(tabs, QPoint(l.From + 1, 10));
  EXPECT_EQ(tabs->ActiveTabIndex(), 0);
  EXPECT_EQ(changes, 0);
  test::Move(tabs, QPoint(r.From + 1, 10));
  EXPECT_EQ(tabs->HoverState(), thRight);
  EXPECT_EQ(tabs->ControlGlyphColor(thRight), LightenColor(tabs->ControlColor, 20));
  // An arrow moves the active tab by one and does not merely scroll, so the press counts as a
  // change.
  test::Press(tabs, QPoint(r.From + 1, 10));
  EXPECT_EQ(tabs->ActiveTabIndex(), 1);
  EXPECT_EQ(changes, 1);
  test::Leave(tabs);
  EXPECT_EQ(tabs->HoverState(), thNone);
  tabs->SetActiveTabIndex(9);
  EXPECT_EQ(tabs->ControlGlyphColor(thRight), LightenColor(tabs->ControlColor, 40));
  test::Press(tabs, QPoint(r.From + 1, 10));
  EXPECT_EQ(tabs->ActiveTabIndex(), 9);
}

TEST_F(TabSetTest, ClickSelectsAndCanBeVetoed) {
  AddTabs(3, 80);
  bool allow = false;
  // The value -2 is neither a tab index nor -1, so the checks below prove that the handler was
  // called.
  int from = -2, to = -2;
  tabs->OnTabChanging = [&](int f, int t, bool& a) {
    from = f;
    to = t;
    a = allow;
  };
  test::Click(tabs, CentreOf(2));
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 2);
  EXPECT_EQ(tabs->ActiveTabIndex(), 0);
  allow = true;
  test::Click(tabs, CentreOf(2));
  EXPECT_EQ(tabs->ActiveTabIndex(), 2);
  EXPECT_EQ(changes, 1);
}

TEST_F(TabSetTest, ClosingTheLastTabActivatesTheOneBefore) {
  AddTabs(3, 80);
  tabs->SetActiveTabIndex(2);
  // Making tab 2 active has already counted as a change, so the counter starts again for the
  // close.
  changes = 0;
  int closed = -1;
  tabs->OnTabClose = [&](int i, bool&) { closed = i; };
  tabs->CloseTab(2);
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(tabs->TabList()->Count(), 2);
  EXPECT_EQ(tabs->ActiveTabIndex(), 1);
  EXPECT_EQ(changes, 1);
  // An index past the end is ignored.
  tabs->CloseTab(7);
  EXPECT_EQ(tabs->TabList()->Count(), 2);
}

TEST_F(TabSetTest, VetoedCloseKeepsTheTabAndTheNeighbourActive) {
  AddTabs(3, 80);
  tabs->OnTabClose = [](int, bool& allow) { allow = false; };
  tabs->CloseTab(0);
  EXPECT_EQ(tabs->TabList()->Count(), 3);
  // The refused tab stays, yet the active index has moved from 0 to 1, and OnChange does not
  // report it.
  EXPECT_EQ(tabs->ActiveTabIndex(), 1);
  EXPECT_EQ(changes, 0);
}

TEST_F(TabSetTest, CloseGlyphClosesTheTab) {
  AddTabs(3, 100);
  tabs->ShowCloseButton = true;
  (void)tabs->grab();
  TUlvekTab* second = tabs->TabList()->GetTab(1);
  const TRect g = tabs->CloseGlyphRect(second);
  ASSERT_FALSE(g.IsEmpty());
  // The glyph keeps a margin of 6 from the tab's right edge.
  EXPECT_EQ(g.Right, second->TabRect.Right - 6);
  EXPECT_EQ(g.Top, 5);
  test::Click(tabs, QPoint(g.Left + 2, 10));
  EXPECT_EQ(tabs->TabList()->Count(), 2);
  // Fetched anew, since second pointed to the tab just closed and must not be used again.
  EXPECT_EQ(tabs->TabList()->GetTab(1)->Caption(), "Tab 2");
  // Only the active tab carries the glyph when so configured.
  tabs->ShowCloseButtonOnlyActiveTab = true;
  // The click left index 1 active, so the glyph is now expected there and not on tab 0.
  EXPECT_EQ(tabs->ActiveTabIndex(), 1);
  EXPECT_TRUE(tabs->CloseGlyphRect(tabs->TabList()->GetTab(0)).IsEmpty());
  EXPECT_FALSE(tabs->CloseGlyphRect(tabs->TabList()->GetTab(1)).IsEmpty());
}

TEST_F(TabSetTest, HiddenTabsLeaveTheLayoutAndTheMenu) {
  AddTabs(3, 80);
  tabs->TabList()->GetTab(1)->SetVisible(false);
  // The hidden tab adds nothing, and the sum is the plain 2 * 80 without allowing for shared
  // border lines.
  EXPECT_EQ(tabs->TabList()->GetAllTabWidth(), 160);
  QMenu menu;
  tabs->DropDownMenu = &menu;
  int dropped = 0;
  tabs->OnDropDown = [&] { ++dropped; };
  tabs->ShowTabMenu();
  EXPECT_EQ(dropped, 1);
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions()[1]->text(), "Tab 2");
  EXPECT_TRUE(menu.actions()[0]->isChecked());
  // Menu positions skip hidden tabs, so entry 1 stands for tab 2. Using the menu position as the
  // tab index would pick the hidden tab.
  menu.actions()[1]->trigger();
  EXPECT_EQ(tabs->ActiveTabIndex(), 2);
  EXPECT_EQ(changes, 1);
  menu.hide();
}

TEST_F(TabSetTest, TheProgramsMenuListsTheVisibleTabsAndPicksOne) {
  AddTabs(3, 80);
  tabs->TabList()->GetTab(1)->SetVisible(false);
  TUlvekMenuPopup popup;
  tabs->DropDownPopup = &popup;
  TSpan l, r, d;
  tabs->ControlPanelSpans(l, r, d);
  ASSERT_TRUE(d.Shown()) << "the strip's drop-down glyph";
  // The click goes to the middle of the glyph's span, taken from the layout above.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint((d.From + d.To) / 2, tabs->height() / 2));
  TPopupForm* window = popup.PopupWindow();
  ASSERT_NE(window, nullptr) << "the click on the glyph opens the menu";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_EQ(popup.Items()->Count(), 2);
  EXPECT_EQ(popup.Items()->Item(1)->Caption, "Tab 2");
  EXPECT_TRUE(popup.Items()->Item(0)->Checked);
  EXPECT_FALSE(popup.Items()->Item(1)->Checked);
  // the menu ends at the strip's right edge
  EXPECT_NEAR(window->geometry().right() + 1, tabs->mapToGlobal(QPoint(tabs->width(), 0)).x(), 1);
  // The window's rows are searched for the item, so the test does not rely on rows and items
  // having the same numbers.
  int row = -1;
  for (int i = 0; i < window->RowCount(); ++i)
    if (window->RowItem(i) == popup.Items()->Item(1)) row = i;
  ASSERT_GE(row, 0);
  QTest::mouseClick(window, Qt::LeftButton, {}, window->RowRect(row).center());
  EXPECT_EQ(tabs->ActiveTabIndex(), 2);
  EXPECT_EQ(changes, 1);
  // The popup lives on the stack, so its windows are closed before it goes.
  popup.CloseWindows();
}

TEST_F(TabSetTest, DroppingLeftOfTheBorderMovesATabToTheFront) {
  AddTabs(3, 80);
  // The drag is started directly, which avoids both the holding time and the need for EnableDrag.
  tabs->BeginDrag(tabs->TabList()->GetTab(2));
  QPoint dropped;
  QObject* from = nullptr;
  tabs->OnDragDrop = [&](QObject* source, const QPoint& p) {
    from = source;
    dropped = p;
  };
  tabs->DragDrop(tabs, QPoint(3, 10));
  EXPECT_EQ(dropped, QPoint(3, 10));
  EXPECT_EQ(from, tabs);
  // The point x = 3 lies before the first tab, which starts at 12, and counts as the front. The
  // moved tab becomes active, and the drag is over.
  EXPECT_EQ(tabs->TabList()->GetTab(0)->Caption(), "Tab 2");
  EXPECT_EQ(tabs->ActiveTabIndex(), 0);
  EXPECT_EQ(tabs->DraggedTab(), nullptr);
}

TEST_F(TabSetTest, HoldingTheButtonOnATabDragsIt) {
  AddTabs(3, 80);
  tabs->EnableDrag = true;
  // Both points are taken while the tabs still stand in their first order.
  const QPoint first = CentreOf(0), last = CentreOf(2);
  test::Press(tabs, first);
  // The drag begins only once the button has been held for a while. The loop lets events run until
  // a tab is picked up, or gives up after 400 ms.
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 400 && !tabs->DraggedTab()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_NE(tabs->DraggedTab(), nullptr);
  test::Release(tabs, last);
  EXPECT_EQ(tabs->TabList()->GetTab(2)->Caption(), "Tab 0");
  EXPECT_EQ(tabs->ActiveTabIndex(), 2);
  // A quick click on a draggable strip still selects.
  test::Click(tabs, CentreOf(0));
  EXPECT_EQ(tabs->ActiveTabIndex(), 0);
}

// A tab held, dragged with the mouse and let go below the strip stays where
// it was; let go on another tab, it moves there.
TEST_F(TabSetTest, ATabLetGoOutsideTheStripStays) {
  AddTabs(3, 80);
  tabs->EnableDrag = true;
  int drops = 0;
  tabs->OnDragDrop = [&](QObject*, const QPoint&) { ++drops; };
  // Mouse events are sent to the window and not to the strip, so they travel as real ones do: the
  // pressed strip also gets the release that happens below it.
  QWindow* window = parent.windowHandle();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  auto dragTab = [&](int from, const QPoint& to) {
    QTest::mousePress(window, Qt::LeftButton, {}, tabs->mapTo(&parent, CentreOf(from)));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 400 && !tabs->DraggedTab()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // A failed ASSERT leaves only this lambda, and the test goes on with the checks that follow
    // the call.
    ASSERT_NE(tabs->DraggedTab(), nullptr);
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
  };
  // The strip ends at 23, so y = 60 is below it, at the same x as the centre of tab 2. Only the
  // height makes this drop count as outside.
  dragTab(0, tabs->mapTo(&parent, QPoint(CentreOf(2).x(), 60)));  // below the strip
  EXPECT_EQ(tabs->TabList()->GetTab(0)->Caption(), "Tab 0");
  EXPECT_EQ(tabs->TabList()->GetTab(2)->Caption(), "Tab 2");
  EXPECT_EQ(tabs->DraggedTab(), nullptr);
  EXPECT_EQ(drops, 0);
  dragTab(0, tabs->mapTo(&parent, CentreOf(2)));
  EXPECT_EQ(tabs->TabList()->GetTab(2)->Caption(), "Tab 0");
  EXPECT_EQ(drops, 1);
}

// Drops from other controls: the drag events of the window system are sent
// to the shown strip as they arrive (a whole drag cannot run offscreen). A
// draggable strip takes every drop; otherwise its OnDragOver decides. The
// drop reaches OnDragDrop at its point and moves no tab.
TEST_F(TabSetTest, TakesDropsFromOtherControls) {
  AddTabs(3, 80);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  QMimeData rows;
  rows.setData("application/x-ulvek-rows", "[1,2]");
  auto offer = [&](const QPoint& at) {
    // Enter, move and drop are sent in the order of a real drag. The first refusal ends it, so a
    // true result means that all three steps were accepted.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &rows, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tabs, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &rows, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tabs, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &rows, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tabs, &drop);
    return drop.isAccepted();
  };
  // No drop can be at -1, -1, so the value shows that OnDragDrop has not been called.
  QPoint dropped(-1, -1);
  tabs->OnDragDrop = [&](QObject*, const QPoint& p) { dropped = p; };
  EXPECT_TRUE(tabs->acceptDrops());
  // Neither draggable nor asked: no drop.
  EXPECT_FALSE(offer(CentreOf(1)));
  EXPECT_EQ(dropped, QPoint(-1, -1));
  // The form takes rows on a tab other than the active one.
  tabs->OnDragOver = [&](QObject*, const QMimeData* data, const QPoint& p, bool& accept) {
    // TabAt may find no tab at the point, so t is tested before its Active field is read. Tab 0 is
    // active and refuses the rows; tab 2 takes them.
    const TUlvekTab* t = tabs->TabAt(p);
    accept = data && data->hasFormat("application/x-ulvek-rows") && t && !t->Active;
  };
  EXPECT_FALSE(offer(CentreOf(0)));
  EXPECT_TRUE(offer(CentreOf(2)));
  EXPECT_EQ(dropped, CentreOf(2));
  // With the handler removed, EnableDrag alone has to make the strip accept the next offer.
  tabs->OnDragOver = nullptr;
  tabs->EnableDrag = true;
  EXPECT_TRUE(offer(CentreOf(1)));
  EXPECT_EQ(dropped, CentreOf(1));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs->TabList()->GetTab(i)->Caption(), QString("Tab %1").arg(i));
}

}  // namespace
}  // namespace ulvek
