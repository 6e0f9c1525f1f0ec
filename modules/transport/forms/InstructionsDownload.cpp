/*
 * Opens a packing instruction file from its local copy or follows its download in the hint panel
 * of the status bar. OpenInstructionsFile answers whether a download started. The caller keeps
 * that answer and passes it as downloading to InstructionsDownloadNotice for each message, taking
 * the new value from its result. No state is held here.
 */
#include "modules/transport/forms/InstructionsDownload.h"

#include <QFileInfo>
#include <algorithm>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/text/Utf8Qt.h"
#include "modules/transport/forms/CMRForm.h"
#include "modules/transport/forms/CMRSubForms.h"
#include "server/ItemFiles.h"
#include "server/RequestState.h"
#include "views/TableViewLogic.h"

namespace ulvek {
namespace {

TLabelPanel* InstructionsPanel(TUlvekStatusBar* bar) { return bar ? bar->GetPanel(tableview::kHintPanel) : nullptr; }

}  // namespace

TUlvekSVGButton* CreateInstructionsButton(QWidget* bottomPanel, TUlvekSVGButton* checkButton, QObject* owner) {
  auto* button = TStaticControlAction::CreateSVGButton(QStringLiteral("btn_adrpokyn"), bottomPanel, owner);
  button->SetImageName(QStringLiteral("output"));
  button->SetCaption(CMRTranslation("btn_adrpokyn", "t", QStringLiteral("Pokyny pro balení")));
  button->setToolTip(CMRTranslation("btn_adrpokyn", "h"));
  // The check button's place is read before it is hidden below. Without a check button the default
  // 150 becomes 170 wide.
  const QRect place = checkButton ? checkButton->geometry() : QRect(0, 8, 150, 32);
  // twenty pixels wider than the button it stands for
  button->setGeometry(place.adjusted(0, 0, 20, 0));
  SetAlign(button, TAlign::alLeft);
  if (checkButton) {
    // The new button takes over the margins too, so the aligned row keeps its spacing.
    if (TAlignLayout* layout = TAlignLayout::Find(bottomPanel)) SetAlignMargins(button, layout->Margins(checkButton));
    checkButton->hide();
  }
  button->show();
  return button;
}

bool OpenInstructionsFile(QWidget* owner, const QString& fileName, TMessageTargetPtr window, TUlvekStatusBar* bar) {
  // Czech is the language when there is no program state.
  const QString language = Utf8ToQ(GetState() ? GetState()->GetLanguage() : RawUTF8("CZ"));
  // a current local copy opens now (the notice that follows finds no download);
  // a missing one is fetched and told to the window
  const QString local = GetItemFile(owner, fileName, language, CommonFileOwner, window, 0);
  // The returned path alone is not enough: the file must exist on disk, otherwise the call counts
  // as a started download.
  if (!local.isEmpty() && QFileInfo(local).isFile()) {
    ExecuteFile(local);
    return false;
  }
  if (TLabelPanel* panel = InstructionsPanel(bar)) {
    panel->SetTyp(TLabelPanelTyp::lptProgress);
    if (panel->Progress()) panel->Progress()->SetPosition(10);
  }
  return true;
}

bool InstructionsDownloadNotice(QWidget* owner, const TWindowMessage& message, TUlvekStatusBar* bar, bool downloading,
                                bool stepped) {
  TThreadProgressInfo info;
  DecodeProgressMessage(message, info);
  TLabelPanel* panel = InstructionsPanel(bar);
  if (info.State == rsOk) {
    const QString path = Utf8ToQ(info.Text);
    // A finished notice that comes after a local copy was opened finds downloading false, so the
    // file is not opened a second time.
    if (downloading && !path.isEmpty()) ExecuteFile(path);
  } else if (info.State == rsError) {
    // A Total below Err_connection_server, such as 0, is raised to that code, so the dialog has an
    // error kind to show.
    const int code = static_cast<int>(std::max<int64_t>(info.Total, Err_connection_server));
    EUlvekException error({QStringLiteral("download"), QFileInfo(Utf8ToQ(info.Text)).fileName()},
                          static_cast<TError>(code), GetAllData(), owner);
    error.Log();
    error.Show();
  } else if (panel && panel->Progress()) {
    const int position = panel->Progress()->Position();
    // Stepped progress slows as it grows: 10 goes to 20, then 25, 30, 35, 40, 42. The plain kind
    // adds 10 and stops at 100, so 95 becomes 100.
    panel->Progress()->SetPosition(stepped ? position + CMRDownloadProgressStep(position) : std::min(100, position + 10));
  }
  // Only a request still in progress keeps the flag. Any other state, done or failed, gives the
  // panel back to its hints and ends the download.
  if (info.State == rsRequest) return downloading;
  if (panel) panel->SetTyp(TLabelPanelTyp::lptHTML);
  return false;
}

}  // namespace ulvek
