#pragma once
// TReportILNOForm: the hazardous-waste identification sheet. The waste codes,
// and for each the companies, register files and products that give it,
// come from the central server's list; the user picks a code, a company, a
// file and optionally a product, the kind of sheet and, for some kinds, a
// note (which may be machine-translated), and builds the sheet. Kind 4 is
// the list of the products of the waste.
//
//   TReportILNOForm f(main);
//   if (f.Ready) f.Execute();

#include <QString>
#include <memory>
#include <vector>

#include "controls/EditPopupMenu.h"
#include "modules/reportdata/IlnoSheetData.h"
#include "reports/forms/ReportForm.h"

class QLabel;

namespace ulvek {

class TUlvekComboList;
class TUlvekEdit;
class TUlvekMemo;
class TMenuItem;

class TReportILNOForm : public TReportForm {
  Q_OBJECT
 public:
  static constexpr int kHelpContext = 1270;
  // The wait for the sheet: eleven steps of half a second.
  static constexpr int kAnswerSteps = 11;
  static constexpr int kAnswerStepMs = 500;

  explicit TReportILNOForm(QWidget* owner);
  ~TReportILNOForm() override;

  TUlvekGroupBox* gb_compare = nullptr;
  TUlvekComboList* cmb_waste = nullptr;
  TUlvekEdit* edt_company = nullptr;
  TUlvekEdit* edt_file = nullptr;
  TUlvekEdit* edt_prod_id = nullptr;
  QLabel* lbl_other = nullptr;
  TUlvekMemo* edt_slozeni = nullptr;
  TUlvekComboList* cmb_ilno = nullptr;

  TILNOFilterRecords Records;
  std::vector<int64_t> WasteIds;  // the row id of each entry of cmb_waste
  RawUTF8 LastAnswer;
  bool AnswerArrived = false;
  QString TranslationGuid;
  // The last request's command ("list", "all", "listitems" or empty).
  RawUTF8 LastCommand;

  void CheckInput(QObject* sender) override;
  void BuildReport() override;
  void cmb_ilnoClick();
  void cmb_wasteChange();
  // The enabling chain: file after company, product after file.
  void UpdateEnabling();
  // Translates the note into a language (the translation menu's item).
  void TranslateClick(const RawUTF8& language);
  // The language the note is translated into: the sheet's.
  RawUTF8 TranslationTarget() const;
  void OnBeforeReport(TPreview& preview);
  // The answer of a server job (WM_PENDING_CALLBACK).
  int64_t PendingCallback(const TWindowMessage& message);
  int64_t ChosenWaste() const;
  int64_t ChosenCompany() const;
  RawUTF8 ChosenFile() const;
  void SetFormStyle() override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FillWasteCodes(const RawUTF8& answer);
  // The edit menu's translate item serves the note while the dialog lives,
  // named after the target language; another window's handler is kept.
  void BindTranslateItem(bool on);
  TEditMenuItemLoan translateLoan_;
  void PlaceInputs();
  void Clear(TUlvekEdit* edit);
  TMessageTargetPtr pendingTarget_;
  std::unique_ptr<QObject> pendingReceiver_;
  bool closing_ = false;
};

}  // namespace ulvek
