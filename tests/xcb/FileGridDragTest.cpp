// Items of a register file dragged by the user's own mouse on the X server:
// an ordinary press and move drags the item onto another file's tab, where
// it is copied into that file; a quick click never drags.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <set>

#include "controls/UlvekTabSet.h"
#include "shell/MainForm.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekSVGButton.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/support/RealWindows.h"
#include "tests/xcb/MainWindowSteps.h"
#include "views/GridModel.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {
namespace {

constexpr int64_t kDragBrno = 2000001, kDragPraha = 3860101;
constexpr int64_t kDragAceton = 2;

class FileGridDragTest : public DesktopFixture {};

TEST_F(FileGridDragTest, AnItemPressedAndMovedOntoAnotherFilesTabIsCopiedThereAndAQuickClickNeverDrags) {
  ASSERT_TRUE(OnRealWindows());
  LogInAsSampleAdministrator();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(ShowAndWait(&form));
    ASSERT_NE(OpenFileWindow(form, kDragPraha), nullptr);
    TFileGrid* brno = OpenFileWindow(form, kDragBrno);
    ASSERT_NE(brno, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return brno->vt->isVisible() && !brno->vt->visibleRegion().isEmpty(); }));
    int drags = 0;
    qlonglong dragged = 0;
    QObject::connect(brno->vt, &TGridView::DragStarted, brno, [&](qlonglong id) {
      ++drags;
      dragged = id;
    });
    ASSERT_TRUE(WaitUntil([&] { return !brno->vt->MeasureTimer().isActive(); }));
    const QPoint item = ItemOnScreen(brno, kDragAceton);
    const QPoint tab = TabOnScreen(form.TabSetData, QStringLiteral("Praha"));
    ASSERT_FALSE(item.isNull());
    ASSERT_FALSE(tab.isNull()) << "no tab of the Praha file";

    // pressed, moved 60 px in small steps and let go at once: no drag
    {
      auto gesture = XDragAsync(PathBetween(item, item + QPoint(0, 60), 10), 10);
      ASSERT_TRUE(gesture);
      ASSERT_TRUE(WaitUntil([&] { return gesture->state() == QProcess::NotRunning; }));
      ASSERT_TRUE(WaitUntil([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));
      EXPECT_EQ(drags, 0) << "a quick click dragged";
    }

    // pressed and moved at once, the mouse going on for a second, dropped on the tab
    const std::set<int64_t> before = StoredIds(*peer, "sklad_praha");
    bool asked = false;
    // the copy into the file of the tab is confirmed, and so is the notice that follows
    ClickFirstButtonOfNextDialog([&](TUlvekQuery* d) {
      asked = true;
      ClickFirstButtonOfNextDialog({}, d);
    });
    // the rows have their heights (rows of pictures grow as they are measured)
    ASSERT_TRUE(WaitUntil([&] { return !brno->vt->MeasureTimer().isActive(); }));
    const QPoint pressAt = ItemOnScreen(brno, kDragAceton);
    std::vector<QPoint> path = PathBetween(pressAt, pressAt + QPoint(30, 0), 5);
    for (const QPoint& p : PathBetween(pressAt + QPoint(30, 0), tab, 25)) path.push_back(p);
    // a drag whose end the program missed is cancelled, so that a failing test cannot hang
    QTimer::singleShot(15000, brno, [brno] {
      if (brno->vt->Dragging()) XKey(QStringLiteral("Escape"));
    });
    auto gesture = XDragAsync(path, 1000 / static_cast<int>(path.size()));
    ASSERT_TRUE(gesture);
    ASSERT_TRUE(WaitUntil([&] { return gesture->state() == QProcess::NotRunning && drags > 0; }, 20000))
        << "no drag started";
    EXPECT_EQ(dragged, kDragAceton) << "pressed at " << pressAt.x() << "," << pressAt.y() << ", first at " << item.x()
                                    << "," << item.y();
    EXPECT_TRUE(WaitUntil([&] { return StoredIds(*peer, "sklad_praha").size() > before.size(); }, 20000))
        << (asked ? "the copy was asked for but not made" : "the drop on the tab asked nothing");
    bool aceton = false;
    std::string names;
    for (const auto& row : peer->Rows("sklad_praha", peer::SampleCustomerId)) {
      if (before.count(row.value("id", int64_t(0)))) continue;
      const auto& data = row["data"];
      const auto parsed = data.is_string() ? nlohmann::ordered_json::parse(data.get<std::string>(), nullptr, false) : data;
      names += parsed.value("nazev_prod", std::string()) + "; ";
      aceton = aceton || parsed.value("nazev_prod", std::string()) == "Aceton p.a.";
    }
    EXPECT_TRUE(aceton) << "the new Praha items are not the dragged one: " << names;
  }));
}

}  // namespace
}  // namespace ulvek::test
