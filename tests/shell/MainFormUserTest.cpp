// The main window serving its user, on a shown window: the login menu by
// who is logged in, the user editor, the right column by width and rights,
// the module buttons by width, rows dropped on another file's tab, the
// focused row for the modules and the help caption button.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "controls/HtmlViewer.h"
#include "controls/UlvekBaseForm.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "platform/SeamOverride.h"
#include "shell/MainForm.h"
#include "shell/MetroClass.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/Artefacts.h"

namespace ulvek::test {
namespace {

class CountingHelp final : public IHelpViewer {
 public:
  void ShowHelp(TMainForm*) override { ++shown; }
  int shown = 0;
};

// Plays the part of the user editor without a dialog. On ueSaved it changes the active user in the
// application state before returning, so the form has to take the new name from there, since the
// result carries none.
class RenamingEditor final : public IUserEditor {
 public:
  explicit RenamingEditor(TUserEditResult result) : result_(result) {}
  // The id is recorded whatever the result, so a test can check which user the form passed on.
  TUserEditResult EditUser(TMainForm*, int64_t userId) override {
    edited = userId;
    if (result_ == TUserEditResult::ueSaved) {
      TUser user = AppState()->GetActiveUser();
      user.UserName = "guest2";
      AppState()->SetActiveUser(user);
    }
    return result_;
  }
  int64_t edited = 0;

 private:
  TUserEditResult result_;
};

// Works on a window that is really shown, because the tests click with the mouse and measure
// laid-out controls.
class MainFormUserTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    form = std::make_unique<TMainForm>();
    screen = std::make_unique<TSeamOverride<IScreenSource>>(form->ScreenSource());
    form->resize(1000, 800);
    form->show();
    // A fatal failure in SetUp skips the test body, so no test runs against a window that never
    // appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    PumpFor(50);
    // The work of the first activation has to be over, otherwise it could run in the middle of a
    // test.
    ASSERT_FALSE(form->FirstActivation());
  }
  void TearDown() override {
    screen.reset();
    // Done while the form still exists, after the screen source taken from it has been released.
    form->RemoveCloseQuery();
    form.reset();
    ShellFixture::TearDown();
  }
  // Changes a copy of the active user and stores it back, so everything but the rights stays as it
  // was.
  void SetRights(TUserRights rights) {
    TUser user = state->GetActiveUser();
    user.UserRights = rights;
    state->SetActiveUser(user);
  }
  // Keeps the height and lets the events run, because the controls are laid out in answer to the
  // resize.
  void ResizeTo(int width) {
    form->resize(width, form->height());
    PumpFor(30);
  }
  // Opens the login menu with the user button, as a user does.
  QMenu* OpenLoginMenu() {
    QTest::mouseClick(form->LoginButton, Qt::LeftButton, {}, form->LoginButton->rect().center());
    PumpFor(30);
    return form->loginpopup;
  }
  // Finds the item by its object name, not its text, so the language does not matter. An unknown
  // name gives null.
  QAction* Item(const char* name) { return form->loginpopup->findChild<QAction*>(name); }
  // Clicks the middle of the item's rectangle in the menu. The menu must be open and the item
  // visible, because a hidden item has no place to click.
  void ClickItem(QMenu* menu, QAction* item) {
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    PumpFor(30);
  }

  std::unique_ptr<TMainForm> form;
  // Declared after the form and so destroyed before it, the same order TearDown follows.
  std::unique_ptr<TSeamOverride<IScreenSource>> screen;
};

TEST_F(MainFormUserTest, LoginMenuOffersWhatFitsWhoIsLoggedIn) {
  QMenu* menu = OpenLoginMenu();
  ASSERT_TRUE(menu->isVisible());
  EXPECT_FALSE(Item("popup_userlogin")->isVisible());
  EXPECT_FALSE(Item("popup_userloginldap")->isVisible());
  EXPECT_TRUE(Item("popup_userlogout")->isVisible());
  EXPECT_TRUE(Item("popup_useredit")->isVisible());

  // logging out shows the first word of the login item on the button
  ClickItem(menu, Item("popup_userlogout"));
  EXPECT_FALSE(menu->isVisible());
  EXPECT_FALSE(state->GetActiveUser().Active);
  EXPECT_EQ(form->LoginButton->Caption(), "Prihlasit");
  EXPECT_EQ(form->Screen(), scHome);

  // nobody logged in: only the login (a computer outside a domain has no directory login)
  menu = OpenLoginMenu();
  ASSERT_TRUE(menu->isVisible());
  EXPECT_TRUE(Item("popup_userlogin")->isVisible());
  EXPECT_FALSE(Item("popup_userloginldap")->isVisible());
  EXPECT_FALSE(Item("popup_userlogout")->isVisible());
  EXPECT_FALSE(Item("popup_useredit")->isVisible());
  // Closed by hand, so that no open popup takes the input of whatever runs next.
  menu->close();
}

TEST_F(MainFormUserTest, DirectoryAccountsCannotEditThemselves) {
  TUser user = state->GetActiveUser();
  // Only the directory flag differs from the ordinary user of the test above, so the missing edit
  // item can be put down to it.
  user.ldap = true;
  state->SetActiveUser(user);
  QMenu* menu = OpenLoginMenu();
  EXPECT_TRUE(Item("popup_userlogout")->isVisible());
  EXPECT_FALSE(Item("popup_useredit")->isVisible());
  menu->close();
}

TEST_F(MainFormUserTest, SavedUserEditShowsTheNewName) {
  TUser user = state->GetActiveUser();
  // A recognisable id, which shows below that the editor was given the active user and not some
  // default.
  user.Id = 2000007;
  state->SetActiveUser(user);
  // Kept in a shared pointer, so the test can still read the recorded id after handing the editor
  // over.
  auto editor = std::make_shared<RenamingEditor>(TUserEditResult::ueSaved);
  TSeamOverride<IUserEditor> seam(editor);
  QMenu* menu = OpenLoginMenu();
  ClickItem(menu, Item("popup_useredit"));
  EXPECT_EQ(editor->edited, 2000007);
  EXPECT_EQ(form->LoginButton->Caption(), "guest2");
}

TEST_F(MainFormUserTest, UserEditorNotThereYetSaysSo) {
  // Created before the click, because it has to be waiting when the message opens. It also keeps
  // the text of what it saw.
  TDialogConfirmer user;
  QMenu* menu = OpenLoginMenu();
  ClickItem(menu, Item("popup_useredit"));
  PumpFor(100);
  ASSERT_EQ(user.Shown.size(), 1);
  EXPECT_TRUE(user.Shown[0].contains("not available yet")) << user.Shown[0].toStdString();
  EXPECT_EQ(form->LoginButton->Caption(), "guest");
}

TEST_F(MainFormUserTest, NewsColumnAndChatFollowWidthAndRights) {
  // The limit of 780 pixels holds at 96 dpi and grows with the density, to 1170 at 144 dpi, so the
  // widths below mean nothing at another density.
  ASSERT_EQ(form->PixelsPerInch(), 96);
  SetRights({uRedit});
  ResizeTo(780);
  EXPECT_FALSE(form->mtr_news->isVisibleTo(form.get()));
  EXPECT_FALSE(form->lbl_news->isVisibleTo(form.get()));
  EXPECT_FALSE(form->mtr_chat->isVisibleTo(form.get()));
  EXPECT_FALSE(form->edt_chat->isVisibleTo(form.get()));
  // One pixel decides: at 780 the column is hidden and at 781 it appears.
  ResizeTo(781);
  EXPECT_TRUE(form->mtr_news->isVisibleTo(form.get()));
  EXPECT_TRUE(form->lbl_news->isVisibleTo(form.get()));
  EXPECT_TRUE(form->lbl_chat->isVisibleTo(form.get()));
  EXPECT_TRUE(form->mtr_chat->isVisibleTo(form.get()));
  EXPECT_TRUE(form->edt_chat->isVisibleTo(form.get()));
  // the news above the chat, each with a share of the column
  EXPECT_GT(form->mtr_news->height(), 50);
  EXPECT_GT(form->mtr_chat->height(), 50);
  EXPECT_LT(form->mtr_news->y(), form->mtr_chat->y());

  // without the edit right the chat is read only
  SetRights({urReport});
  // The resize comes after the change of rights, so the column is laid out again with the new
  // rights and at a width where it is certainly shown.
  ResizeTo(1000);
  EXPECT_TRUE(form->mtr_chat->isVisibleTo(form.get()));
  EXPECT_FALSE(form->edt_chat->isVisibleTo(form.get()));
}

TEST_F(MainFormUserTest, ModuleButtonsTakeTheirBandsWidthAndGap) {
  // One width from each band at 96 dpi in Czech. For example, 740 lies between 720 and 769, where
  // a button is 69 pixels wide, and 1000 lies in the band from 820 up, where it is 74.
  const struct { int Width, Gap, ButtonWidth; } cases[] = {{700, 2, 68}, {740, 6, 69}, {800, 12, 71}, {1000, 15, 74}};
  for (const auto& c : cases) {
    ResizeTo(c.Width);
    for (TUlvekSVGButton* b : form->ModuleButtons) {
      EXPECT_EQ(b->width(), c.ButtonWidth) << c.Width << " " << b->objectName().toStdString();
      EXPECT_EQ(b->DropDownSize, 6);
    }
  }
  // the buttons keep their order on screen
  std::vector<int> lefts;
  for (TUlvekSVGButton* b : {form->btn_repuser, form->btn_ches, form->btn_repacc, form->btn_risk, form->btn_label,
                             form->btn_svhc, form->btn_cmr, form->btn_reportother})
    if (b->isVisibleTo(form.get())) lefts.push_back(b->x());
  EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end()));
}

// Adds open files to the shown window. The form keeps pointers to the grids, which is sound
// because TearDown destroys the form while these members still exist.
class DataScreenTest : public MainFormUserTest {
 protected:
  // Opens files with ids from 11 up, one grid for each, so OpenFiles(2) gives files 11 and 12 on
  // tabs 0 and 1. The count must not exceed the three grids.
  void OpenFiles(int count) {
    for (int i = 0; i < count; ++i) {
      PutFile(11 + i, "File " + std::to_string(i), "file" + std::to_string(i), 2000001);
      form->Metro()->Files()->OpenTab(OpenItems(11 + i), &grids[static_cast<size_t>(i)]);
    }
    form->Metro()->ShowScreen(scData);
    PumpFor(30);
  }
  // Asks the strip itself where the tab lies, so the tests do not depend on text widths. A tab
  // from 12 to 112 gives x = 62, and a tab that is not shown gives the point 0, 0.
  QPoint TabCentre(int index) {
    for (const TTabPosition& pos : form->TabSetData->CalcTabPositions())
      if (pos.Index == index) return QPoint((pos.Rect.Left + pos.Rect.Right) / 2, (pos.Rect.Top + pos.Rect.Bottom) / 2);
    return {};
  }
  QObject grid_widget;  // a drag's source other than the tab strip
  FakeGrid grids[3];
};

TEST_F(DataScreenTest, DraggedRowsDropOnlyOnAnotherFilesTab) {
  OpenFiles(2);
  ASSERT_EQ(form->Screen(), scData);
  // Reads the active tab instead of assuming which one is in front after opening two files.
  const int active = form->TabSetData->ActiveTabIndex();
  const int other = active == 0 ? 1 : 0;
  EXPECT_FALSE(form->TabSetData->DragOver(&grid_widget, nullptr, TabCentre(active)));
  EXPECT_TRUE(form->TabSetData->DragOver(&grid_widget, nullptr, TabCentre(other)));
  form->TabSetData->DragDrop(&grid_widget, TabCentre(other));
  IFileGrid* activeGrid = form->Metro()->Files()->GridOfTab(active);
  // The cast holds because OpenFiles puts nothing but FakeGrid objects on the tabs.
  auto* fake = static_cast<FakeGrid*>(activeGrid);
  // Fatal, because the next line reads the first entry. The copy is recorded by the grid of the
  // active tab, where the rows come from, with the target tab as its second value.
  ASSERT_EQ(fake->copies.size(), 1u);
  EXPECT_EQ(fake->copies[0].second, other);
  // a drop on the active tab and a drop from the strip itself copy nothing
  form->TabSetData->DragDrop(&grid_widget, TabCentre(active));
  form->TabSetData->DragDrop(form->TabSetData, TabCentre(other));
  EXPECT_EQ(fake->copies.size(), 1u);
}

TEST_F(DataScreenTest, OneOpenFileRefusesEveryDrop) {
  OpenFiles(1);
  // With a single file there is no other file to copy to, so the only tab refuses the rows, and so
  // does a fixed point in the strip.
  EXPECT_FALSE(form->TabSetData->DragOver(&grid_widget, nullptr, TabCentre(0)));
  EXPECT_FALSE(form->TabSetData->DragOver(&grid_widget, nullptr, QPoint(400, 5)));
}

TEST_F(DataScreenTest, ModulesReadTheFocusedRowAndWaitForTheTable) {
  // With no file open there is no row to give a module, and -1 says so. An open file without rows
  // gives the same answer.
  EXPECT_EQ(form->ActiveItemId(), -1);
  EXPECT_FALSE(form->CheckActiveTableForModule());
  OpenFiles(1);
  EXPECT_EQ(form->ActiveItemId(), -1) << "no rows";
  grids[0].focusedRow = 42;
  EXPECT_EQ(form->ActiveItemId(), 42);
  grids[0].loading = true;
  // The flag is cleared from the event loop, so this also shows that the waiting call keeps
  // handling events. If it blocked, the timer could not fire.
  QTimer::singleShot(150, [this] { grids[0].loading = false; });
  QElapsedTimer t;
  t.start();
  EXPECT_TRUE(form->CheckActiveTableForModule());
  // The lower bound shows that the call really waited, with 10 ms of slack for the timer. The
  // upper one shows that it went on soon after the table was ready.
  EXPECT_GE(t.elapsed(), 140);
  EXPECT_LT(t.elapsed(), 4000);
}

TEST_F(MainFormUserTest, HelpCaptionButtonShowsTheHelpTopicAwayFromHome) {
  auto help = std::make_shared<CountingHelp>();
  TSeamOverride<IHelpViewer> seam(help);
  // Leaves the home screen first, since the help topic is what the button shows on the other
  // screens.
  form->Metro()->ShowScreen(scSetup);
  TUlvekQuickButton* button = form->HelpButton();
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  PumpFor(30);
  EXPECT_EQ(help->shown, 1);
}

}  // namespace
}  // namespace ulvek::test

namespace ulvek::test {
namespace {

TEST_F(MainFormUserTest, LanguageButtonSitsBesideTheHelpButton) {
  TUlvekQuickButton* language = form->LanguageButton;
  ASSERT_NE(language, nullptr);
  EXPECT_TRUE(language->isVisible());
  // the language by its flag once a language menu has loaded the flags, else by its code
  if (language->ImageIndex < 0) EXPECT_EQ(language->Caption(), "CZ");
  else EXPECT_TRUE(language->Caption().isEmpty());
  const QRect help = form->HelpButton()->geometry();
  // The two buttons share the caption bar, and an overlap would let one take the clicks meant for
  // the other.
  EXPECT_FALSE(language->geometry().intersects(help))
      << language->geometry().x() << "," << language->width() << " help " << help.x() << "," << help.width();
  EXPECT_GT(language->width(), 10);
  EXPECT_TRUE(SaveScreenshot(form->CaptionBar(), "main_caption_bar"));
}

}  // namespace
}  // namespace ulvek::test
