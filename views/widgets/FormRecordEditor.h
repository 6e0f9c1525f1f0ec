#pragma once
// The editor registry's view of an editor window that is shown modally when
// its record has loaded: it is ready with its record, ends with OK, and
// reports the rows its save changed. The window goes with the editor.

#include <QPointer>

#include "data/base/DialogResult.h"
#include "server/RecordDocuments.h"
#include "views/widgets/EditorRegistry.h"

namespace ulvek {

template <typename TForm>
class TFormRecordEditor final : public IRecordEditor {
 public:
  explicit TFormRecordEditor(TForm* form) : form_(form) {}
  ~TFormRecordEditor() override { delete form_.data(); }
  bool Ready() const override { return form_ && form_->Ready(); }
  bool ShowModal() override { return form_ && form_->ShowModal() == mrDialogOk; }
  TUpdateRecordArray ChangedRows() const override {
    return form_ && form_->Record() ? form_->Record()->ChangedRows : TUpdateRecordArray{};
  }
  TForm* Form() const { return form_.data(); }

 private:
  QPointer<TForm> form_;
};

}  // namespace ulvek
