// The program's popup menu under the user's own mouse and keyboard on the X
// server: the release of the right click that opened it runs no item, however
// near a corner of the screen the menu opens (and so under the pointer), and
// the keys move through its rows as through a list.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>

#include "controls/UlvekMenuPopup.h"
#include "tests/support/RealWindows.h"

namespace ulvek {
namespace {

using namespace ulvek::test;

QRect MenuScreenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// A window whose area opens a menu of many rows at the right click; every
// item's click is recorded.
struct TMenuWindow {
  std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
  QWidget* Area = new QWidget(Window.get());
  TUlvekMenuPopup Menu{Window.get()};
  QStringList Clicked;
  explicit TMenuWindow(int rows) {
    auto* layout = new QVBoxLayout(Window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Area);
    Window->resize(260, 160);
    for (int i = 1; i <= rows; ++i) {
      if (i == 4) Menu.Items()->Add(QStringLiteral("-"));
      Menu.Items()->Add(QStringLiteral("Položka %1").arg(i), [this](TMenuItem* item) { Clicked << item->Caption; });
    }
    Area->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(Area, &QWidget::customContextMenuRequested, Area, [this](const QPoint& at) {
      const QPoint global = Area->mapToGlobal(at);
      Menu.Popup(global.x(), global.y());
    });
  }
  bool MoveFrameTo(QPoint topLeft) {
    Window->move(topLeft);
    return WaitUntil([&] { return Window->frameGeometry().topLeft() == topLeft; });
  }
  TPopupForm* Open() const {
    TPopupForm* w = Menu.PopupWindow();
    return w && w->isVisible() ? w : nullptr;
  }
};

// The user's right click (press and release by the X server) 4 px inside
// each corner of the screen: the menu stays open and no item has run.
TEST(PopupMenuInputTest, TheReleaseOfTheRightClickThatOpensTheMenuRunsNoItemAtAnyCorner) {
  ASSERT_TRUE(OnRealWindows());
  struct TCorner {
    const char* Name;
    bool Right, Bottom;
  };
  const TCorner corners[] = {
      {"top left", false, false}, {"top right", true, false}, {"bottom left", false, true}, {"bottom right", true, true}};
  for (const TCorner& c : corners)
    for (const int inside : {4, 16}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(inside) + " px inside");
      // rows enough that near the bottom the window reaches below the pointer
      TMenuWindow w(24);
      ASSERT_TRUE(ShowAndWait(w.Window.get()));
      const QRect area = MenuScreenArea();
      const QSize frame = w.Window->frameGeometry().size();
      ASSERT_TRUE(w.MoveFrameTo(QPoint(c.Right ? area.right() + 1 - frame.width() : area.left(),
                                       c.Bottom ? area.bottom() + 1 - frame.height() : area.top())));
      const QRect inner(w.Area->mapToGlobal(QPoint(0, 0)), w.Area->size());
      const QPoint at(c.Right ? inner.right() - inside : inner.left() + inside,
                      c.Bottom ? inner.bottom() - inside : inner.top() + inside);
      ASSERT_TRUE(XClick(at, Qt::RightButton));
      // the release has been delivered once the program sees no button held
      ASSERT_TRUE(WaitUntil([&] {
        return (w.Open() || !w.Clicked.isEmpty()) && QGuiApplication::mouseButtons() == Qt::NoButton;
      }));
      ASSERT_TRUE(w.Clicked.isEmpty()) << "the release ran " << w.Clicked.join(", ").toStdString();
      TPopupForm* popup = w.Open();
      ASSERT_TRUE(popup) << "the menu closed at the release";
      if (c.Right && c.Bottom) {
        EXPECT_TRUE(popup->geometry().contains(at)) << "the menu did not open under the pointer";
      }
      // a click on a row afterwards runs that row
      const QPoint row = popup->mapToGlobal(popup->RowRect(5).center());
      ASSERT_TRUE(XMouseMove(row));
      ASSERT_TRUE(WaitUntil([&] { return w.Open() && w.Open()->ItemIndex() == 5; }))
          << "the row under the pointer is not marked; the menu is " << (w.Open() ? "open" : "closed");
      ASSERT_TRUE(XClick(row));
      EXPECT_TRUE(WaitUntil([&] { return !w.Clicked.isEmpty(); }));
      EXPECT_EQ(w.Clicked, QStringList{QStringLiteral("Položka 5")});
      EXPECT_TRUE(WaitUntil([&] { return !w.Open(); }));
    }
}

// Home, End and the page keys move through a menu that scrolls, as through a list.
TEST(PopupMenuInputTest, HomeEndAndThePageKeysMoveThroughTheRows) {
  ASSERT_TRUE(OnRealWindows());
  TMenuWindow w(24);  // 25 rows: a separator after the third item
  w.Menu.PopupCount = 8;
  ASSERT_TRUE(ShowAndWait(w.Window.get()));
  ASSERT_TRUE(w.MoveFrameTo(MenuScreenArea().topLeft() + QPoint(40, 40)));
  ASSERT_TRUE(XClick(w.Area->mapToGlobal(w.Area->rect().center()), Qt::RightButton));
  ASSERT_TRUE(WaitUntil([&] { return w.Open() && QGuiApplication::mouseButtons() == Qt::NoButton; }));
  const struct {
    const char* Key;
    int Row;
  } steps[] = {{"End", 24}, {"Home", 0}, {"Next", 7}, {"Next", 14}, {"Prior", 7}, {"Prior", 0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Key);
    ASSERT_TRUE(XKey(QString::fromLatin1(s.Key)));
    EXPECT_TRUE(WaitUntil([&] { return w.Open() && w.Open()->ItemIndex() == s.Row; }, 3000))
        << "row " << (w.Open() ? w.Open()->ItemIndex() : -2);
    // the chosen row is in view
    if (TPopupForm* popup = w.Open()) EXPECT_FALSE(popup->RowRect(s.Row).isEmpty());
  }
  EXPECT_TRUE(w.Clicked.isEmpty());
  ASSERT_TRUE(XKey("Escape"));
  EXPECT_TRUE(WaitUntil([&] { return !w.Open(); }));
}

}  // namespace
}  // namespace ulvek
