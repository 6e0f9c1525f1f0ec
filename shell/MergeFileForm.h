#pragma once
// TMergeFileForm: several register files merged into a new one. Its panel
// is shown in the question dialog: the name of the new file, the files to
// merge (picked from the register-file list; a user with permitted
// companies picks only their files) and whether the source files are
// deleted afterwards. The new file's record goes to the central server,
// which merges the files; the result reaches the program's tables by the
// next synchronisation.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>

#include "data/base/ErrorKinds.h"
#include "data/base/UlvekTypes.h"

namespace ulvek {

class IRecordEditorFactory;
class TJSONData;
class TUlvekCheckBox;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekQuery;

class TMergeFileForm : public QWidget {
  Q_OBJECT
 public:
  explicit TMergeFileForm(QWidget* owner);
  ~TMergeFileForm() override;

  // Shows the dialog and, on OK, sends the merge: true when it was sent and answered.
  bool RunMerge();
  // The record of the sent merge (none before).
  const TJSONData* Record() const { return FData; }

  void cPanelEnter();
  // Escape in an edit cancels the dialog.
  bool edt_mergeKeyPress(int key);
  void OnQueryEnter(TUlvekQuery* dialog);
  void OnQueryClose(TUlvekQuery* dialog, bool& canClose);

  QWidget* cPanel = nullptr;
  TUlvekGroupBox* gb_copy = nullptr;
  TUlvekEdit* edt_newfile = nullptr;
  TUlvekEdit* edt_merge = nullptr;
  TUlvekCheckBox* chck_delaftermerge = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool SendMerge();
  void ShowFormError(TError code, const QStringList& parts, QWidget* focus);
  RawUTF8 PickedText() const;

  QString Translation(const char* key, const char* fallback) const;

  std::map<RawUTF8, QString> FTranslations;  // the "t" of the form's translator rows
  QString FCaption;
  bool FRestricted = false;
  TJSONData* FData = nullptr;  // a child of the form
  QPointer<TJSONData> FResult;  // the dialog's answer
  QPointer<TUlvekQuery> dialog_;
  bool panelEntered_ = false;
};

// The merge as the register-file list's editor of its merge button.
std::unique_ptr<IRecordEditorFactory> MakeMergeFileFactory();

}  // namespace ulvek
