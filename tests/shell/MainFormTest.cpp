// The main window: its screens, the messages of the background threads, the
// keys it takes from the queue and the orderly close.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "controls/ButtonedEdit.h"
#include "controls/Glyphs.h"
#include "controls/HtmlLabel.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "platform/SeamOverride.h"
#include "shell/HomePages.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"
#include "tests/shell/DialogAnswer.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/Artefacts.h"

namespace ulvek::test {
namespace {

// A settings window that records what the screen manager asks of it.
struct SetupLog {
  // The counters rise by one for each matching call, so a test can tell a call that was made twice
  // from one that was made once.
  int shown = 0, left = 0, dropped = 0, closedList = 0;
  // These two go the other way: a test sets them and the fake window hands them to the screen
  // manager when asked.
  bool busy = false, rebuild = false;
};

// The log lies outside the fake because the window takes ownership of the fake through a
// unique_ptr. The counts can therefore be read without reaching into the form.
class FakeSetup : public ISetupWindow {
 public:
  explicit FakeSetup(SetupLog* log) : log_(log) {}
  void ShowSetup(QWidget*) override { ++log_->shown; }
  void LeaveSetup() override { ++log_->left; }
  void DropGeneralChanges() override { ++log_->dropped; }
  bool Busy() const override { return log_->busy; }
  // Reading the request also clears it: with rebuild set, the first call gives true and the second
  // false, so one request cannot close the files twice.
  bool TakeRebuildRequest() override { return std::exchange(log_->rebuild, false); }
  void Retranslate() override {}
  void CloseEmbeddedList() override { ++log_->closedList; }

 private:
  // Not owned. The log has to outlive the window that holds this fake.
  SetupLog* log_;
};

// Every window made here writes to the same log, so the counts add up over all of them.
class TFakeSetupFactory final : public ISetupWindowFactory {
 public:
  explicit TFakeSetupFactory(SetupLog* log) : log_(log) {}
  std::unique_ptr<ISetupWindow> CreateSetupWindow(TMainForm*) override { return std::make_unique<FakeSetup>(log_); }

 private:
  SetupLog* log_;
};

class MainFormTest : public ShellFixture {
 protected:
  // The order matters. The fake factory must be in place before the form exists, so that the form
  // cannot get a real settings window, and the screen source can be registered only after the form
  // that supplies it has been built.
  void SetUp() override {
    ShellFixture::SetUp();
    setupWindows = std::make_unique<TSeamOverride<ISetupWindowFactory>>(std::make_shared<TFakeSetupFactory>(&log));
    form = std::make_unique<TMainForm>();
    // the program's start-up connects the window's screen for other code
    screen = std::make_unique<TSeamOverride<IScreenSource>>(form->ScreenSource());
  }
  // Undoes SetUp backwards: the registered screen source goes before the form it came from, and
  // the fake factory stays until the form is gone.
  void TearDown() override {
    screen.reset();
    form.reset();
    setupWindows.reset();
    ShellFixture::TearDown();
  }
  std::unique_ptr<TSeamOverride<ISetupWindowFactory>> setupWindows;
  std::unique_ptr<TSeamOverride<IScreenSource>> screen;
  // Sends one background-thread message straight to the window's target and returns the handler's
  // answer. Percent is fixed at 40 because the status texts checked here carry no percentage.
  int64_t Progress(uint8_t kind, const std::string& text = "", const std::string& caption = "") {
    TThreadProgressInfo info;
    info.Kind = kind;
    info.Text = text;
    info.Caption = caption;
    info.Percent = 40;
    return form->Target()->Send(WM_INFO_NOTIFICATION, info);
  }
  // Turns a single UTF-16 code unit into a string, so that it can be compared with the start of a
  // status text.
  static QString G(char16_t glyph) { return QString(QChar(glyph)); }

  // Declared before the form, so it is destroyed after it even if TearDown does not get that far.
  SetupLog log;
  std::unique_ptr<TMainForm> form;
};

TEST_F(MainFormTest, StartsOnTheHomeScreenAndAnswersMessages) {
  EXPECT_EQ(MainForm, form.get());
  EXPECT_EQ(form->Screen(), scHome);
  EXPECT_EQ(form->Metro()->PreviousScreen(), scHome);
  EXPECT_TRUE(form->PanelMain->isVisibleTo(form.get()));
  EXPECT_FALSE(form->PanelSetup->isVisibleTo(form.get()));
  EXPECT_FALSE(form->PanelData->isVisibleTo(form.get()));
  EXPECT_EQ(form->HelpContext, 10);
  // No message has arrived yet, so the status shows the bare busy glyph with no text behind it.
  EXPECT_EQ(form->StatusGlyphText(), G(kGlyphBusy));
  EXPECT_EQ(MainWindowTarget(), form->Target());
  // other code reads the screen through the registry
  EXPECT_EQ(all->CurrentScreen(), scHome);
  // the window's caption carries the version, with no blank in front
  EXPECT_EQ(form->windowTitle(), "ULVEK v 2.0.63");
  EXPECT_EQ(form->CaptionBar()->Caption(), "ULVEK v 2.0.63");
}

TEST_F(MainFormTest, SettingsButtonSwitchesToTheSettingsScreenAndBack) {
  // The same handler serves both directions: from the home screen it opens the settings, and from
  // the settings it goes back.
  form->btnsetupClick();
  EXPECT_EQ(form->Screen(), scSetup);
  EXPECT_EQ(all->CurrentScreen(), scSetup);
  EXPECT_EQ(log.shown, 1);
  EXPECT_TRUE(form->PanelSetup->isVisibleTo(form.get()));
  EXPECT_FALSE(form->PanelMain->isVisibleTo(form.get()));
  EXPECT_FALSE(form->UlvekPanel->isVisibleTo(form.get()));
  EXPECT_FALSE(form->LoginButton->isEnabled());
  EXPECT_EQ(form->HelpContext, 100);
  // Entering the settings also replaces the busy glyph of the start with the connected one,
  // without a progress message.
  EXPECT_EQ(form->StatusGlyphText(), G(kGlyphConnected));
  // a tab change of the settings window keeps the screen
  log.busy = true;
  form->btnsetupClick();
  EXPECT_EQ(form->Screen(), scSetup);
  log.busy = false;
  form->btnsetupClick();
  EXPECT_EQ(form->Screen(), scHome);
  // Still one after two clicks made on the settings screen: the click refused while busy did not
  // reach LeaveSetup.
  EXPECT_EQ(log.left, 1);
  EXPECT_TRUE(form->UlvekPanel->isVisibleTo(form.get()));
  EXPECT_TRUE(form->LoginButton->isEnabled());
  // the settings window is made once
  form->btnsetupClick();
  EXPECT_EQ(log.shown, 2);
}

TEST_F(MainFormTest, DataScreenWithoutFilesFallsBackHome) {
  form->Metro()->ShowScreen(scData);
  EXPECT_EQ(form->Screen(), scHome);
  // The data screen was refused for want of an open file, yet it is recorded as the previous
  // screen. Code that reads PreviousScreen must expect a screen that was not really shown.
  EXPECT_EQ(form->Metro()->PreviousScreen(), scData);
  form->Metro()->ShowScreen(7);  // no such screen
  EXPECT_EQ(form->Screen(), scHome);
}

// HTML mode puts the program into the notification area with the program's
// icon; a desktop without one keeps the window in sight.
TEST_F(MainFormTest, TheTrayHasThePictureAndNoTrayKeepsTheWindow) {
  // The window has to be on screen first, otherwise the later checks that it stays visible would
  // prove nothing.
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->Metro()->ShowScreen(scTray);
  EXPECT_EQ(form->Screen(), scTray);
  ASSERT_NE(form->Metro()->TrayIcon(), nullptr);
  EXPECT_FALSE(form->Metro()->TrayIcon()->icon().isNull());
  // The checks below hold only where there is no notification area. On a desktop that has one the
  // test stops here with this message.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "this platform has a notification area";
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isMinimized());
  EXPECT_FALSE(form->Metro()->TrayIcon()->isVisible());
}

TEST_F(MainFormTest, LeavingSettingsWithARebuildRequestClosesTheFiles) {
  PutFile(11, "A", "a", 2000001);
  FakeGrid grid;
  form->Metro()->Files()->OpenTab(OpenItems(11), &grid);
  form->Metro()->ShowScreen(scSetup);
  // Set while the settings are open, because the request is picked up on the way out of that
  // screen.
  log.rebuild = true;
  form->Metro()->ShowScreen(scData);
  // The data screen was asked for, but the rebuild closed the only file first, so the request ends
  // on the home screen.
  EXPECT_EQ(form->Screen(), scHome);
  EXPECT_EQ(grid.closed, 1);
  // The closed file can be opened again from the first tile.
  EXPECT_TRUE(form->mtr_file[0]->isVisibleTo(form.get()));
}

TEST_F(MainFormTest, ProgressMessagesDriveTheStatusBar) {
  // With an empty caption the message names the file by its Text. When a caption is given, as in
  // the next call, it takes the place of Text.
  EXPECT_EQ(Progress(1, "items", ""), 1);
  EXPECT_EQ(form->StatusGlyphText(), G(kGlyphBusy) + " Aktualizuji soubor items");
  EXPECT_EQ(Progress(1, "items", "Položky"), 1);
  EXPECT_EQ(form->StatusGlyphText(), G(kGlyphBusy) + " Aktualizuji soubor Položky");
  Progress(3, "tables");
  EXPECT_EQ(form->StatusGlyphText(), G(kGlyphBusy) + " Inicializuji program soubor tables");
  // Kind 4 has no wording of its own: the error glyph is followed by six blanks.
  Progress(4);
  EXPECT_EQ(form->StatusGlyphText(), G(kGlyphError) + "      ");
  Progress(5);
  EXPECT_EQ(form->StatusGlyphText(), G(kGlyphOffline) + " Chyba připojení");
  Progress(2);
  EXPECT_EQ(form->StatusGlyphText(), G(kGlyphConnected));
  Progress(0);
  EXPECT_EQ(form->StatusGlyphText(), G(kGlyphBusy));
  // the status texts come from the translator row when it exists
  Insert(Open(ldTranslator), 50, {{"n", "statusbar"}, {"v", R"(["Sync","Init","Offline"])"}}, "CZ");
  // The row was stored for CZ, so that language is selected before the next message. Kind 5 then
  // takes the third entry of the array, "Offline", in place of the built-in Czech text.
  state->SetLanguage("CZ");
  Progress(5);
  EXPECT_EQ(form->StatusGlyphText(), G(kGlyphOffline) + " Offline");
  // a message without a record still answers
  EXPECT_EQ(form->Target()->Send(WM_INFO_NOTIFICATION), 1);
}

// The connection glyph of the status bar is an icon in each of its four
// states, each state its own picture (a code without an icon would show the
// same empty box for all four).
TEST_F(MainFormTest, ConnectionGlyphIsADistinctIconInEachState) {
  // Pairs each progress kind with the glyph it must produce. The order also matters below, where
  // an index into the pictures is used as an index into this table.
  const struct {
    char16_t Glyph;
    uint8_t Kind;
    const char* Name;
  } states[] = {{kGlyphBusy, 0, "busy"},
                {kGlyphConnected, 2, "connected"},
                {kGlyphError, 4, "error"},
                {kGlyphOffline, 5, "offline"}};
  form->resize(900, 600);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  TLabelPanel* panel = form->Status->GetPanel(0);
  ASSERT_NE(panel, nullptr);
  std::vector<QImage> pictures;
  for (const auto& st : states) {
    EXPECT_FALSE(GlyphIconPath(kMDL2Font, st.Glyph).isEmpty()) << st.Name;
    Progress(st.Kind);
    // Fatal, because a picture taken in the wrong state would make the comparisons below
    // meaningless.
    ASSERT_TRUE(form->StatusGlyphText().startsWith(G(st.Glyph))) << st.Name;
    // Lets the panel repaint, since otherwise the grab could catch the previous state.
    QApplication::processEvents();
    // the glyph's square at the left of the panel
    const QImage shot = panel->grab(QRect(0, 0, std::min(panel->width(), 22), panel->height())).toImage();
    SaveArtefact(panel->grab().toImage(), QStringLiteral("mainform-status-%1").arg(st.Name));
    const QColor glyph = ToQColor(state->GetActiveColors().FontHeader);
    // Counts the pixels close to the header font colour, by the sum of the three channel
    // differences. Against white, a pixel of 240, 240, 240 differs by 45 and counts, while 230,
    // 230, 230 differs by 75 and does not. The tolerance allows for smoothed edges.
    int inked = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        inked +=
            std::abs(c.red() - glyph.red()) + std::abs(c.green() - glyph.green()) + std::abs(c.blue() - glyph.blue()) <
            60;
      }
    EXPECT_GT(inked, 8) << st.Name << ": no icon drawn";
    // Compares with the states already drawn, so the first state has nothing to compare with and
    // the fourth is checked against three pictures.
    for (size_t i = 0; i < pictures.size(); ++i)
      EXPECT_NE(pictures[i], shot) << st.Name << " looks like " << states[i].Name;
    pictures.push_back(shot);
  }
}

TEST_F(MainFormTest, ChatChangesRebuildTheChatExceptInTheTray) {
  Insert(Open(ldChat), 1, {{"t", "<b>hi</b> :D"}, {"u", "eva"}, {"h", 1767225600}}, "A", 5);
  TUpdateRecord update{ukAdded, 1};
  // The update record carries the kind of change and the row, and the last argument says which
  // item list that row belongs to.
  EXPECT_EQ(form->Target()->Send(WM_UPDATE_NOTIFICATION, update, ldChat), 1);
  // Markup typed by a user is escaped and shown as text, while the smiley becomes a span of the
  // program's own. Escaping after the smileys were put in would destroy that span.
  EXPECT_TRUE(form->Metro()->ChatHtml.contains("&lt;b&gt;hi&lt;/b&gt; <span class=\"smile\">"));
  EXPECT_TRUE(form->Metro()->ChatHtml.contains("eva"));
  // an item list whose register file is not open changes nothing
  EXPECT_EQ(form->Target()->Send(WM_UPDATE_NOTIFICATION, update, ldaou3), 1);
  // a message without its record answers too
  EXPECT_EQ(form->Target()->Send(WM_UPDATE_NOTIFICATION, {}, ldChat), 1);
}

TEST_F(MainFormTest, FileChangesReachTheOpenFileAndRebuildTheTiles) {
  PutCompany(2000001, "Chemie");
  PutFile(11, "A", "a", 2000001);
  StoreRecentFile(*all, "CUST1", 2000001, "A");
  form->Metro()->RefreshRecentFiles();
  // Confirms that the tile was there, so that its absence further down is the work of the message.
  ASSERT_TRUE(form->mtr_file[0]->isVisibleTo(form.get()));
  // the file row is deleted elsewhere: the tile goes with the next message
  state->Database()->Execute("delete from " + Open(ldFiles)->TableName + " where ID=11");
  EXPECT_EQ(form->Target()->Send(WM_UPDATE_NOTIFICATION, TUpdateRecord{ukDeleted, 11}, ldFiles), 1);
  EXPECT_FALSE(form->mtr_file[0]->isVisibleTo(form.get()));
  // The entry leaves the stored list as well as the screen, so the tile cannot come back at the
  // next refresh.
  EXPECT_TRUE(ReadRecentFiles(*all).empty());
}

TEST_F(MainFormTest, NewerVersionShowsTheLabel) {
  Insert(Open(ldTranslator), 51, {{"n", "newversion"}, {"t", "Verze % %ke stažení%"}}, "CZ");
  state->SetLanguage("CZ");
  // The program itself is 2.0.63, as its caption shows, so 2.0.64 brings up the label and the
  // equal 2.0.63 further down takes it away again.
  form->Metro()->NewestVersion = "2.0.64";
  form->Metro()->RefreshVersionLabel();
  EXPECT_TRUE(form->versionlabel->isVisibleTo(form.get()));
  form->Metro()->NewestVersion = "2.0.63";
  form->Metro()->RefreshVersionLabel();
  EXPECT_FALSE(form->versionlabel->isVisibleTo(form.get()));
}

TEST_F(MainFormTest, VersionFileMessageIsReadAndDeleted) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/setup.version";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The line end belongs to the test: the version read below is "2.1.0" without it.
  f.write("2.1.0\r\n");
  // Closing writes out the buffered text, which the handler reads through a file of its own.
  f.close();
  TThreadProgressInfo info;
  info.Text = path.toStdString();
  EXPECT_EQ(form->Target()->Send(WM_DOWNLOAD_NOTIFICATION, info), 1);
  EXPECT_EQ(form->Metro()->NewestVersion, "2.1.0");
  // The handler removes the file once it has been read, so whoever sends this message must not
  // count on the file afterwards.
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(form->versionlabel->isVisibleTo(form.get()));
  EXPECT_EQ(form->StatusGlyphText(), G(kGlyphConnected));
  // another download leaves the version alone
  info.Text = "/tmp/other.file";
  EXPECT_EQ(form->Target()->Send(WM_DOWNLOAD_NOTIFICATION, info), 1);
  EXPECT_EQ(form->Metro()->NewestVersion, "2.1.0");
}

TEST_F(MainFormTest, EscapeGoesBackFromSettingsButNotTwiceWithin200ms) {
  form->Metro()->ShowScreen(scSetup);
  EXPECT_TRUE(form->AppKeyDown(Qt::Key_Escape, {}));
  EXPECT_EQ(form->Screen(), scHome);
  form->Metro()->ShowScreen(scSetup);
  // This call follows the first Escape at once and so falls inside the 200 ms. False means the key
  // was not used, and the settings stay open.
  EXPECT_FALSE(form->AppKeyDown(Qt::Key_Escape, {}));  // repeated: no action
  EXPECT_EQ(form->Screen(), scSetup);
}

TEST_F(MainFormTest, EscapeOnTheDataScreenClosesTheFilterThenTheTab) {
  PutFile(11, "A", "a", 2000001);
  FakeGrid grid;
  // An open filter takes the first Escape, so the tab stays open until a second one.
  grid.filter = true;
  form->Metro()->Files()->OpenTab(OpenItems(11), &grid);
  form->Metro()->ShowScreen(scData);
  ASSERT_EQ(form->Screen(), scData);
  EXPECT_TRUE(form->AppKeyDown(Qt::Key_Escape, {}));
  EXPECT_FALSE(grid.filter);
  EXPECT_EQ(grid.closed, 0);
  // Waits past the 200 ms in which a repeated Escape is ignored. Without it the next key would do
  // nothing.
  PumpFor(220);
  EXPECT_TRUE(form->AppKeyDown(Qt::Key_Escape, {}));
  EXPECT_EQ(grid.closed, 1);
  // That was the last open file, so the data screen gives way to the home screen.
  EXPECT_EQ(form->Screen(), scHome);
}

TEST_F(MainFormTest, ControlTabStepsThroughTheFiles) {
  PutFile(11, "A", "a", 2000001);
  PutFile(12, "B", "b", 2000001);
  FakeGrid a, b;
  form->Metro()->Files()->OpenTab(OpenItems(11), &a);
  form->Metro()->Files()->OpenTab(OpenItems(12), &b);
  form->Metro()->ShowScreen(scData);
  // Opening a file makes its tab the active one, so the second file, at index 1, is in front.
  EXPECT_EQ(form->TabSetData->ActiveTabIndex(), 1);
  EXPECT_TRUE(form->AppKeyDown(Qt::Key_Backtab, Qt::ShiftModifier));
  EXPECT_EQ(form->TabSetData->ActiveTabIndex(), 0);
  EXPECT_FALSE(form->AppKeyDown(Qt::Key_Backtab, Qt::ShiftModifier));  // nothing before the first
  EXPECT_TRUE(form->AppKeyDown(Qt::Key_Tab, Qt::ControlModifier));
  EXPECT_EQ(form->TabSetData->ActiveTabIndex(), 1);
  // The current file must follow the tab strip, because it decides which grid the commands act on.
  EXPECT_EQ(form->Metro()->Files()->Current().Grid, &b);
  // Ctrl+F only on the data screen
  EXPECT_TRUE(form->AppKeyDown(Qt::Key_F, Qt::ControlModifier));
}

TEST_F(MainFormTest, CloseAnsweredNoKeepsTheWindow) {
  form->show();
  // The answer is prepared before close(), which asks its question before it returns. Here 7
  // stands for No, and 6 for Yes in the next test.
  AnswerNextDialog(7);
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->Closing());
  EXPECT_FALSE(form->QuitTimer().isActive());
  // A refused close must leave the window fully working, with its idle handling still attached.
  EXPECT_TRUE(form->IdleHooked());
}

TEST_F(MainFormTest, CloseAnsweredYesClosesTheFilesAndStartsTheQuitTimer) {
  PutFile(11, "A", "a", 2000001);
  FakeGrid grid;
  form->Metro()->Files()->OpenTab(OpenItems(11), &grid);
  // Closing from the settings screen makes the close leave the settings too, which the counts
  // below confirm.
  form->Metro()->ShowScreen(scSetup);
  form->show();
  AnswerNextDialog(6);
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(form->Closing());
  EXPECT_EQ(log.left, 1);
  EXPECT_EQ(log.dropped, 1);
  EXPECT_EQ(log.closedList, 1);
  EXPECT_EQ(grid.closed, 1);
  // Closing remembers the open file, so it can be offered at the next start.
  EXPECT_EQ(ReadRecentFiles(*all).size(), 1u);
  EXPECT_TRUE(form->QuitTimer().isActive());
  // a close that hangs ends the program on the eleventh tick
  for (int i = 0; i < 10; ++i) form->QuitTimerTimer();
  // The ticks are made by calling the handler directly, so no real time passes. Ten of them leave
  // the timer running.
  EXPECT_TRUE(form->QuitTimer().isActive());
  form->QuitTimerTimer();
  EXPECT_FALSE(form->QuitTimer().isActive());
}

TEST_F(MainFormTest, ForceCloseAsksNothing) {
  form->show();
  // No dialog answer is prepared here, because a forced close must go through without a question.
  EXPECT_EQ(form->Target()->Send(WM_FORCE_CLOSE, {}, 1), 0);
  EXPECT_TRUE(form->Closing());
  EXPECT_FALSE(form->isVisible());
  // a closing window no longer comes forward
  EXPECT_EQ(form->Target()->Send(WM_ENSURE_RESTORED), 0);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, SecondStartRestoresTheWindow) {
  // Minimised and then hidden, so the message has two states to undo.
  form->showMinimized();
  form->hide();
  EXPECT_EQ(form->Target()->Send(WM_ENSURE_RESTORED), 0);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isMinimized());
}

TEST_F(MainFormTest, ModuleButtonsFollowOpenFiles) {
  form->SetDataAvailable(false);
  EXPECT_FALSE(form->btn_label->isEnabled());
  EXPECT_FALSE(form->btn_cmr->isEnabled());
  // This module does not depend on an open file and stays enabled, unlike the two buttons above.
  EXPECT_TRUE(form->btn_svhc->isEnabled());
  form->SetDataAvailable(true);
  EXPECT_TRUE(form->btn_label->isEnabled());
  EXPECT_TRUE(form->btn_ches->isVisibleTo(form.get()));
}

TEST_F(MainFormTest, TheTargetDiesWithTheWindow) {
  // Holds the target beyond the window's life, as a background thread may do. Alive() is how such
  // a holder learns that the window is gone.
  TMessageTargetPtr target = form->Target();
  form.reset();
  EXPECT_FALSE(target->Alive());
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_EQ(MainWindowTarget(), nullptr);
  // The fixture still has the window's screen source registered at this point, so the source must
  // cope with a dead window and answer -1.
  EXPECT_EQ(all->CurrentScreen(), -1);
}

TEST_F(MainFormTest, WithoutAConnectionTheRibbonAndTheTilesOpenNothing) {
  // no update thread has reached the central server
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // Remembered so that the check below compares before and after instead of assuming there was no
  // modal window.
  QWidget* modalBefore = QApplication::activeModalWidget();
  QTest::mouseClick(form->mtr_eccs, Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseClick(form->btn_repacc, Qt::LeftButton, {}, form->btn_repacc->rect().center());
  QTest::mouseClick(form->btn_filemain, Qt::LeftButton, {}, form->btn_filemain->rect().center());
  PumpFor(50);
  EXPECT_EQ(QApplication::activeModalWidget(), modalBefore) << "a window opened without a connection";
  EXPECT_FALSE(form->menupopup->isVisible()) << "the file menu dropped down without a connection";
  // A command that is refused must also leave no busy flag and no wait cursor behind.
  EXPECT_FALSE(form->AppBusy);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace ulvek::test
