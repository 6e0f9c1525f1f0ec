#pragma once
// TReportFilterForm: the report dialog of a filtered register-file grid.
// It narrows the report to workplaces (locked to those of a grid filter on
// the workplaces), picks a sort column and order, a kind of totals and a
// rounding, and fills the window's preview from the grid's visible rows:
// one sheet "Report", or one sheet per workplace. The grid's own sort is
// back afterwards.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string_view>
#include <vector>

#include "reports/forms/ReportForm.h"

namespace ulvek {

class TBasicData;
class TFileGrid;
class TGridView;
class TReportPreview;
class TTableData;
class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekSVGButton;
class TVgWrap;

// The widths of a report's columns as whole per cent of each block of
// columns (ColumnLayout's count per block), every block summing to 100;
// minimum: the least width of each column (its caption's).
std::vector<int> ReportFilterLayout(const std::vector<int>& storedWidths, const std::vector<int>& minimum,
                                    const QStringList& captions, int& perBlock);

// Whether a stored "aou" ([[workplace, ...], ...]) lists one of the
// workplaces; anything that is not such an array lists none.
bool AouListsWorkplace(std::string_view aou, const std::vector<int64_t>& workplaces);
// The ids of a grid's visible rows whose items list one of the workplaces.
std::vector<int64_t> VisibleWorkplaceItems(TBasicData* items, TVgWrap* binding, const std::vector<int64_t>& workplaces);

class TReportFilterForm : public TReportForm {
  Q_OBJECT
 public:
  TReportFilterForm(TFileGrid* grid, const QString& reportName, const RawUTF8& language, TReportPreview* preview);
  ~TReportFilterForm() override;

  TUlvekSVGButton* btn_ok = nullptr;
  TUlvekGroupBox* gb_output = nullptr;
  TUlvekEdit* edt_aou = nullptr;
  TUlvekComboList* cmb_total = nullptr;
  TUlvekEdit* edt_round = nullptr;
  TUlvekComboList* edt_sort = nullptr;
  TUlvekComboList* cmb_asc = nullptr;
  TUlvekCheckBox* chck_aousolo = nullptr;
  TUlvekCheckBox* chck_sumsolo = nullptr;

  TTableData* DataSet = nullptr;
  TFileGrid* Grid = nullptr;
  TGridView* Tree = nullptr;
  TReportPreview* ReportPreview = nullptr;
  // The preview's progress window before the dialog took it over.
  TMessageTargetPtr SavedNotify;
  // The chosen workplaces (their ids).
  std::vector<int64_t> WorkplaceIDs;
  // The sheets the last build made (for the caller and tests).
  QStringList BuiltSheets;

  void CheckInput(QObject* sender) override;
  void BuildReport() override {}
  void InitControls();
  // The workplace edit picks from the file's workplace list, several at a time.
  void SetupPickerEdit(TUlvekEdit* edit);
  // The sort choices: one per column of the view, by caption.
  void FillSortList();
  // Gives the preview its progress window back.
  void DoDestroy();
  void TakeWorkplaceFilter();
  void EditChanged(QObject* sender);
  void ShowEditHint(QObject* sender);
  // The ids of the visible rows that list one of the workplaces.
  std::vector<int64_t> CollectWorkplaceItems(const std::vector<int64_t>& workplaces) const;
  QString WorkplaceName(int64_t id) const;
  void SetFormStyle() override;

 private:
  bool BuildInto(TReportPreview& preview, const std::vector<int64_t>* rows, const RawUTF8& options,
                 const QString& sheetName);
  void PrepareLayout(TReportPreview& preview, const QStringList& captions);
  std::vector<RawUTF8> sortKeys_;  // the view column of each sort choice
};

// Connects the dialog to the register-file windows.
void ConnectFileGridReports();

}  // namespace ulvek
