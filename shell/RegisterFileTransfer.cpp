/*
 * Puts the import dialog behind the settings window's seam: Run opens it for one file row and
 * reports whether something was imported, which makes the caller ask for a rebuild.
 */
#include "shell/RegisterFileTransfer.h"

#include <memory>

#include "data/settings/State.h"
#include "platform/Seams.h"
#include "server/ServerRequests.h"
#include "shell/SetupForm.h"
#include "views/exchange/forms/ImportForm.h"

namespace ulvek {

namespace {

class TImportDialogTransfer final : public IRegisterFileTransfer {
 public:
  bool Run(QWidget* owner, int64_t fileRowId, int mode) override {
    // Server and right come before the dialog is built, so a refusal ends in false with no window
    // opened.
    if (!CheckServerAvailable(owner, false)) return false;
    // the dialog checks no right itself: an import edits, an export reports
    const tState* state = GetState();
    const TUserRight right = mode == 1 ? uRedit : urReport;
    if (!state || !state->HasRight(TUserRights{right}, false, owner)) return false;
    auto dialog = std::make_unique<TImportForm>(owner, fileRowId, mode);
    if (!dialog->Ready) return false;
    dialog->Execute();
    return dialog->Imported;
  }
};

}  // namespace

void ConnectRegisterFileTransfer() {
  TSeam<IRegisterFileTransfer>::Connect(std::make_shared<TImportDialogTransfer>());
}

}  // namespace ulvek
