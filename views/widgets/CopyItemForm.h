#pragma once
// TCopyItemForm: the copy of a list's row under a new name, for every list
// but the register files (which the register-file editor copies). Its panel
// is shown in the question dialog with a free name proposed ("N (1)", then
// "N (2)", ...); SDS items, document templates and add-ons offer to copy
// their documents too. The copy is posted as a new row of the customer's own
// data; a copied catalogue substance keeps its additional information.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "data/base/UlvekTypes.h"

class QLabel;

namespace ulvek {

class TBasicData;
class TJSONData;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekQuery;

class TCopyItemForm : public QWidget {
  Q_OBJECT
 public:
  TCopyItemForm(QWidget* owner, uint16_t queryFlags, int table, int64_t rowId);
  ~TCopyItemForm() override;

  // The source row exists: only then the copy runs.
  bool Ready() const { return FReady; }
  // Shows the dialog and, on OK, copies: true when the copy was saved.
  bool RunCopy();
  // Strict: the name when no row has it, else empty; proposing: the first
  // free "name (n)" from n on.
  QString UniqueName(const QString& name, int n, bool strict) const;
  // Posts the copy (with the documents when asked); true when it was saved.
  bool CopyRecord(bool copyDocuments);

  void OnQueryStart(TUlvekQuery* dialog);
  void OnQueryClose(TUlvekQuery* dialog, bool& canClose);
  // Escape in the name edit cancels the dialog.
  bool edt_newitemKeyPress(int key);

  RawUTF8 NameKey() const { return FNameKey; }
  bool FilesOffered() const { return FFilesOffered; }
  QString SourceName() const { return sourceName_; }
  const TJSONData* Record() const { return FData; }
  const TJSONData* InfoRecord() const { return infoData_; }

  QWidget* cPanel = nullptr;
  TUlvekGroupBox* gb_label = nullptr;
  QLabel* lbl_olditem = nullptr;
  TUlvekGroupBox* gb_copy = nullptr;
  TUlvekEdit* edt_newitem = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetNewName();
  void CopyEccsInfo(int64_t newId);

  int table_ = 0;
  int64_t rowId_ = -1;
  uint16_t queryFlags_ = 0;
  TBasicData* dataSet_ = nullptr;
  bool FReady = false;
  RawUTF8 FNameKey;
  QString FDialogText;
  QString FFilesCaption;
  bool FFilesOffered = false;
  bool FUniqueName = true;
  QString sourceName_;
  TJSONData* FData = nullptr;      // children of the form
  TJSONData* infoData_ = nullptr;
  QPointer<TJSONData> FResult;     // the dialog's answer
  QPointer<TUlvekQuery> dialog_;
};

// The row to copy has gone meanwhile: the user hears why nothing is copied.
void ShowCopySourceGone(const QString& form, int64_t id, QWidget* owner);

// Connects the copy to the program's editor registry: the copy button of
// every list but the register files.
void ConnectCopyItemForm();

}  // namespace ulvek
