// The tab strip under the user's own mouse on the X server: a click on a tab
// switches to it (once: a click on the active tab changes nothing), a switch
// the owner refuses leaves the tab where it was, a quick click on a strip
// whose tabs may be dragged is a click, and in a strip too narrow for its
// tabs the arrows step from tab to tab.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "controls/UlvekTabSet.h"
#include "tests/support/RealWindows.h"

namespace ulvek {
namespace {

using namespace ulvek::test;

// A strip of four tabs over four pages; the page follows the strip's changes
// as the forms' pages do.
struct TTabsWindow {
  explicit TTabsWindow(int width) {
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("tabs"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    tabs = new TUlvekTabSet(window.get());
    tabs->setFixedHeight(23);
    pages = new QStackedWidget(window.get());
    layout->addWidget(tabs);
    layout->addWidget(pages);
    for (const char* caption : {"Sklad Praha", "Sklad Brno", "Laboratoř", "Archiv"}) {
      tabs->AddTab(QString::fromUtf8(caption));
      pages->addWidget(new QWidget(pages));
    }
    tabs->OnChange = [this] {
      ++changes;
      pages->setCurrentIndex(tabs->ActiveTabIndex());
    };
    tabs->OnTabChanging = [this](int, int to, bool& allow) { allow = to != refused; };
    window->resize(width, 200);
  }
  // The middle of a tab, and of an arrow, on the screen.
  QPoint TabOnScreen(int index) {
    for (const TTabPosition& pos : tabs->CalcTabPositions())
      if (pos.Index == index && pos.Visible && pos.Width > 0)
        return tabs->mapToGlobal(QPoint((pos.Rect.Left + pos.Rect.Right) / 2, tabs->height() / 2));
    return {};
  }
  QPoint ArrowOnScreen(bool right) const {
    TSpan left, rightSpan, dropDown;
    tabs->ControlPanelSpans(left, rightSpan, dropDown);
    const TSpan& s = right ? rightSpan : left;
    if (!s.Shown()) return {};
    return tabs->mapToGlobal(QPoint((s.From + s.To) / 2, tabs->height() / 2));
  }
  std::unique_ptr<QWidget> window;
  TUlvekTabSet* tabs = nullptr;
  QStackedWidget* pages = nullptr;
  int changes = 0;
  int refused = -1;  // the tab the owner does not let the user go to
};

// Counts the releases a widget has had: a click that changes nothing has arrived too.
struct TReleases : QObject {
  int Count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) ++Count;
    return false;
  }
};

class TabSetClickTest : public ::testing::TestWithParam<bool> {};

TEST_P(TabSetClickTest, AClickOnATabSwitchesThePageOnce) {
  ASSERT_TRUE(OnRealWindows());
  TTabsWindow w(600);
  w.tabs->EnableDrag = GetParam();
  w.refused = 3;
  ASSERT_TRUE(ShowAndWait(w.window.get()));
  TReleases releases;
  w.tabs->installEventFilter(&releases);
  const struct {
    const char* Name;
    int Clicked, Active, Changes;
  } clicks[] = {
      {"another tab", 2, 2, 1},
      {"the active tab", 2, 2, 1},
      {"the first tab", 0, 0, 2},
      {"a tab the owner refuses", 3, 0, 2},
      {"the last tab but one", 2, 2, 3},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.Name);
    const QPoint at = w.TabOnScreen(c.Clicked);
    ASSERT_FALSE(at.isNull());
    const int before = releases.Count;
    ASSERT_TRUE(XClick(at));
    ASSERT_TRUE(WaitUntil([&] { return releases.Count > before && QGuiApplication::mouseButtons() == Qt::NoButton; }));
    // a strip whose tabs may be dragged decides at the release
    EXPECT_TRUE(WaitUntil([&] { return w.tabs->ActiveTabIndex() == c.Active; }, 3000))
        << "the active tab is " << w.tabs->ActiveTabIndex();
    EXPECT_EQ(w.pages->currentIndex(), c.Active);
    EXPECT_EQ(w.changes, c.Changes);
    EXPECT_EQ(w.tabs->TabList()->Count(), 4) << "a click closed or moved a tab";
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndDraggableTabs, TabSetClickTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "TabsThatMayBeDragged" : "PlainTabs");
                         });

// Every click on an arrow is one step, also clicks quick enough to make a
// double click: the second click of a double click steps once more, not twice.
TEST(TabSetInputTest, TheArrowsOfANarrowStripStepOneTabAClick) {
  ASSERT_TRUE(OnRealWindows());
  TTabsWindow w(220);
  ASSERT_TRUE(ShowAndWait(w.window.get()));
  ASSERT_FALSE(w.ArrowOnScreen(true).isNull()) << "a strip of " << w.tabs->width() << " px shows no arrows";
  TReleases releases;
  w.tabs->installEventFilter(&releases);
  const struct {
    const char* Name;
    bool Right, Double;
    int Active, Changes;
  } steps[] = {
      {"right", true, false, 1, 1},          {"double click right", true, true, 3, 3},
      {"right past the end", true, false, 3, 3}, {"double click left", false, true, 1, 5},
      {"left", false, false, 0, 6},          {"left past the start", false, false, 0, 6},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Name);
    const int before = releases.Count;
    const QPoint arrow = w.ArrowOnScreen(s.Right);
    ASSERT_TRUE(s.Double ? XDoubleClick(arrow) : XClick(arrow));
    ASSERT_TRUE(WaitUntil([&] {
      return releases.Count >= before + (s.Double ? 2 : 1) && QGuiApplication::mouseButtons() == Qt::NoButton;
    }));
    EXPECT_EQ(w.tabs->ActiveTabIndex(), s.Active);
    EXPECT_EQ(w.pages->currentIndex(), s.Active);
    EXPECT_EQ(w.changes, s.Changes);
  }
}

}  // namespace
}  // namespace ulvek
