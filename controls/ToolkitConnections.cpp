/*
 * Binds interfaces that the headless layers call to the window code of the toolkit. Each adapter
 * class forwards its calls to a static or free function and holds no state of its own.
 * ConnectToolkit hands one shared instance per adapter to the matching TSeam slot and lets the
 * Connect routines of other units register the rest.
 */
#include "controls/ToolkitConnections.h"

#include <QFontDatabase>

#include "controls/BackgroundHandler.h"
#include "controls/DossierPoolConnection.h"
#include "controls/EditPopupMenu.h"
#include "controls/ErrorReports.h"
#include "controls/FormGeometry.h"
#include "controls/Themes.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekDialog.h"
#include "controls/WindowUtils.h"
#include "platform/Seams.h"
#include "server/DataModuleSeams.h"
#include "server/RequestBuilders.h"

namespace ulvek {
namespace {

class TBackgroundHandlerAnswers final : public IBackgroundAnswers {
 public:
  TMessageTargetPtr Window() override { return TStaticBackgroundHandler::Window(); }
  // The handler writes through a reference; if it leaves the string untouched, the caller gets an
  // empty answer.
  RawUTF8 WaitAnswer(const std::string& threadId, int timeoutMs) override {
    RawUTF8 answer;
    TStaticBackgroundHandler::WaitAnswer(threadId, answer, timeoutMs);
    return answer;
  }
};

class TToolkitAppearance final : public IAppearance {
 public:
  // Only the theme number of the appearance is used here. Numbers other than 0 and 1 end up as
  // theme 0.
  void ApplyAppearance(const TAppearance& appearance) override { ApplyAppearanceTheme(appearance.Theme); }
  bool FontInstalled(const QString& family) override { return QFontDatabase::hasFamily(family); }
};

class TEditMenuCaptions final : public IEditMenuCaptions {
 public:
  void TranslateCaptionsChanged(const QString& translate, const QString& addTranslated) override {
    SetEditMenuTranslateCaptions(translate, addTranslated);
  }
};

}  // namespace

void ConnectToolkit() {
  TSeam<IErrorUi>::Connect(std::make_shared<TDialogErrorUi>());
  ConnectHtmlMessageTable();
  ConnectErrorReports();
  ConnectDesktopOpener();
  ConnectFormPositions();
  ConnectDossierPool();
  TSeam<IBackgroundAnswers>::Connect(std::make_shared<TBackgroundHandlerAnswers>());
  TSeam<IAppearance>::Connect(std::make_shared<TToolkitAppearance>());
  TSeam<IEditMenuCaptions>::Connect(std::make_shared<TEditMenuCaptions>());
}

}  // namespace ulvek
