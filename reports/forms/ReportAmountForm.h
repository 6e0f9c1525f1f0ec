#pragma once
// TReportAmountForm: the amounts of the open register file. Without a chosen
// substance the substances whose total in the items exceeds a minimum (in
// kg); with one the items that hold it. Items may be limited to workplaces
// and usage states. A chosen substance turns the minimum off.
//
//   TReportAmountForm f(main);
//   if (f.Ready) f.Execute();

#include "reports/forms/ReportForm.h"

namespace ulvek {

class TUlvekEdit;

class TReportAmountForm : public TReportForm {
  Q_OBJECT
 public:
  static constexpr int kAmountClientWidth = 402;
  static constexpr int kAmountClientHeight = 305;
  static constexpr int kHelpContext = 1240;

  explicit TReportAmountForm(QWidget* owner);
  ~TReportAmountForm() override;

  TUlvekGroupBox* gb_copy = nullptr;
  TUlvekEdit* edt_amount = nullptr;          // the minimum in kg
  TUlvekEdit* edt_aou = nullptr;             // workplaces
  TUlvekEdit* edt_stav_pouzivani = nullptr;  // usage states
  TUlvekEdit* edt_ein = nullptr;             // the substance

  // The minimum is typed only while no substance is chosen.
  void SubstanceChosen();
  void CheckInput(QObject* sender) override;
  void BuildReport() override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void PlaceInputs();
  RawUTF8 DataOf(TUlvekEdit* edit) const;
};

}  // namespace ulvek
