#pragma once
// TReportInspectForm: the inspection report. The user chooses what is
// inspected (the items of a register file, the customer's own safety data
// sheets or the reference ones) and which checks run; the report lists
// every mismatch found.
//
//   TReportInspectForm f(main);
//   if (f.Ready) f.Execute();

#include <vector>

#include "modules/reportdata/ReportDataCommon.h"
#include "reports/forms/ReportForm.h"

namespace ulvek {

class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;

class TReportInspectForm : public TReportForm {
  Q_OBJECT
 public:
  static constexpr int kInspectClientWidth = 401;
  static constexpr int kInspectClientHeight = 273;
  static constexpr int kHelpContext = 1270;

  explicit TReportInspectForm(QWidget* owner);
  ~TReportInspectForm() override;

  TUlvekGroupBox* gb_compare = nullptr;
  TUlvekEdit* edt_newfile = nullptr;
  TUlvekComboList* cmb_datatyp = nullptr;
  TUlvekGroupBox* gb_check = nullptr;
  TUlvekCheckBox* chck_class = nullptr;
  TUlvekCheckBox* chck_pel = nullptr;
  TUlvekCheckBox* chck_stel = nullptr;
  TUlvekCheckBox* chck_bozp = nullptr;
  TUlvekCheckBox* chck_th = nullptr;

  std::vector<TReportFile> OfferedFiles;
  // The picked register file's server table name.
  RawUTF8 FileName;

  void cmb_datatypChange();
  void CheckInput(QObject* sender) override;
  void BuildReport() override;
  void SetFormStyle() override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void PlaceInputs();
  bool closing_ = false;
};

}  // namespace ulvek
