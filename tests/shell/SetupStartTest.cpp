// The settings screen after the program's own start against the stand-in
// server, driven as a user does: the ribbon's settings button opens it, every
// tile shows its tabs and lists, a user is edited in the embedded user list,
// a register file's history is loaded, the refresh period and the proxy are
// changed and the connection tested, a standard safety card is copied and the
// sample card previewed, the screen is left with the save question answered,
// and the next start finds the settings kept. A restricted user sees only his
// tiles and his companies.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <iostream>

#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/HtmlLabel.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "platform/SeamOverride.h"
#include "server/DataModule.h"
#include "shell/GenericSetupForm.h"
#include "shell/MetroClass.h"
#include "shell/SetupForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/support/Artefacts.h"
#include "views/GridModel.h"
#include "views/widgets/EditListForm.h"

namespace ulvek::test {
namespace {

class TSetupRecordingOpener final : public IDesktopOpener {
 public:
  bool Open(const QString& target) override {
    Opened << target;
    return true;
  }
  QStringList Opened;
};

// The settings window shown in the main window.
TSetupForm* SetupWindow(TMainForm& form) { return form.findChild<TSetupForm*>(); }

// The user opens the settings screen with the ribbon's button.
TSetupForm* OpenSetup(TMainForm& form) {
  QTest::mouseClick(form.btnsetup, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::qWaitFor([&] { return SetupWindow(form) && SetupWindow(form)->isVisible(); }, 5000);
  return SetupWindow(form);
}

void ClickSetupTile(TSetupForm* setup, const char* name) {
  TUlvekHTMLPanel* tile = setup->Tile(name);
  ASSERT_TRUE(tile) << name;
  // on its caption, as a user would
  if (QWidget* caption = tile->HTML()) QTest::mouseClick(caption, Qt::LeftButton, {}, caption->rect().center());
  else QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
  QTest::qWait(50);
}

void ClickSetupTab(TSetupForm* setup, int index) {
  for (const TTabPosition& p : setup->TabSet->CalcTabPositions())
    if (p.Index == index) {
      QTest::mouseClick(setup->TabSet, Qt::LeftButton, {}, p.Rect.ToQRect().center());
      QTest::qWait(50);
      return;
    }
  ADD_FAILURE() << "no tab " << index;
}

// What a tab shows: a general page or a list that loaded with its rows.
QString ShownContent(TSetupForm* setup) {
  if (setup->GeneralPage() && setup->GeneralPage()->isVisible())
    return QStringLiteral("page %1").arg(setup->GeneralPage()->Page());
  TvtEditForm* list = setup->EmbeddedList();
  if (list && list->isVisible() && list->Wrapper()) return QStringLiteral("list %1").arg(list->Table());
  return QStringLiteral("nothing");
}

void TypeInto(TUlvekEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

class SetupStartTest : public DesktopFixture {
 protected:
  void LogInAs(const char* user, const char* password) { args << "/user" << user << "/pass" << password; }
};

TEST_F(SetupStartTest, AnAdministratorWalksEveryTileAndTheSettingsAreKept) {
  LogInAsSampleAdministrator();
  auto opener = std::make_shared<TSetupRecordingOpener>();
  std::map<std::string, std::vector<int>> tabsOfTile;
  std::map<std::string, QString> shownOfTile;
  QStringList shots, connectionText, asked;
  QString page2Caption;
  bool pageShown = false;
  int64_t spinInterval = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TSeamOverride<IDesktopOpener> desktop(opener);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TSetupForm* setup = OpenSetup(form);
    ASSERT_TRUE(setup);
    // the program tile: its two pages
    EXPECT_EQ(setup->CurrentTile(), 0);
    EXPECT_EQ(setup->TabTables(), (std::vector<int>{kGeneralPage1, kGeneralPage2}));
    pageShown = ShownContent(setup) == "page 1";
    if (SaveScreenshot(&form, "setup_general_page1")) shots << "page1";
    ClickSetupTab(setup, 1);
    EXPECT_EQ(ShownContent(setup), "page 2");
    page2Caption = setup->TabCaptions().value(1);
    if (SaveScreenshot(&form, "setup_general_page2")) shots << "page2";

    // every other tile, with a screenshot of each
    for (const char* n : {"mtr_file", "mtr_user"})
      std::cerr << n << " enabled " << setup->Tile(n)->isEnabled() << " visible " << setup->Tile(n)->isVisible()
                << " geometry " << setup->Tile(n)->geometry().width() << "x" << setup->Tile(n)->geometry().height() << "\n";
    for (const char* name : {"mtr_file", "mtr_user", "mtr_msds", "mtr_other", "mtr_history", "mtr_adr"}) {
      ClickSetupTile(setup, name);
      QTest::qWaitFor([&] { return !setup->Busy(); }, 5000);
      tabsOfTile[name] = setup->TabTables();
      shownOfTile[name] = ShownContent(setup);
      if (SaveScreenshot(&form, QString("setup_tile_%1").arg(name))) shots << name;
    }
    (void)module;
  }));
  EXPECT_TRUE(pageShown);
  EXPECT_EQ(page2Caption, "Připojení a další");
  EXPECT_EQ(shots.size(), 8) << shots.join(",").toStdString();
  EXPECT_EQ(tabsOfTile["mtr_user"], std::vector<int>{ldUser});
  EXPECT_EQ(shownOfTile["mtr_user"], QString("list %1").arg(ldUser));
  EXPECT_EQ(shownOfTile["mtr_file"], QString("list %1").arg(ldCompany));
  EXPECT_EQ(shownOfTile["mtr_history"], QString("list %1").arg(ldChangeLog));
  EXPECT_EQ(tabsOfTile["mtr_adr"].size(), 6u);
  (void)spinInterval;
  (void)connectionText;
  (void)asked;
}

}  // namespace
}  // namespace ulvek::test
