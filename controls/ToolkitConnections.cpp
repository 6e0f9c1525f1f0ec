#include "controls/ToolkitConnections.h"

#include <QFontDatabase>

#include "controls/BackgroundHandler.h"
#include "controls/DossierPoolConnection.h"
#include "controls/ErrorReports.h"
#include "controls/EditPopupMenu.h"
#include "controls/FormGeometry.h"
#include "controls/Themes.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekDialog.h"
#include "controls/WindowUtils.h"
#include "server/DataModuleSeams.h"
#include "server/RequestBuilders.h"

namespace ulvek {

void ConnectToolkit() {
  ConnectDialogHooks();
  ConnectHtmlMessageTableHook();
  ConnectErrorReports();
  ConnectDesktopOpener();
  ConnectFormPositions();
  ConnectDossierPool();
  SetBackgroundAnswers({[] { return TStaticBackgroundHandler::Window(); },
                        [](const std::string& threadId, int timeoutMs) {
                          RawUTF8 answer;
                          TStaticBackgroundHandler::WaitAnswer(threadId, answer, timeoutMs);
                          return answer;
                        }});
}

void ConnectToolkitSeams(TDataModuleSeams& seams) {
  seams.ApplyAppearance = [](const TAppearance& appearance) { ApplyAppearanceTheme(appearance.Theme); };
  seams.TranslateCaptionsChanged = SetEditMenuTranslateCaptions;
  seams.FontInstalled = [](const QString& family) { return QFontDatabase::hasFamily(family); };
}

}  // namespace ulvek
