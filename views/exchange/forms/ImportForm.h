#pragma once
// TImportForm: the small modal dialog through which a user exports one
// register file (amounts workbook, JSON document, items overview) or imports
// into it (one amount column of an amounts workbook, a JSON document, a file
// for the central server's custom import). Imports wait for the server's
// answer, which arrives as a thread message; the upload's progress shows in
// the status bar. The caller checks the server and the user's right first.
//
//   TImportForm f(owner, fileId, 1);
//   if (f.Ready) f.Execute();
//   if (f.Imported) ...;

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "controls/UlvekAppForm.h"
#include "data/base/UlvekTypes.h"
#include "data/files/FileUploads.h"
#include "platform/Messages.h"
#include "views/exchange/RegisterFileExchange.h"

namespace ulvek {

class TLabelPanel;
class THTTPStaticThread;
class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekPanel;
class TUlvekStatusBar;
class TUlvekSVGButton;

class TImportForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 445;
  static constexpr int kClientHeight = 370;
  // the exchange types of cmb_importtyp
  enum TExchangeType : int { etExcel = 0, etJson = 1, etThird = 2 };

  // mode 0 export, 1 import.
  TImportForm(QWidget* owner, int64_t fileId, int mode);
  ~TImportForm() override;

  // --- components ---
  TUlvekGroupBox* gb_import = nullptr;
  TUlvekComboList* cmb_importtyp = nullptr;
  TUlvekCheckBox* chck_aouextra = nullptr;
  TUlvekComboList* cmb_importexcel = nullptr;
  TUlvekGroupBox* gb_copy = nullptr;
  TUlvekEdit* edt_file = nullptr;
  TUlvekSVGButton* btn_FileImport = nullptr;
  TUlvekPanel* PanelBottom = nullptr;
  TLabelPanel* PanelBottomLeft = nullptr;
  TLabelPanel* PanelBottomRight = nullptr;
  TUlvekSVGButton* btn_ok = nullptr;
  TUlvekSVGButton* btn_cancel = nullptr;
  TLabelPanel* PanelTop = nullptr;
  TUlvekGroupBox* gb_excel = nullptr;
  TUlvekEdit* edt_column = nullptr;
  TUlvekEdit* edt_columncas = nullptr;
  TUlvekEdit* edt_columnes = nullptr;
  TUlvekStatusBar* StatusBar = nullptr;

  // --- fields ---
  uint8_t Mode = 0;
  LoadData FileTable = ldNone;
  LoadData WorkplaceTable = ldNone;
  bool OpenedHere = false;
  bool Imported = false;
  TFileUpload Uploads;
  std::function<void(TImportForm*)> BeforeShow;
  // the server answers and the file is open: the caller shows the dialog
  bool Ready = false;
  int ProgressPanel = 1;
  // The folder of the last export (for the tests and the folder question).
  QString LastExportFolder;
  // What the last amount import did.
  TAmountImportResult LastAmountImport;

  // Shows the dialog modally (BeforeShow first).
  int Execute();
  LoadData OpenFileTable(int64_t fileId);
  void ShowGroups(const std::vector<TUlvekGroupBox*>& groups);
  void cmb_importtypClick();
  void btn_FileImportClick();
  void OnOKClick();
  int64_t OnImportData(const TWindowMessage& message);
  int64_t CustomUploadNotification(const TWindowMessage& message);
  int64_t CustomImportCallBack(const TWindowMessage& message);
  void FormDestroy();
  void SetFormStyle() override;

  // The register file's name.
  QString RegisterName() const { return registerName_; }

 private:
  void BuildComponents();
  void FillLists();
  void RunImport(const QString& fileName);
  bool RunExport(const QString& name);
  void CloseWithOk();
  void ShowProgress(int position);
  void ShowText();
  int64_t PendingCallback(const TWindowMessage& message);

  int64_t fileId_ = 0;
  QString registerName_;
  TMessageTargetPtr target_;
  std::shared_ptr<THTTPStaticThread> tableImport_;
  TCustomImportUpload pendingUpload_;
  bool destroyed_ = false;
};

}  // namespace ulvek
