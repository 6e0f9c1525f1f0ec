#pragma once
// TCompanyForm: one company (or branch) of the company list. Mode 0 edits
// its name, ids, address, contacts, the people of the safety card, the map
// position, the logo and watermark pictures and the SDS-processing flag;
// mode 1 its data for the chemicals information system and poison-centre
// notification, with the test of the system-to-system account. The record's
// keys are bound to the controls by name; the company look-up in the
// business register fills the address. The global update thread rests while
// the form is open, so that no synchronisation changes the row under it.

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "controls/UlvekAppForm.h"
#include "data/base/ErrorKinds.h"
#include "data/base/ThreadMessages.h"
#include "data/files/FileUploads.h"
#include "platform/Messages.h"
#include "views/widgets/RecordKeyBinding.h"

class QKeyEvent;

namespace ulvek {

class TBasicData;
class TJSONData;
class TLabelPanel;
class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekMaskedEdit;
class TUlvekPanel;
class TUlvekSVGButton;
class TUlvekStatusBar;

class TCompanyForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  // mode 0: the company; 1: its extra functions. rowId -1: a new company.
  TCompanyForm(QWidget* owner, uint8_t mode, int64_t rowId);
  ~TCompanyForm() override;

  // The record was loaded: only then the form is shown.
  bool Ready() const { return ready_; }
  uint8_t Mode() const { return FMode; }
  int64_t RowID() const { return FRowID; }
  bool IsModified() const { return FModified; }
  const TJSONData* Record() const { return FData; }
  const TFileUpload& Uploads() const { return FUploads; }

  // --- handlers ---
  void btn_okClick();
  void edt_dicClickBtn(TUlvekEdit* sender);
  void gpsbuttonClick();
  void btn_uploadlogoClick(TUlvekSVGButton* sender);
  void chck_amsdsClick();
  void UlvekTabSetChange();
  void S2STest();
  int64_t UploadNotification(const TWindowMessage& message);
  int64_t PendingThreadCallBack(const TWindowMessage& message);
  void FormResize();
  void OnPaste(TUlvekEdit* sender, QString& text);
  void SetFormStyle() override;
  using TUlvekAppForm::DPIChanged;
  // The client height and the smallest size for the screen's density.
  void DPIChanged();

  // The control of a key (edt_, chck_, cmb_, dt_ + key); none when absent.
  QWidget* FieldControl(const QString& key) const;

  TLabelPanel* PanelTop = nullptr;
  TUlvekGroupBox* gb = nullptr;
  TUlvekEdit* edt_n = nullptr;
  TUlvekEdit* edt_p = nullptr;
  TUlvekEdit* edt_ic = nullptr;
  TUlvekEdit* edt_dic = nullptr;
  TUlvekEdit* edt_street = nullptr;
  TUlvekEdit* edt_city = nullptr;
  TUlvekEdit* edt_psc = nullptr;
  TUlvekEdit* edt_tel = nullptr;
  TUlvekEdit* edt_mail = nullptr;
  TUlvekMaskedEdit* edt_gps = nullptr;
  TUlvekSVGButton* gpsbutton = nullptr;
  TUlvekGroupBox* gb_bk = nullptr;
  TUlvekGroupBox* gb_infoches = nullptr;
  TUlvekEdit* edt_chst = nullptr;
  TUlvekEdit* edt_chfax = nullptr;
  TUlvekEdit* edt_chtel = nullptr;
  TUlvekEdit* edt_chmail = nullptr;
  TUlvekGroupBox* gb_contact = nullptr;
  TUlvekEdit* edt_chcname = nullptr;
  TUlvekEdit* edt_chcsur = nullptr;
  TUlvekEdit* edt_chctel = nullptr;
  TUlvekEdit* edt_chcmail = nullptr;
  TUlvekEdit* edt_chcu = nullptr;
  TUlvekEdit* edt_chcp = nullptr;
  TUlvekGroupBox* gb_pcn = nullptr;
  TUlvekEdit* edt_chuuid = nullptr;
  TUlvekComboList* cmb_chrole = nullptr;
  TUlvekEdit* edt_s2su = nullptr;
  TUlvekEdit* edt_s2skey = nullptr;
  TUlvekGroupBox* gb_other = nullptr;
  TUlvekCheckBox* chck_amsds = nullptr;
  TUlvekSVGButton* btn_uploadlogo = nullptr;
  TUlvekSVGButton* btn_uploadwatermark = nullptr;
  TUlvekPanel* PanelBottom = nullptr;
  TUlvekSVGButton* btn_ok = nullptr;
  TUlvekSVGButton* btn_cancel = nullptr;
  TUlvekStatusBar* StatusBarPanel = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  TUlvekEdit* AddEdit(TUlvekGroupBox* box, const char* name, const QString& label, int row, bool right);
  void FillFromRecord();
  void ControlChanged(QWidget* sender);
  void ShowFieldHint(QWidget* sender);
  bool CheckNameUnique();
  bool CheckContactFields();
  bool CheckChesFields();
  bool CheckField(TUlvekEdit* edit, const QString& kind, bool emptyAllowed);
  void SizeGroupEdits(TUlvekGroupBox* box, int left, int right);
  void ShowFormError(TError code, const QString& text);
  void FocusField(QWidget* control);
  QString LabelOf(QWidget* control) const;
  QString Translation(const char* key, const char* field = "t") const;
  void ApplyMode();
  void Ares(const RawUTF8& answer, TUlvekEdit* sender);

  uint8_t FMode = 0;
  int64_t FRowID = -1;
  TBasicData* FCompanyData = nullptr;
  TJSONData* FData = nullptr;  // a child of the form
  TFileUpload FUploads;
  bool FModified = false;
  bool ready_ = false;
  bool closing_ = false;
  TMessageTargetPtr target_;
  std::vector<TBoundKey> bound_;
};

// Connects the company editor to the program's editor registry (the company
// list: mode 1 from its function button).
void ConnectCompanyEditor();

}  // namespace ulvek
