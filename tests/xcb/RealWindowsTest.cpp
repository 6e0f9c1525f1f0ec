// Real windows on the X server of the harness: a window manager frames them,
// the screen check sees a window that lies off the screen, and a popup opened
// by the user's own right click near each corner of the screen opens whole on
// the screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>
#include <memory>

#include "controls/EditPopupMenu.h"
#include "controls/UlvekMenuPopup.h"
#include "tests/support/RealWindows.h"

namespace ulvek {
namespace {

using namespace ulvek::test;

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// A small window with one edit, its frame moved to the given place.
struct TEditWindow {
  std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
  QLineEdit* Edit = new QLineEdit(Window.get());
  TEditWindow() {
    auto* layout = new QHBoxLayout(Window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Edit);
    Edit->setText(QStringLiteral("Aceton"));
    Window->resize(220, 40);
  }
  // moves the frame's top-left corner; true once the window manager has put it there
  bool MoveFrameTo(QPoint topLeft) {
    Window->move(topLeft);
    return WaitUntil([&] { return Window->frameGeometry().topLeft() == topLeft; });
  }
};

TEST(RealWindowsTest, RunsOnTheXServerWithAWindowManagersFrame) {
  ASSERT_TRUE(OnRealWindows()) << QGuiApplication::platformName().toStdString();
  TEditWindow w;
  w.Window->setWindowTitle(QStringLiteral("Rámeček"));
  ASSERT_TRUE(ShowAndWait(w.Window.get()));
  // the title bar lies above the client area
  EXPECT_LT(w.Window->frameGeometry().top(), w.Window->geometry().top());
  EXPECT_TRUE(WindowsOffScreen().isEmpty()) << WindowsOffScreen().join("\n").toStdString();
}

TEST(RealWindowsTest, TheScreenCheckNamesAWindowThatLiesPartlyOffTheScreen) {
  TEditWindow w;
  w.Window->setObjectName(QStringLiteral("picker"));
  ASSERT_TRUE(ShowAndWait(w.Window.get()));
  ASSERT_TRUE(w.MoveFrameTo(QPoint(Available().left() - 113, Available().top() + 50)));
  const QStringList off = WindowsOffScreen();
  ASSERT_EQ(off.size(), 1) << off.join("\n").toStdString();
  EXPECT_TRUE(off[0].contains(QStringLiteral("picker"))) << off[0].toStdString();
  ASSERT_TRUE(w.MoveFrameTo(Available().topLeft() + QPoint(10, 10)));
  EXPECT_TRUE(WindowsOffScreen().isEmpty()) << WindowsOffScreen().join("\n").toStdString();
}

// The edit's menu from a right click 4 px inside each corner of the screen,
// the button pressed and released by the X server.
TEST(RealWindowsTest, ARightClickNearEachCornerOfTheScreenOpensTheWholeMenuOnTheScreen) {
  struct TCorner {
    const char* Name;
    bool Right, Bottom;
  };
  const TCorner corners[] = {
      {"top left", false, false}, {"top right", true, false}, {"bottom left", false, true}, {"bottom right", true, true}};
  for (const TCorner& c : corners) {
    SCOPED_TRACE(c.Name);
    TEditWindow w;
    AttachEditPopupMenu(w.Edit);
    ASSERT_TRUE(ShowAndWait(w.Window.get()));
    const QRect area = Available();
    const QSize frame = w.Window->frameGeometry().size();
    ASSERT_TRUE(w.MoveFrameTo(QPoint(c.Right ? area.right() + 1 - frame.width() : area.left(),
                                     c.Bottom ? area.bottom() + 1 - frame.height() : area.top())));
    const QRect edit(w.Edit->mapToGlobal(QPoint(0, 0)), w.Edit->size());
    const QPoint at(c.Right ? edit.right() - 4 : edit.left() + 4, c.Bottom ? edit.bottom() - 4 : edit.top() + 4);
    ASSERT_TRUE(XPress(at, Qt::RightButton));
    TPopupForm* popup = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      popup = EditPopupMenu().PopupWindow();
      return popup && popup->isVisible();
    }));
    QString why;
    EXPECT_TRUE(InsideAvailableScreen(popup, &why)) << why.toStdString();
    ASSERT_TRUE(XRelease(Qt::RightButton));
    // a menu still open is closed by the keyboard (a closed one leaves Escape to the edit)
    ASSERT_TRUE(XKey("Escape"));
    EXPECT_TRUE(WaitUntil([] { return !EditPopupMenu().PopupWindow() || !EditPopupMenu().PopupWindow()->isVisible(); }));
  }
}

}  // namespace
}  // namespace ulvek
