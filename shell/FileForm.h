#pragma once
// TFileForm: one register file of the register-file list. A new file is
// created for one of the user's companies, empty or as a copy of another
// file (with or without its operation data); an existing file is renamed or
// moved to another company. The name is unique within its company. The
// record goes to the central server, which creates or copies the file's
// items; the file reaches the program's tables by the next synchronisation.
// The global update thread rests while the form is open.

#include <QString>
#include <map>
#include <vector>

#include "controls/UlvekAppForm.h"
#include "data/base/ErrorKinds.h"
#include "server/RegisterFileRules.h"
#include "views/widgets/RecordKeyBinding.h"

class QKeyEvent;
class QRadioButton;

namespace ulvek {

class TBasicData;
class TJSONData;
class TLabelPanel;
class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekPanel;
class TUlvekSVGButton;
class TUlvekStatusBar;

class TFileForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  // rowId -1: a new file.
  TFileForm(QWidget* owner, int64_t rowId);
  // A new file prepared as a copy of the file sourceId: its name with " (1)",
  // its company, and the source chosen.
  static TFileForm* CreateCopy(QWidget* owner, int64_t sourceId);
  ~TFileForm() override;

  bool Ready() const { return ready_; }
  int64_t RowID() const { return FRowID; }
  bool IsModified() const { return FModified; }
  bool IsCopy() const { return copy_; }
  const TJSONData* Record() const { return FData; }
  const TCopyFileList& Lists() const { return FLists; }

  // --- handlers ---
  void btn_okClick();
  void cfile_rbClick();
  void chck_remaouClick();
  void FormActivate();
  void SetFormStyle() override;
  using TUlvekAppForm::DPIChanged;
  void DPIChanged();
  // The trimmed name is not empty and no other file of the company has it;
  // a failure is shown and the name edit takes the focus.
  bool CheckFileName(int64_t company);

  TLabelPanel* PanelTop = nullptr;
  TUlvekGroupBox* gb = nullptr;
  TUlvekEdit* edt_name = nullptr;
  TUlvekComboList* cmb_no = nullptr;
  TUlvekGroupBox* newfile_gb = nullptr;
  QRadioButton* efile_rb = nullptr;
  QRadioButton* cfile_rb = nullptr;
  TUlvekComboList* cmb_file = nullptr;
  TUlvekCheckBox* chck_remaou = nullptr;
  TUlvekPanel* PanelBottom = nullptr;
  TUlvekSVGButton* btn_ok = nullptr;
  TUlvekSVGButton* btn_cancel = nullptr;
  TUlvekStatusBar* StatusBarPanel = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  void LoadLists(const RawUTF8& customer, int64_t fileId);
  void FillFromRecord();
  void ShowFieldHint(QWidget* sender);
  void ShowFormError(TError code, const QString& text);
  void FocusField(QWidget* control);
  QString FileWord() const;
  QString Translation(const char* key, const char* column) const;
  int64_t ChosenCompany() const;
  void MakeCopyOf(int64_t sourceId);

  int64_t FRowID = -1;
  TBasicData* FFilesData = nullptr;
  TJSONData* FData = nullptr;  // a child of the form
  TCopyFileList FLists;
  std::map<std::string, QString> FTranslations;  // the form's translator texts, by key and column
  bool FRestricted = false;
  bool FModified = false;
  bool settingUp_ = true;
  bool ready_ = false;
  bool copy_ = false;
  bool activated_ = false;
  std::vector<int32_t> permitted_;
  QString title_;
  std::vector<TBoundKey> bound_;
};

// Connects the register-file editor and the merge of register files to the
// program's editor registry (the register-file list: new, edit, copy and
// its merge button).
void ConnectRegisterFileEditors();

}  // namespace ulvek
