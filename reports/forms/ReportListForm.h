#pragma once
// TReportListForm: the list report dialog. The user picks one of ten code
// and reference lists (statements, classifications, pictograms, producers,
// the substances of an SVHC list, ADR entries, the safety-data-sheet
// library, exposure limits) and, for the SVHC list and the producers, one
// entry of a second list; the SVHC list may include the register file's
// items that hold the substances, also one sheet per workplace. Opened as
// the SVHC report, only the SVHC list is offered, its third list chosen.
//
//   TReportListForm f(main, false);
//   if (f.Ready) f.Execute();

#include <vector>

#include "reports/forms/ReportForm.h"

namespace ulvek {

class TUlvekCheckBox;
class TUlvekEdit;

class TReportListForm : public TReportForm {
  Q_OBJECT
 public:
  static constexpr int kListClientWidth = 401;
  static constexpr int kListClientHeight = 258;
  static constexpr int kHelpContext = 1220;
  static constexpr int kSvhcHelpContext = 1230;

  TReportListForm(QWidget* owner, bool svhcMode);
  ~TReportListForm() override;

  // --- controls ---
  TUlvekCheckBox* chck_aou = nullptr;
  TUlvekGroupBox* gb_copy = nullptr;
  TUlvekEdit* edt_list = nullptr;
  TUlvekEdit* edt_submenu = nullptr;
  TUlvekCheckBox* chck_report = nullptr;

  // --- fields ---
  bool SvhcMode = false;
  uint8_t ListKind = 0;

  // Before a pick list opens: the kinds for edt_list, the SVHC lists or the
  // producers for edt_submenu; no list for the other kinds.
  void BeforePick(QObject* sender);
  // After a kind was picked: its template, the second list, the options.
  void ListChosen(QObject* sender);
  // Shows or hides the item and workplace options.
  void ShowItemsOption(bool visible);
  void CheckInput(QObject* sender) override;
  void BuildReport() override;
  void SetFormStyle() override;

  // The keys of the entries picked in edt_submenu (the first only, unless
  // all are asked for), joined by ",".
  RawUTF8 PickedKeys(bool all) const;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The entries of the second list of a kind: key and shown value.
  std::vector<std::pair<RawUTF8, RawUTF8>> SubChoiceRows(int kind) const;
  // Writes the second list of a kind into the temporary list.
  void FillSubChoice(int kind);
  QString Translation(const char* key, bool second = false) const;
  void SetEditLabel(TUlvekEdit* edit, const QString& text);
  // Places the inputs in the group box, top to bottom.
  void PlaceInputs();
  // The per-workplace sheets of the SVHC report with items; false when
  // there was not more than one workplace with rows (the one table, if any,
  // is left in single).
  bool BuildWorkplaceSheets(TReportPreview& preview, const RawUTF8& keys, const QString& templatePath,
                            std::unique_ptr<TSQLUlvekTableDB>& single);
};

}  // namespace ulvek
