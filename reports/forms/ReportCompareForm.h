#pragma once
// TReportCompareForm: the comparison of register files. The user picks two
// or more register files (of the companies he may see) and one item column;
// the report shows one row per product and one column per file, optionally
// only the products whose values differ.
//
//   TReportCompareForm f(main);
//   if (f.Ready) f.Execute();

#include <vector>

#include "modules/reportdata/ReportDataCommon.h"
#include "reports/forms/ReportForm.h"

namespace ulvek {

class TUlvekCheckBox;
class TUlvekEdit;

class TReportCompareForm : public TReportForm {
  Q_OBJECT
 public:
  static constexpr int kCompareClientWidth = 401;
  static constexpr int kCompareClientHeight = 273;
  static constexpr int kHelpContext = 1250;

  explicit TReportCompareForm(QWidget* owner);
  ~TReportCompareForm() override;

  TUlvekGroupBox* gb_compare = nullptr;
  TUlvekEdit* edt_column = nullptr;
  TUlvekEdit* edt_newfile = nullptr;
  TUlvekCheckBox* chck_difonly = nullptr;

  // The files offered and picked (in the order picked), and the picked
  // column's key.
  std::vector<TReportFile> OfferedFiles;
  std::vector<TReportFile> PickedFiles;
  RawUTF8 ColumnKey;

  void BeforePick(QObject* sender);
  void AfterPick(QObject* sender);
  void CheckInput(QObject* sender) override;
  void BuildReport() override;
  void SetFormStyle() override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void PlaceInputs();
};

}  // namespace ulvek
