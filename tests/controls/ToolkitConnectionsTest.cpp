// The toolkit's side of the seams that headless layers leave for windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>

#include "controls/EditPopupMenu.h"
#include "controls/Themes.h"
#include "controls/ToolkitConnections.h"
#include "controls/UlvekAppForm.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/WindowUtils.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "server/DataModuleSeams.h"
#include "server/RequestBuilders.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/SeamFakes.h"

namespace ulvek {
namespace {

// Makes the fixture's state and store process-wide, since the connected seams find them there, and
// undoes the palette, the system colours and both pointers after each test.
class ToolkitConnectionsTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetAppState(state.get());
    SetAllData(all.get());
  }
  void TearDown() override {
    QApplication::setPalette(savedPalette_);
    ResetSysColors();
    SetAllData(nullptr);
    SetAppState(nullptr);
    StoreFixture::TearDown();
  }
  // what ConnectToolkit connects goes again after each test (no test may
  // start the desktop's programs)
  TSeamsSnapshot seams_;
  // Taken at construction, before a test can apply a theme.
  QPalette savedPalette_ = QApplication::palette();
};

TEST_F(ToolkitConnectionsTest, ErrorDialogsMessageTablesAndBackgroundAnswersAreConnected) {
  auto definitions = std::make_shared<test::TFakeTableDefinitions>();
  // Connected before ConnectToolkit runs, so the later comparison shows that an existing
  // connection is not replaced.
  TSeamOverride<ITableDefinitions> keep(definitions);
  ConnectToolkit();

  const std::pair<const char*, bool> connected[] = {
      {"ErrorUi", TSeam<IErrorUi>::Connected()},
      {"ErrorReportSender", TSeam<IErrorReportSender>::Connected()},
      {"ScreenCapture", TSeam<IScreenCapture>::Connected()},
      {"HtmlMessageTable", TSeam<IHtmlMessageTable>::Connected()},
      {"DesktopOpener", TSeam<IDesktopOpener>::Connected()},
      {"FormPositionStore", TSeam<IFormPositionStore>::Connected()},
      {"DossierPool", TSeam<IDossierPool>::Connected()},
      {"BackgroundAnswers", TSeam<IBackgroundAnswers>::Connected()},
      {"Appearance", TSeam<IAppearance>::Connected()},
      {"EditMenuCaptions", TSeam<IEditMenuCaptions>::Connected()},
  };
  for (const auto& [name, on] : connected) EXPECT_TRUE(on) << name;
  EXPECT_EQ(TSeam<ITableDefinitions>::Get(), definitions) << "a seam connected elsewhere stays";
  const QString page = TSeam<IHtmlMessageTable>::Get()->HtmlMessageTable(
      nlohmann::ordered_json::parse(R"({"label":"A","rows":[{"a":"x"}]})"), -1, -1);
  EXPECT_TRUE(page.contains("x"));
  EXPECT_TRUE(page.contains("formwidth"));

  const auto answers = TSeam<IBackgroundAnswers>::Get();
  EXPECT_TRUE(answers->Window());
  // An unknown thread name must yield an empty answer instead of blocking the test.
  EXPECT_EQ(answers->WaitAnswer("no-such-thread", 50), "");
}

TEST_F(ToolkitConnectionsTest, DataModuleSeamsApplyTheThemeAndTheEditMenuCaptions) {
  Insert(Open(ldInfo), 1, {{"name", "Color1"}, {"vtSearch", 0x123456}});
  ConnectToolkit();
  const auto appearance = TSeam<IAppearance>::Get();

  TAppearance theme;
  theme.Theme = 1;
  // The theme goes in through the seam, and the result is read from the state, which shows that
  // the connected object loads the row inserted above.
  appearance->ApplyAppearance(theme);
  EXPECT_EQ(state->GetActiveColors().name, "Color1");
  EXPECT_EQ(state->GetActiveColors().vtSearch, 0x123456);

  // The captions reach the shared menu returned by EditPopupMenu(), so they remain set after this
  // test.
  TSeam<IEditMenuCaptions>::Get()->TranslateCaptionsChanged("Přeložit (EN)", "Přidat a přeložit (EN)");
  EXPECT_EQ(EditPopupMenu().MenuItem(emTranslate)->Caption, "Přeložit (EN)");
  EXPECT_EQ(EditPopupMenu().MenuItem(emAddTranslated)->Caption, "Přidat a přeložit (EN)");

  // A machine without a display may have no fonts at all, so the positive check runs only when one
  // is listed. The negative check holds either way.
  const QStringList families = QFontDatabase::families();
  if (!families.isEmpty()) {
    EXPECT_TRUE(appearance->FontInstalled(families.first()));
  }
  EXPECT_FALSE(appearance->FontInstalled("No Such Font Family 7f3a"));
}

TEST(FormWindowStateTest, StateOfTheParentFormElseTheFormItself) {
  EXPECT_EQ(FormWindowState(nullptr), 0);
  // The results are 0 for normal, 1 for minimised and 2 for maximised. A child reports the state
  // of its window, and since setWindowState replaces the whole state, the second call leaves only
  // minimised.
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
