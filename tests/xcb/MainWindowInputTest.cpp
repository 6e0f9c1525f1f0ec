// The main window's open register files under the user's own mouse and
// keyboard on the X server: a click on a file's tab shows that file,
// Ctrl+Tab and Ctrl+Shift+Tab step from file to file, and an item dragged
// with Ctrl held onto another file's tab is moved there (a plain drag copies
// it, FileGridDragTest).

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include "shell/MainForm.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/support/RealWindows.h"
#include "tests/xcb/MainWindowSteps.h"

namespace ulvek::test {
namespace {

constexpr int64_t kTabsBrno = 2000001, kTabsPraha = 3860101;
constexpr int64_t kTabsAceton = 2;

// The file shown: its grid visible in the main window, its tab the active one.
bool Shows(TMainForm& form, TFileGrid* shown, TFileGrid* hidden, const QString& tabName) {
  const int active = form.TabSetData->ActiveTabIndex();
  return shown->isVisible() && !hidden->isVisible() && active >= 0 &&
         form.TabSetData->TabList()->GetTab(active)->Caption().contains(tabName);
}

// Whether the stand-in server holds the item as a live row (a deleted row stays, in state 0).
bool Holds(peer::TPeerServer& server, const std::string& table, int64_t id) {
  for (const auto& row : server.Rows(table, peer::SampleCustomerId))
    if (row.value("id", int64_t(0)) == id && row.value("state", 0) != 0) return true;
  return false;
}

class MainWindowInputTest : public DesktopFixture {};

TEST_F(MainWindowInputTest, AClickOnAFilesTabShowsItAndCtrlTabStepsFromFileToFile) {
  ASSERT_TRUE(OnRealWindows());
  LogInAsSampleAdministrator();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(ShowAndWait(&form));
    TFileGrid* praha = OpenFileWindow(form, kTabsPraha);
    ASSERT_NE(praha, nullptr);
    TFileGrid* brno = OpenFileWindow(form, kTabsBrno);
    ASSERT_NE(brno, nullptr);
    const QString prahaName = QStringLiteral("Praha"), brnoName = QStringLiteral("Brno");
    ASSERT_TRUE(WaitUntil([&] { return Shows(form, brno, praha, brnoName); })) << "the file opened last is not shown";

    const QPoint prahaTab = TabOnScreen(form.TabSetData, prahaName);
    ASSERT_FALSE(prahaTab.isNull()) << "no tab of the Praha file";
    ASSERT_TRUE(XClick(prahaTab));
    EXPECT_TRUE(WaitUntil([&] { return Shows(form, praha, brno, prahaName); }))
        << "a click on the Praha tab did not show that file";

    // the keys go to the main window: the user clicks an item of the file shown first
    ASSERT_TRUE(WaitUntil([&] { return !praha->vt->MeasureTimer().isActive(); }));
    ASSERT_TRUE(XClick(ItemOnScreen(praha, kTabsAceton)));
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &form && praha->CurrentRowId() == kTabsAceton; }));
    const struct {
      const char* Keys;
      TFileGrid *Shown, *Hidden;
      QString Name;
    } steps[] = {
        {"ctrl+Tab", brno, praha, brnoName},
        {"ctrl+shift+Tab", praha, brno, prahaName},
        {"ctrl+Tab", brno, praha, brnoName},
    };
    for (const auto& s : steps) {
      SCOPED_TRACE(s.Keys);
      ASSERT_TRUE(XKey(QString::fromLatin1(s.Keys)));
      EXPECT_TRUE(WaitUntil([&] { return Shows(form, s.Shown, s.Hidden, s.Name); }))
          << "the active tab is " << form.TabSetData->ActiveTabIndex();
    }
  }));
}

// Ctrl held through the drag: the item goes to the file of the tab and
// leaves the file it came from.
TEST_F(MainWindowInputTest, AnItemDraggedWithCtrlOntoAnotherFilesTabIsMovedThere) {
  ASSERT_TRUE(OnRealWindows());
  LogInAsSampleAdministrator();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(ShowAndWait(&form));
    ASSERT_NE(OpenFileWindow(form, kTabsPraha), nullptr);
    TFileGrid* brno = OpenFileWindow(form, kTabsBrno);
    ASSERT_NE(brno, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return brno->vt->isVisible() && !brno->vt->visibleRegion().isEmpty(); }));
    int drags = 0;
    QObject::connect(brno->vt, &TGridView::DragStarted, brno, [&](qlonglong) { ++drags; });
    const QPoint tab = TabOnScreen(form.TabSetData, QStringLiteral("Praha"));
    ASSERT_FALSE(tab.isNull()) << "no tab of the Praha file";
    const std::set<int64_t> prahaBefore = StoredIds(*peer, "sklad_praha");
    ASSERT_TRUE(Holds(*peer, "sklad_brno", kTabsAceton)) << "the Brno file has no item to move";
    std::string question;
    // the move is confirmed, and so is the notice that follows
    ClickFirstButtonOfNextDialog([&](TUlvekQuery* d) {
      question = (d->HeaderText + QLatin1Char(' ') + d->MessageText).toStdString();
      ClickFirstButtonOfNextDialog({}, d);
    });
    ASSERT_TRUE(WaitUntil([&] { return !brno->vt->MeasureTimer().isActive(); }));
    const QPoint pressAt = ItemOnScreen(brno, kTabsAceton);
    ASSERT_FALSE(pressAt.isNull());
    std::vector<QPoint> path = PathBetween(pressAt, pressAt + QPoint(30, 0), 5);
    for (const QPoint& p : PathBetween(pressAt + QPoint(30, 0), tab, 25)) path.push_back(p);
    // a drag whose end the program missed is cancelled, so that a failing test cannot hang
    QTimer::singleShot(15000, brno, [brno] {
      if (brno->vt->Dragging()) XKey(QStringLiteral("Escape"));
    });
    auto gesture = XDragAsync(path, 1000 / static_cast<int>(path.size()), Qt::LeftButton, QStringLiteral("ctrl"));
    ASSERT_TRUE(gesture);
    ASSERT_TRUE(WaitUntil([&] { return gesture->state() == QProcess::NotRunning && drags > 0; }, 20000))
        << "no drag started";
    EXPECT_TRUE(WaitUntil([&] { return !Holds(*peer, "sklad_brno", kTabsAceton); }, 20000))
        << "the item is still in the Brno file; the question was: " << question;
    EXPECT_TRUE(WaitUntil([&] { return brno->Binding()->FindNodeByID(kTabsAceton) < 0; }, 20000))
        << "the Brno file still shows the moved item";
    bool aceton = false;
    for (const auto& row : peer->Rows("sklad_praha", peer::SampleCustomerId)) {
      if (prahaBefore.count(row.value("id", int64_t(0)))) continue;
      const auto& data = row["data"];
      const auto parsed =
          data.is_string() ? nlohmann::ordered_json::parse(data.get<std::string>(), nullptr, false) : data;
      aceton = aceton || parsed.value("nazev_prod", std::string()) == "Aceton p.a.";
    }
    EXPECT_TRUE(aceton) << "the moved item did not come into the Praha file";
    EXPECT_TRUE(WaitUntil([] { return QGuiApplication::queryKeyboardModifiers() == Qt::NoModifier; }));
  }));
}

}  // namespace
}  // namespace ulvek::test
