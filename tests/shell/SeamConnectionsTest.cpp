// Every seam of the program (a hook a lower library calls and a higher one
// provides) is connected once the desktop program has started, except those
// whose other side a later issue builds; those are named here with the issue
// and stay unconnected until it lands (the issue then moves them up).

#include <gtest/gtest.h>

#include <set>

#include "platform/Seams.h"
#include "tests/shell/DesktopFixture.h"

namespace ulvek {
namespace {

struct TSeamExpectation {
  const char* Name;
  const char* WaitingFor;  // the issue that connects it; nullptr: connected now
};

const TSeamExpectation kSeams[] = {
    {"ErrorHooks.ShowMessage", nullptr},
    {"ErrorHooks.ShowErrorBox", nullptr},
    {"ErrorHooks.SendReport", nullptr},
    {"ErrorHooks.CaptureScreen", nullptr},
    {"ErrorHooks.RefreshTableDefinitions", nullptr},
    {"ErrorHooks.HtmlMessageTable", nullptr},
    {"DesktopOpener", nullptr},
    {"AllData.ScreenSource", nullptr},
    {"AllData.RequestIntoTable", nullptr},
    {"AllData.ProcessChanges", nullptr},
    {"ServerServices.ReportError", nullptr},
    {"DossierPoolAccess.Get", nullptr},
    {"DossierPoolAccess.Remove", nullptr},
    {"BackgroundAnswers.Window", nullptr},
    {"BackgroundAnswers.WaitAnswer", nullptr},
    {"BackgroundHandler.DossierPoolHook", nullptr},
    {"FormPositionHooks.Load", nullptr},
    {"FormPositionHooks.Save", nullptr},
    {"HazardQuestion", nullptr},
    {"DataModuleSeams.Splash", nullptr},
    {"DataModuleSeams.ApplyAppearance", nullptr},
    {"DataModuleSeams.FontInstalled", nullptr},
    {"DataModuleSeams.TranslateCaptionsChanged", nullptr},
    {"DataModuleSeams.RemoveCloseQuery", nullptr},
    {"DataModuleSeams.DataRegistryCreated", nullptr},
    // the local web server
    {"DataModuleSeams.CreateWebServer", "[W1]"},
    {"MainFormHooks.StartWebServer", "[W1]"},
    {"MainFormHooks.StopWebServer", "[W1]"},
    // the register-file grid
    {"MainFormHooks.OpenFileGrid", "[G4]"},
    // the help of the main window
    {"MainFormHooks.ShowHelp", "[M1]"},
    // the settings window
    {"SetupWindowFactory", "[M3]"},
    // the shared set-up of edits
    {"SetupEditHook", "[G2]"},
    // dossier grids and the picker lists
    {"DossierSources.GridTable", "[H2]"},
    {"DossierSources.ReducedClassText", "[H2]"},
    {"ViewExtractionHooks.FillPickerList", "[H2]"},
    // the report engine and its export controller
    {"ReportEngineHooks.CreatePreview", "[R7]"},
    {"ReportEngineHooks.ReplaceFilePlaceholder", "[R8]"},
    {"ExporterFactory", "[R8]"},
    {"ReportEngineHooks.ReportHTMLList", "[R9]"},
};

class SeamConnectionsTest : public test::DesktopFixture {};

TEST_F(SeamConnectionsTest, EverySeamIsConnectedAfterTheStartOrWaitsForANamedIssue) {
  std::map<std::string, bool> states;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul&) { states = SeamStates(); }));
  std::set<std::string> listed;
  for (const TSeamExpectation& seam : kSeams) {
    listed.insert(seam.Name);
    const auto it = states.find(seam.Name);
    const bool connected = it != states.end() && it->second;
    if (seam.WaitingFor)
      EXPECT_FALSE(connected) << seam.Name << " is connected now: take it off the list of " << seam.WaitingFor;
    else
      EXPECT_TRUE(connected) << seam.Name << " is not connected by the program's start-up";
  }
  // a seam added to the program is added to this list too
  for (const auto& [name, connected] : states) EXPECT_TRUE(listed.count(name)) << "seam not listed here: " << name;
}

}  // namespace
}  // namespace ulvek
