#pragma once
// TReportAllFilesForm: the report of every register file of the customer.
// The user picks one of 19 item columns (hazard statements, producer,
// pictograms, flammability class ...) and a value for it; the central
// server finds the items that hold it in every file the user may see, and
// the report lists company, register file, product id and name of each.
// While the server searches, the status bar shows a text with dots.
//
//   TReportAllFilesForm f(main);
//   if (f.Ready) f.Execute();

#include "reports/forms/ReportForm.h"

namespace ulvek {

class TUlvekEdit;

class TReportAllFilesForm : public TReportForm {
  Q_OBJECT
 public:
  static constexpr int kAllFilesClientWidth = 401;
  static constexpr int kAllFilesClientHeight = 258;
  static constexpr int kHelpContext = 1260;
  // The pick flags of the value lists.
  static constexpr int kValuePickFlags = 5184;

  explicit TReportAllFilesForm(QWidget* owner);
  ~TReportAllFilesForm() override;

  TUlvekGroupBox* gb_copy = nullptr;
  TUlvekEdit* edt_list = nullptr;     // the searched column
  TUlvekEdit* edt_submenu = nullptr;  // the value

  // The chosen column 1 to 19; 0 before a choice.
  uint8_t SearchKind = 0;
  // The text shown with the dots while the server searches.
  QString ProgressText;
  QString Dots;

  void BeforePick(QObject* sender);
  void ColumnChosen(QObject* sender);
  void CheckInput(QObject* sender) override;
  void BuildReport() override;
  // The status text with dots instead of a bar.
  int64_t ReportProgressNotification(const TWindowMessage& message) override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void PlaceInputs();
};

}  // namespace ulvek
