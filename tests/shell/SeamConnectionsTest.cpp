// Every seam of the program (an interface a lower library calls and a higher
// one implements) is connected once the desktop program has started, except
// those whose other side a later issue builds; those are named here with the
// issue and keep their null objects until it lands (the issue then moves them
// up). Test seams keep their default objects in the program.

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <set>

#include "controls/ControlRegistry.h"
#include "controls/UlvekEdit.h"
#include "data/store/AllData.h"
#include "data/store/GridTree.h"
#include "platform/Seams.h"
#include "tests/shell/DesktopFixture.h"

namespace ulvek {
namespace {

constexpr const char* kTestSeam = "a test seam";
// connected by the program's main, which links the web-view library this test program does not
constexpr const char* kWebViewSeam = "the program's main";

struct TSeamExpectation {
  const char* Name;
  const char* WaitingFor;  // the issue that connects it (or kTestSeam); nullptr: connected now
};

const TSeamExpectation kSeams[] = {
    {"ErrorUi", nullptr},
    {"ErrorReportSender", nullptr},
    {"ScreenCapture", nullptr},
    {"TableDefinitions", nullptr},
    {"HtmlMessageTable", nullptr},
    {"DesktopOpener", nullptr},
    {"ScreenSource", nullptr},
    {"RequestErrors", nullptr},
    {"DossierPool", nullptr},
    {"BackgroundAnswers", nullptr},
    {"FormPositionStore", nullptr},
    {"HazardQuestion", nullptr},
    {"InfoTableResync", nullptr},
    {"SplashWindow", nullptr},
    {"Appearance", nullptr},
    {"EditMenuCaptions", nullptr},
    {"MainWindowClose", nullptr},
    {"DataRegistryListener", nullptr},
    {"LocalWebServerFactory", nullptr},
    {"WebServerControl", nullptr},
    // the register-file grid
    {"FileGridOpener", nullptr},
    {"HelpViewer", nullptr},
    // the settings window
    {"SetupWindowFactory", nullptr},
    // the export and import window of a register file
    {"RegisterFileTransfer", nullptr},
    {"EditSetup", nullptr},
    {"PickerLists", nullptr},
    // who may edit a list in a pick
    {"ListEditRights", nullptr},
    // the report engine and its export controller
    {"ReportPreviews", nullptr},
    {"FilePlaceholders", nullptr},
    {"ExporterFactory", nullptr},
    // the label form's batch question
    {"BatchNumberQuestion", nullptr},
    {"ReportHtmlList", nullptr},
    {"StatementReports", nullptr},
    {"ItemReports", nullptr},
    // the grid report of the table views
    {"TreeReports", nullptr},
    // the report dialog of a filtered register file
    {"FileGridReports", nullptr},
    // the user editor of the main window's login menu
    {"UserEditor", nullptr},
    // the lists of the form lists open in the table-view window
    {"VTFormFactory", nullptr},
    // the editors the editable lists open for their rows, by table
    {"RecordEditors", nullptr},
    // the filter and sort dialog of the table views
    {"FilterDialogs", nullptr},
    // the products of the record editor's consignment lines
    {"ConsignmentProducts", nullptr},
    // the classification wizard's previews
    {"WizardPreviews", nullptr},
    // default objects that do the real work; tests put in their own
    {"ReportSymbolSwitches", kTestSeam},
    {"CacheSaveSteps", kTestSeam},
    {"MonitorSource", kTestSeam},
    {"MailLauncher", kTestSeam},
    {"SelectionClipboard", kTestSeam},
    {"TableViewConnection", kTestSeam},
    // the report windows' questions and print dialog
    {"ReportQuestions", kTestSeam},
    {"EditorFileDialog", kTestSeam},
    // the dossier requests and deadline of the item editor's classification wizard
    {"WizardDossiers", kTestSeam},
    // the item editor's exposure scenarios: the list window comes with the notification modules
    {"ExpScenarioOpener", nullptr},
    // the company editor's map picker (tested with the web views)
    {"MapPicker", kWebViewSeam},
    // the pick of one row for the record editor (a statement to copy, a dossier study)
    {"EditorRowPicker", kTestSeam},
    // the label form's picks and questions
    {"LabelFormDialogs", kTestSeam},
};

class SeamConnectionsTest : public test::DesktopFixture {};

TEST_F(SeamConnectionsTest, EverySeamIsConnectedAfterTheStartOrWaitsForANamedIssue) {
  std::map<std::string, bool> states;
  bool tableRequests = false, changeReactions = false, connectionHeard = false, editSetUp = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    states = AllSeams();
    // an edit the toolkit makes itself is set up as every form's edits are
    std::unique_ptr<TUlvekEdit> edit(TStaticControlAction::CreateEdit("edt_probe", "", nullptr));
    (void)form;
    editSetUp = edit && bool(edit->onError) && edit->contextMenuPolicy() == Qt::CustomContextMenu;
    // the data-set registry's own hooks, set when the registry is made
    tableRequests = bool(module.AllData()->RequestIntoTable);
    changeReactions = module.AllData()->Notices.Heard(QMetaMethod::fromSignal(&TDataNotices::RowsChanged));
    connectionHeard = module.AllData()->Notices.Heard(QMetaMethod::fromSignal(&TDataNotices::ConnectionChanged));
  }));
  EXPECT_TRUE(tableRequests) << "the registry's requests are not connected to the central server";
  EXPECT_TRUE(editSetUp) << "the toolkit's edits are not set up the shared way";
  EXPECT_TRUE(changeReactions) << "the registry's changed rows reach no reactions";
  EXPECT_TRUE(connectionHeard) << "nobody repeats a failed login when the central server is back";
  std::set<std::string> listed;
  for (const TSeamExpectation& seam : kSeams) {
    listed.insert(seam.Name);
    const auto it = states.find(seam.Name);
    if (it == states.end()) {
      ADD_FAILURE() << seam.Name << " is no seam of the program";
      continue;
    }
    if (seam.WaitingFor)
      EXPECT_FALSE(it->second) << seam.Name << " is connected now: take it off the list of " << seam.WaitingFor;
    else EXPECT_TRUE(it->second) << seam.Name << " is not connected by the program's start-up";
  }
  // a seam added to the program is added to this list too
  for (const auto& [name, connected] : states) EXPECT_TRUE(listed.count(name)) << "seam not listed here: " << name;
}

// The texts of item columns and stored values are the real ones once the
// program has started (the dispatcher's defaults give the stored value).
TEST_F(SeamConnectionsTest, TheItemTextsAreInstalledByTheStart) {
  QString nullText, tradeNames, valueText;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul&) {
    nullText = TStaticVTAction::GetCellText("null", "", nullptr, ldNone, "h", 0, 1);
    tradeNames = TStaticVTAction::GetCellText(R"([["Solo","CZ"],["x"]])", "", nullptr, ldNone, "tn", 0, 1);
    valueText = TStaticVTAction::GetValueText(R"(["kg"])", ldStorage, "unit", 0, 1);
  }));
  EXPECT_EQ(nullText, "");
  EXPECT_EQ(tradeNames, "Solo (CZ)");
  EXPECT_EQ(valueText, "kg");
}

}  // namespace
}  // namespace ulvek
