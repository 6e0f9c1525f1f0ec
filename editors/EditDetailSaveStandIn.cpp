// The least the record editor needs from validation, save and the server
// services until their own sources are in place: OK closes an unchanged
// record, closing is always allowed, the service messages are acknowledged.
// This file goes away when those sources land.

#include "controls/ControlRegistry.h"
#include "editors/EditDetailForm.h"
#include "server/RecordDocuments.h"

namespace ulvek {

void TvtEditDetailForm::btn_okClick() {
  if (!Modified) SetModalResult(mrCancel);
}

bool TvtEditDetailForm::CheckDataUpdating() { return false; }

void TvtEditDetailForm::FormCloseQuery(bool& canClose) {
  if (ModalResult() == mrIgnore) {
    SetModalResult(mrCancel);
    canClose = true;
    return;
  }
  canClose = !CheckDataUpdating();
}

void TvtEditDetailForm::btn_cancelClick() { SetModalResult(mrCancel); }

int64_t TvtEditDetailForm::UpdateCallBack(const TWindowMessage&) { return 1; }
int64_t TvtEditDetailForm::PendingThreadCallBack(const TWindowMessage&) { return 1; }
int64_t TvtEditDetailForm::UploadNotification(const TWindowMessage&) { return 1; }

void TvtEditDetailForm::Translate(QObject*) {}
void TvtEditDetailForm::onUploadButton() {}
void TvtEditDetailForm::ShowStoredFileLink(int64_t) {}

void TvtEditDetailForm::GetEditLanguage(const QObject* control, const TJSONData* data, QString& language) {
  language.clear();
  if (!control || !data) return;
  TControlData* entry = AllControls().GetObject(const_cast<QObject*>(control));
  int index = static_cast<int>(entry->ItemID);
  if (index < 0) index = 0;
  if (index < data->Count()) language = QString::fromStdString(data->Records[index].Language);
}

}  // namespace ulvek
