#pragma once
// TFileExportForm: asks where an export file goes (folder, file name) and
// whether it is opened afterwards. It writes nothing: the caller takes the
// full path. Its panel cPanel is hosted in the question dialog
// (ShowValuesDialog), which keeps it open until the folder and the name
// pass their checks.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "controls/UlvekDialog.h"
#include "modules/legislation/FileExportRules.h"

namespace ulvek {

class TUlvekCheckBox;
class TUlvekEdit;
class TUlvekGroupBox;

class TFileExportForm : public QWidget {
  Q_OBJECT
 public:
  // type 0..5: XLSX, PDF, HTML, XML, JSON, TXT; the file name is made safe
  // for file names ("-" for what is not allowed).
  TFileExportForm(QWidget* owner, int type, const QString& caption, const QString& fileName, const QString& folder);
  ~TFileExportForm() override;

  // Shows the dialog; true when it was confirmed (the checks passed).
  bool Execute();
  QString FullPath() const;
  bool OpenAfterExport() const;
  QString Extension() const { return extension_; }
  // The title of the dialog: caption, ": " and the extension without its point.
  QString Title() const;
  TUlvekQuery* Dialog() const { return dialog_; }

  QWidget* cPanel = nullptr;
  TUlvekGroupBox* gb_login = nullptr;
  TUlvekEdit* edt_file = nullptr;
  TUlvekEdit* edt_path = nullptr;
  TUlvekCheckBox* chck_openfile = nullptr;

  void OnQueryStart(TUlvekQuery* dialog);
  void OnQueryClose(TUlvekQuery* dialog, bool& canClose);
  // Escape in an edit cancels and closes the dialog (key set to 0).
  void edt_userKeyPress(TUlvekEdit* edit, int& key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void ShowFailure(TError code, const QString& part, QWidget* field);

  QString caption_;
  QString extension_;
  QPointer<TUlvekQuery> dialog_;
};

}  // namespace ulvek
