// The toolkit's side of the hooks that headless layers leave for windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>

#include "controls/EditPopupMenu.h"
#include "controls/Themes.h"
#include "controls/ToolkitConnections.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/WindowUtils.h"
#include "data/AllData.h"
#include "data/FileUtils.h"
#include "data/State.h"
#include "data/UlvekException.h"
#include "server/DataModuleSeams.h"
#include "server/RequestBuilders.h"
#include "tests/data/StoreFixture.h"

namespace ulvek {
namespace {

class ToolkitConnectionsTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetAppState(state.get());
    SetAllData(all.get());
    savedHooks_ = GetErrorHooks();
    savedAnswers_ = BackgroundAnswers();
  }
  void TearDown() override {
    SetErrorHooks(savedHooks_);
    SetBackgroundAnswers(savedAnswers_);
    SetDesktopOpener({});  // no test may start the desktop's programs
    QApplication::setPalette(savedPalette_);
    ResetSysColors();
    SetAllData(nullptr);
    SetAppState(nullptr);
    StoreFixture::TearDown();
  }
  TErrorHooks savedHooks_;
  TBackgroundAnswers savedAnswers_;
  QPalette savedPalette_ = QApplication::palette();
};

TEST_F(ToolkitConnectionsTest, ErrorDialogsMessageTablesAndBackgroundAnswersAreConnected) {
  TErrorHooks keep;
  keep.RefreshTableDefinitions = [] {};
  SetErrorHooks(keep);
  SetBackgroundAnswers({});
  ConnectToolkit();

  const TErrorHooks hooks = GetErrorHooks();
  EXPECT_TRUE(hooks.ShowMessage);
  EXPECT_TRUE(hooks.ShowErrorBox);
  ASSERT_TRUE(hooks.HtmlMessageTable);
  EXPECT_TRUE(hooks.RefreshTableDefinitions) << "a hook set elsewhere stays";
  EXPECT_TRUE(hooks.SendReport && hooks.CaptureScreen);
  const QString page = hooks.HtmlMessageTable(nlohmann::ordered_json::parse(R"({"label":"A","rows":[{"a":"x"}]})"), -1, -1);
  EXPECT_TRUE(page.contains("x"));
  EXPECT_TRUE(page.contains("formwidth"));

  const TBackgroundAnswers answers = BackgroundAnswers();
  ASSERT_TRUE(answers.Window && answers.WaitAnswer);
  EXPECT_TRUE(answers.Window());
  EXPECT_EQ(answers.WaitAnswer("no-such-thread", 50), "");
}

TEST_F(ToolkitConnectionsTest, DataModuleSeamsApplyTheThemeAndTheEditMenuCaptions) {
  Insert(Open(ldInfo), 1, {{"name", "Color1"}, {"vtSearch", 0x123456}});
  TDataModuleSeams seams;
  ConnectToolkitSeams(seams);
  ASSERT_TRUE(seams.ApplyAppearance && seams.TranslateCaptionsChanged && seams.FontInstalled);

  TAppearance appearance;
  appearance.Theme = 1;
  seams.ApplyAppearance(appearance);
  EXPECT_EQ(state->GetActiveColors().name, "Color1");
  EXPECT_EQ(state->GetActiveColors().vtSearch, 0x123456);

  seams.TranslateCaptionsChanged("Přeložit (EN)", "Přidat a přeložit (EN)");
  EXPECT_EQ(EditPopupMenu().MenuItem(emTranslate)->Caption, "Přeložit (EN)");
  EXPECT_EQ(EditPopupMenu().MenuItem(emAddTranslated)->Caption, "Přidat a přeložit (EN)");

  const QStringList families = QFontDatabase::families();
  if (!families.isEmpty()) {
    EXPECT_TRUE(seams.FontInstalled(families.first()));
  }
  EXPECT_FALSE(seams.FontInstalled("No Such Font Family 7f3a"));
}

TEST(FormWindowStateTest, StateOfTheParentFormElseTheFormItself) {
  EXPECT_EQ(FormWindowState(nullptr), 0);
  QWidget top;
  QWidget child(&top);
  top.setWindowState(Qt::WindowMaximized);
  EXPECT_EQ(FormWindowState(&child), 2);
  EXPECT_EQ(FormWindowState(&top), 2);
  top.setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(FormWindowState(&child), 1);
  QWidget alone;
  EXPECT_EQ(FormWindowState(&alone), 0);
}

}  // namespace
}  // namespace ulvek
