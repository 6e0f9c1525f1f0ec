// The register file's window through the program's own start against the
// stand-in central server: opened from its home-screen tile, its items in
// the saved view with the status bar's texts, the search, a second file in a
// second tab, changes made elsewhere, Esc, the close that stores the layout
// and drops the file's tables, and the openings that fail.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ThreadMessages.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/TableSettings.h"
#include "server/BackFillThread.h"
#include "server/DataModule.h"
#include "server/RequestState.h"
#include "server/UpdateThread.h"
#include "shell/FileClass.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/Artefacts.h"
#include "views/RegisterFileState.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {
namespace {

constexpr int64_t kBrno = 2000001, kPraha = 3860101;
constexpr int64_t kBasicView = 3860110, kStoreView = 3860111, kAcetoneFilter = 3860120;
constexpr int kBrnoItems = 8;

bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(10);
  return done();
}

QString PanelText(TMainForm& form, int index) {
  TLabelPanel* p = form.Status ? form.Status->ListItem(index) : nullptr;
  return p ? p->Caption() : QString();
}

int OpenRegisterTables(TAllData* all) {
  int n = 0;
  for (int t = ldtable0; t <= ldtable49; ++t) n += all->GetObject(t) ? 1 : 0;
  return n;
}

class RegisterFileWindowTest : public DesktopFixture {
 protected:
  // The files were opened in an earlier session: their tiles are on the home screen.
  void ShowTiles(TMainForm& form, TDataModul& module) {
    const RawUTF8 customer = module.State()->GetCustomerId();
    ASSERT_TRUE(StoreRecentFile(*module.AllData(), customer, 2000001, "Sklad Praha"));
    ASSERT_TRUE(StoreRecentFile(*module.AllData(), customer, 2000001, "Sklad Brno"));
    form.Metro()->RefreshRecentFiles();
    QTest::qWait(50);
  }

  // The user clicks the file's tile while the central server fails so: no
  // window opens, and the user is told (the dialogs it showed are kept).
  void ClickTileWhileTheServerFails(TMainForm& form, TDialogConfirmer& dialogs, peer::TFault fault) {
    dialogs.Shown.clear();
    peer->SetFault(fault);
    EXPECT_EQ(ClickTile(form, kBrno), nullptr);
    peer->SetFault(peer::TFault::None);
    EXPECT_TRUE(WaitUntil([&] { return !dialogs.Shown.isEmpty(); })) << "no dialog told of the failure";
  }

  // Clicks the home screen's tile of a file; its window, none when it did not open.
  TFileGrid* ClickTile(TMainForm& form, int64_t fileId) {
    if (form.Screen() != scHome) form.Metro()->ShowScreen(scHome);
    QTest::qWait(20);
    TUlvekHTMLPanel* tile = nullptr;
    for (TUlvekHTMLPanel* t : form.mtr_file)
      if (t && t->isVisible() && t->property("FileId").toLongLong() == fileId) tile = t;
    if (!tile) {
      ADD_FAILURE() << "no tile of the file " << fileId;
      return nullptr;
    }
    const int before = form.Metro()->Files()->Count();
    // the mouse lands on whatever part of the tile lies under its middle (its text, mostly)
    const QPoint middle(tile->width() / 2, tile->height() / 2);
    QWidget* under = tile->childAt(middle);
    if (under) QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(tile, middle));
    else QTest::mouseClick(tile, Qt::LeftButton, {}, middle);
    QTest::qWait(50);
    if (form.Metro()->Files()->Count() == before) return nullptr;
    return dynamic_cast<TFileGrid*>(form.Metro()->Files()->Files().back().Grid);
  }

  // The synchronisation brings the central server's changes now.
  void Synchronise(TDataModul& module) {
    auto thread = module.UpdThread();
    ASSERT_TRUE(thread);
    thread->SetEnabled(true);
    thread->TriggerAndWait(true, 10000);
    QTest::qWait(200);
  }

  void ClickTab(TMainForm& form, int index) {
    TUlvekTab* tab = form.TabSetData->TabList()->GetTab(index);
    ASSERT_TRUE(tab);
    const QRect r = tab->TabRect.ToQRect();
    QTest::mouseClick(form.TabSetData, Qt::LeftButton, {}, r.center());
    QTest::qWait(50);
  }

  void TypeSearch(TMainForm& form, const QString& text) {
    form.edt_search->setFocus();
    QTest::keyClick(form.edt_search, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form.edt_search, Qt::Key_Delete);
    QTest::keyClicks(form.edt_search, text);
    QTest::qWait(150);
  }
};

TEST_F(RegisterFileWindowTest, TileOpensTheFileSearchTabsRemoteChangesAndEscCloses) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TAllData* all = module.AllData();
    ShowTiles(form, module);
    TDialogConfirmer dialogs;

    // the file's items in the columns of its first saved view
    TFileGrid* brno = ClickTile(form, kBrno);
    ASSERT_TRUE(brno) << dialogs.Shown.join("\n").toStdString();
    EXPECT_EQ(form.Screen(), scData);
    EXPECT_EQ(brno->parentWidget(), form.PanelData);
    EXPECT_TRUE(brno->isVisible());
    EXPECT_EQ(CurrentViewID(brno->ItemsTable()), kBasicView);
    ASSERT_TRUE(brno->Binding());
    EXPECT_EQ(brno->Binding()->RowCount, kBrnoItems);
    EXPECT_EQ(brno->Binding()->Captions.value(1), "Název");
    EXPECT_EQ(brno->Binding()->Captions.value(2), "Piktogramy");
    EXPECT_EQ(brno->vt->model()->data(brno->vt->model()->index(0, 1)).toString().isEmpty(), false);
    // company, file, workplace, view and count in the status bar
    EXPECT_TRUE(PanelText(form, 1).contains("8 položek")) << PanelText(form, 1).toStdString();
    EXPECT_TRUE(PanelText(form, 3).contains("Vzorová chemie s.r.o.")) << PanelText(form, 3).toStdString();
    EXPECT_TRUE(PanelText(form, 4).contains("Sklad Brno"));
    EXPECT_TRUE(PanelText(form, 5).contains("Vše"));
    EXPECT_TRUE(PanelText(form, 6).contains("Základní"));
    EXPECT_EQ(form.btn_view->Caption(), "Základní");
    EXPECT_EQ(form.btn_aou->Caption(), "Vše");
    EXPECT_EQ(form.TabSetData->TabList()->GetTab(0)->Caption(), "Sklad Brno");
    ASSERT_TRUE(WaitUntil([&] { return !brno->BackFilling(); }));

    // a word typed into the search box narrows the items
    TypeSearch(form, "aceton");
    ASSERT_TRUE(WaitUntil([&] { return brno->Binding()->VisibleCount() == 1; })) << brno->Binding()->VisibleCount();
    EXPECT_TRUE(PanelText(form, 2).contains("1")) << PanelText(form, 2).toStdString();

    // a second file in a second tab, with its own search
    TFileGrid* praha = ClickTile(form, kPraha);
    ASSERT_TRUE(praha) << dialogs.Shown.join("\n").toStdString();
    EXPECT_EQ(form.TabSetData->TabList()->Count(), 2);
    EXPECT_FALSE(brno->isVisible());
    EXPECT_TRUE(praha->isVisible());
    EXPECT_EQ(form.edt_search->text(), "");
    ASSERT_TRUE(WaitUntil([&] { return !praha->BackFilling(); }));
    TypeSearch(form, "chlor");
    ASSERT_TRUE(WaitUntil([&] { return praha->Binding()->VisibleCount() == 1; }));

    // back to the first: its search text and its rows
    ClickTab(form, 0);
    EXPECT_TRUE(brno->isVisible());
    EXPECT_FALSE(praha->isVisible());
    EXPECT_EQ(form.edt_search->text(), "aceton");
    EXPECT_EQ(brno->Binding()->VisibleCount(), 1);
    EXPECT_TRUE(PanelText(form, 4).contains("Sklad Brno"));
    ClickTab(form, 1);
    EXPECT_EQ(form.edt_search->text(), "chlor");
    ClickTab(form, 0);
    TypeSearch(form, "");
    ASSERT_TRUE(WaitUntil([&] { return brno->Binding()->VisibleCount() == kBrnoItems; }));
    EXPECT_TRUE(SaveScreenshot(&form, "register-file"));

    // the file renamed elsewhere: its tab follows
    peer->PutRow("files", peer::SampleCustomerId, kBrno,
                 {{"name", "Sklad Brno-sever"}, {"filename", "sklad_brno"}, {"no", 2000001}}, "A", "sklad_brno",
                 2000001);
    Synchronise(module);
    ASSERT_TRUE(WaitUntil([&] { return form.TabSetData->TabList()->GetTab(0)->Caption() == "Sklad Brno-sever"; }))
        << form.TabSetData->TabList()->GetTab(0)->Caption().toStdString();
    EXPECT_TRUE(PanelText(form, 4).contains("Sklad Brno-sever"));

    // the shown view deleted elsewhere: told, and the other view shown
    dialogs.Shown.clear();
    peer->DeleteRow("view", peer::SampleCustomerId, kBasicView);
    Synchronise(module);
    ASSERT_TRUE(WaitUntil([&] { return CurrentViewID(brno->ItemsTable()) == kStoreView; }))
        << CurrentViewID(brno->ItemsTable());
    EXPECT_TRUE(dialogs.Shown.join("\n").contains("Základní")) << dialogs.Shown.join("\n").toStdString();
    EXPECT_EQ(form.btn_view->Caption(), "Sklad a přeprava");
    EXPECT_EQ(brno->Binding()->Captions.value(2), "Skladováno");
    EXPECT_EQ(brno->Binding()->RowCount, kBrnoItems);

    // Esc closes the filter bar, then the file
    TMenuItem saved;
    saved.Tag = static_cast<int>(kAcetoneFilter);
    ASSERT_TRUE(form.GridHost()->GridEvents().Filter);
    form.GridHost()->GridEvents().Filter(&saved);
    QTest::qWait(100);
    ASSERT_TRUE(brno->FilterActive()) << dialogs.Shown.join("\n").toStdString();
    EXPECT_TRUE(brno->PanelFilter->isVisible());
    const LoadData table = brno->ItemsTable(), workplaces = brno->WorkplaceTable();
    const RawUTF8 settingKey = brno->TableSetting().n;
    ASSERT_FALSE(settingKey.empty());
    QPointer<TFileGrid> closing(brno);
    brno->vt->setFocus();
    QTest::keyClick(brno->vt, Qt::Key_Escape);
    QTest::qWait(300);
    ASSERT_TRUE(closing);
    EXPECT_FALSE(brno->FilterActive());
    EXPECT_FALSE(brno->PanelFilter->isVisible());
    EXPECT_EQ(form.Metro()->Files()->Count(), 2);
    QTest::keyClick(brno->vt, Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !closing; }));
    EXPECT_EQ(form.Metro()->Files()->Count(), 1);
    EXPECT_EQ(form.TabSetData->TabList()->Count(), 1);
    // its tables dropped, its layout stored under the view it showed
    EXPECT_EQ(all->GetObject(table), nullptr);
    EXPECT_EQ(all->GetObject(workplaces), nullptr);
    EXPECT_EQ(CurrentViewID(table), kNoView);
    TLastTableSetting setting;
    ASSERT_TRUE(TableSettingFromJson(setting, all->GetLocalIni(settingKey))) << settingKey;
    EXPECT_EQ(setting.lvid, kStoreView);
    EXPECT_GE(IndexOfView(setting, kStoreView), 0);
    // the other file is the active one now; it showed the deleted view too, so
    // it was bound anew in the other view and its search went with the old rows
    EXPECT_TRUE(praha->isVisible());
    EXPECT_EQ(CurrentViewID(praha->ItemsTable()), kStoreView);
    EXPECT_EQ(form.edt_search->text(), "");
    EXPECT_EQ(praha->Binding()->VisibleCount(), praha->Binding()->RowCount);
  }));
}

TEST_F(RegisterFileWindowTest, AWorkplaceRenamedOrDeletedElsewhere) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ShowTiles(form, module);
    TDialogConfirmer dialogs;
    TFileGrid* grid = ClickTile(form, kBrno);
    ASSERT_TRUE(grid);
    // the laboratory, as its menu item chooses it
    TMenuItem laboratory;
    AllControls().GetObject(&laboratory)->ItemID = 2;
    ASSERT_TRUE(form.GridHost()->GridEvents().Workplace);
    form.GridHost()->GridEvents().Workplace(&laboratory);
    AllControls().RemoveControls({&laboratory});
    EXPECT_EQ(CurrentWorkplaceID(grid->ItemsTable()), 2);
    EXPECT_EQ(form.btn_aou->Caption(), "Laboratoř");
    EXPECT_EQ(grid->Binding()->RowCount - grid->Binding()->HiddenCount(), 5);
    EXPECT_TRUE(PanelText(form, 5).contains("Laboratoř"));

    peer->PutRow("sklad_brno_aoulist", peer::SampleCustomerId, 2,
                 {{"n", "Laboratoř 2"}, {"aou", "Laboratoř 2"}, {"fa", "FA-02"}, {"zo", 2000002}}, "A", "Laboratoř 2");
    Synchronise(module);
    ASSERT_TRUE(WaitUntil([&] { return form.btn_aou->Caption() == "Laboratoř 2"; }))
        << form.btn_aou->Caption().toStdString();

    dialogs.Shown.clear();
    peer->DeleteRow("sklad_brno_aoulist", peer::SampleCustomerId, 2);
    Synchronise(module);
    ASSERT_TRUE(WaitUntil([&] { return CurrentWorkplaceID(grid->ItemsTable()) == kAllWorkplaces; }));
    EXPECT_TRUE(dialogs.Shown.join("\n").contains("Laboratoř 2")) << dialogs.Shown.join("\n").toStdString();
    EXPECT_EQ(form.btn_aou->Caption(), "Vše");
    // every item again, those without a workplace too
    EXPECT_EQ(grid->Binding()->HiddenCount(), 0);
    EXPECT_EQ(grid->Binding()->RowCount, kBrnoItems);
  }));
}

// Loses the back-fill's messages to every register file's window once its
// tables are in (its 1025 messages are posted events to the window's message
// sink, a plain child object), and holds the window's safety timer until let
// go: the back-fill then ends only when the test says so.
class TLostFillMessages : public QObject {
 public:
  TLostFillMessages() { qApp->installEventFilter(this); }
  ~TLostFillMessages() override { qApp->removeEventFilter(this); }
  void ReleaseTimer() { holdTimer_ = false; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer && holdTimer_) {
      for (const QPointer<TFileGrid>& grid : grids_)
        if (grid && watched == &grid->SafeTimer) return true;
      return false;
    }
    if (event->type() < QEvent::User || watched->isWidgetType()) return false;
    auto* grid = qobject_cast<TFileGrid*>(watched->parent());
    if (!grid) return false;
    if (!grids_.contains(grid)) grids_ << grid;
    // the opening's own messages (1038) still arrive
    return grid->OpenState() == fosReady;
  }

 private:
  QList<QPointer<TFileGrid>> grids_;
  bool holdTimer_ = true;
};

TEST_F(RegisterFileWindowTest, TypingWhileTheTextsAreFilledIsNotSearchedAndTheSafetyTimerEndsALostFill) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ShowTiles(form, module);
    TDialogConfirmer dialogs;
    auto lost = std::make_unique<TLostFillMessages>();
    TFileGrid* grid = ClickTile(form, kBrno);
    ASSERT_TRUE(grid) << dialogs.Shown.join("\n").toStdString();
    ASSERT_TRUE(grid->BackFill());
    ASSERT_TRUE(grid->BackFilling());
    // typed while the texts are filled: not searched
    TypeSearch(form, "aceton");
    EXPECT_EQ(form.edt_search->text(), "aceton");
    EXPECT_EQ(grid->Binding()->VisibleCount(), kBrnoItems);
    // the fill has ended, but its message was lost
    ASSERT_TRUE(WaitUntil([&] { return grid->BackFill()->Done(); }));
    QTest::qWait(100);
    EXPECT_TRUE(grid->BackFilling());
    EXPECT_EQ(grid->Binding()->VisibleCount(), kBrnoItems);
    // the safety timer ends the fill: the text typed meanwhile goes
    lost->ReleaseTimer();
    ASSERT_TRUE(WaitUntil([&] { return !grid->BackFilling(); }));
    EXPECT_EQ(form.edt_search->text(), "");
    EXPECT_EQ(grid->Binding()->VisibleCount(), kBrnoItems);
    lost.reset();
    // from now on typing searches
    TypeSearch(form, "methanol");
    ASSERT_TRUE(WaitUntil([&] { return grid->Binding()->VisibleCount() == 1; }));
  }));
}

TEST_F(RegisterFileWindowTest, ACloseRightAfterACancelledFilterRunIsRefusedOnce) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ShowTiles(form, module);
    TDialogConfirmer dialogs;
    QPointer<TFileGrid> grid(ClickTile(form, kBrno));
    ASSERT_TRUE(grid);
    // Esc has just stopped a filter run of the items
    grid->LastKey = TUlvekAppForm::kLastKeyCancel;
    grid->vt->setFocus();
    QTest::keyClick(grid->vt, Qt::Key_Escape);
    QTest::qWait(300);
    ASSERT_TRUE(grid);
    EXPECT_EQ(form.Metro()->Files()->Count(), 1);
    EXPECT_EQ(grid->LastKey, 0);
    QTest::keyClick(grid->vt, Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !grid; }));
    EXPECT_EQ(form.Metro()->Files()->Count(), 0);
    EXPECT_EQ(form.Screen(), scHome);
  }));
}

TEST_F(RegisterFileWindowTest, TheFiftyFirstFileIsRefusedAndTheOtherFiftyStay) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TAllData* all = module.AllData();
    ShowTiles(form, module);
    TDialogConfirmer dialogs;
    std::vector<LoadData> open;
    while (TTableData::OpenRegisterTables() < MaxRegisterTables) {
      const LoadData t = all->CreateObject(ldtable0, kBrno);
      ASSERT_NE(t, ldNone);
      open.push_back(t);
    }
    EXPECT_EQ(ClickTile(form, kPraha), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !dialogs.Shown.isEmpty(); }));
    QTest::qWait(200);
    EXPECT_EQ(TTableData::OpenRegisterTables(), MaxRegisterTables);
    for (LoadData t : open) EXPECT_NE(all->GetObject(t), nullptr) << static_cast<int>(t);
    EXPECT_EQ(all->GetObject(static_cast<LoadData>(ldaou0 + 49)), nullptr);
    EXPECT_TRUE(WaitUntil([&] { return form.PanelData->findChildren<TFileGrid*>().isEmpty(); }));
    for (LoadData t : open) all->RemoveObject(t);
  }));
}

TEST_F(RegisterFileWindowTest, WithoutASavedViewTheFileDoesNotOpenAndItsTablesGo) {
  peer->DeleteRow("view", peer::SampleCustomerId, kBasicView);
  peer->DeleteRow("view", peer::SampleCustomerId, kStoreView);
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ShowTiles(form, module);
    TDialogConfirmer dialogs;
    EXPECT_EQ(ClickTile(form, kBrno), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !dialogs.Shown.isEmpty(); }));
    QTest::qWait(200);
    EXPECT_EQ(form.Metro()->Files()->Count(), 0);
    EXPECT_EQ(OpenRegisterTables(module.AllData()), 0);
    EXPECT_TRUE(form.PanelData->findChildren<TFileGrid*>().isEmpty());
  }));
}

TEST_F(RegisterFileWindowTest, AServerFailureWhileTheTablesLoadClosesTheWindowWithTheError) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ShowTiles(form, module);
    TDialogConfirmer dialogs;
    for (peer::TFault fault : {peer::TFault::Status503, peer::TFault::Truncated}) {
      SCOPED_TRACE(static_cast<int>(fault));
      ClickTileWhileTheServerFails(form, dialogs, fault);
      if (dialogs.Shown.isEmpty()) return;
      QTest::qWait(300);
      EXPECT_EQ(form.Metro()->Files()->Count(), 0);
      EXPECT_EQ(OpenRegisterTables(module.AllData()), 0);
      EXPECT_TRUE(WaitUntil([&] { return form.PanelData->findChildren<TFileGrid*>().isEmpty(); }));
    }
    // the central server is back: the file opens
    EXPECT_TRUE(ClickTile(form, kBrno));
  }));
}

TEST_F(RegisterFileWindowTest, ASlowAnswerThatKeepsComingOpensTheFileWithProgressAndADeadServerIsReported) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ShowTiles(form, module);
    TDialogConfirmer dialogs;
    // the opening's progress bar in the status bar's panel 2, as the user sees it
    int shownProgress = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      TLabelPanel* panel = form.Status ? form.Status->ListItem(2) : nullptr;
      if (panel && panel->Typ() == TLabelPanelTyp::lptProgress && panel->Progress())
        shownProgress = std::max(shownProgress, panel->Progress()->Position());
    });
    watch.start(20);

    // every answer comes in eight parts 300 ms apart: the file's tables take
    // seconds to arrive, but they keep coming
    peer->SetFault(peer::TFault::Trickle, -1, 300);
    QElapsedTimer took;
    took.start();
    QPointer<TFileGrid> grid(ClickTile(form, kBrno));
    peer->SetFault(peer::TFault::None);
    ASSERT_TRUE(grid) << dialogs.Shown.join("\n").toStdString();
    EXPECT_GT(took.elapsed(), 2000);
    EXPECT_TRUE(dialogs.Shown.isEmpty()) << dialogs.Shown.join("\n").toStdString();
    ASSERT_TRUE(grid->Binding());
    EXPECT_EQ(grid->Binding()->RowCount, kBrnoItems);
    EXPECT_GT(shownProgress, 0);
    EXPECT_TRUE(form.GridHost()->CloseFile(form.TabSetData->TabList()->IndexOf(grid->FileTab())));
    ASSERT_TRUE(WaitUntil([&] { return !grid; }));

    // a server that dies while the tables come: the error is told, and nothing stays open
    for (peer::TFault fault : {peer::TFault::Drop, peer::TFault::Garbage}) {
      SCOPED_TRACE(static_cast<int>(fault));
      ClickTileWhileTheServerFails(form, dialogs, fault);
      if (dialogs.Shown.isEmpty()) return;
      // the connection to the central server failed
      EXPECT_TRUE(dialogs.Shown.join("\n").contains("centrálním serverem")) << dialogs.Shown.join("\n").toStdString();
      EXPECT_TRUE(WaitUntil([&] { return form.PanelData->findChildren<TFileGrid*>().isEmpty(); }));
      EXPECT_EQ(form.Metro()->Files()->Count(), 0);
      EXPECT_EQ(OpenRegisterTables(module.AllData()), 0);
    }
  }));
}

TEST_F(RegisterFileWindowTest, DownloadMessagesOpenOnlySafeFilesAndReportFailures) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ShowTiles(form, module);
    TDialogConfirmer dialogs;
    TFileGrid* grid = ClickTile(form, kBrno);
    ASSERT_TRUE(grid);
    struct Case {
      uint8_t State;
      int64_t Code;
      const char* Text;
      bool Told;
    };
    const Case cases[] = {
        {rsError, 3, "", true},      // below 5: a connection failure
        {rsError, 61, "", true},     // its own kind
        {rsOk, 0, "/bin/sh", true},  // a program: refused, and said
        {rsRequest, 0, "", false},   // still asking: nothing
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Code);
      dialogs.Shown.clear();
      TThreadProgressInfo info;
      info.State = c.State;
      info.Position = c.Code;
      info.Total = c.Code;
      info.Text = c.Text;
      info.Kind = pkFinished;
      ASSERT_TRUE(grid->Target()->Post(WM_DOWNLOAD_NOTIFICATION, info));
      if (c.Told) EXPECT_TRUE(WaitUntil([&] { return !dialogs.Shown.isEmpty(); }, 3000));
      else {
        QTest::qWait(200);
        EXPECT_TRUE(dialogs.Shown.isEmpty());
      }
    }
  }));
}

TEST_F(RegisterFileWindowTest, OpeningAndClosingAgainstASlowServerLeavesNothingOpen) {
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ShowTiles(form, module);
    TDialogConfirmer dialogs;
    // answers that come before, around and after the window stops waiting
    for (int delay : {50, 700, 1500, 0, 1200}) {
      SCOPED_TRACE(delay);
      peer->SetFault(delay ? peer::TFault::Slow : peer::TFault::None, -1, delay);
      QPointer<TFileGrid> grid(ClickTile(form, kBrno));
      if (grid) {
        const int tab = form.TabSetData->TabList()->IndexOf(grid->FileTab());
        EXPECT_TRUE(form.GridHost()->CloseFile(tab));
      }
      EXPECT_TRUE(WaitUntil([&] { return !grid && form.PanelData->findChildren<TFileGrid*>().isEmpty(); }));
      EXPECT_EQ(OpenRegisterTables(module.AllData()), 0);
    }
    peer->SetFault(peer::TFault::None);
    QTest::qWait(1600);
    EXPECT_EQ(OpenRegisterTables(module.AllData()), 0);
  }));
}

}  // namespace
}  // namespace ulvek::test
