#pragma once
// TvtModuleListForm: the list window of the regulatory modules over the
// active register file's items. The list is for viewing (Close only, the
// editing items of the grid's menu hidden) under a view name of its own;
// the export button runs the module's own report; the item the caller
// names is checked and selected when the window first shows; a web button
// opens the address kept in an information row; some rows may be struck
// out (they cannot be checked, and the focused one's reason shows in the
// status bar); and the status bar's hint panel turns into a progress bar
// while a central-server thread or a download reports to the window.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "controls/ExporterSeam.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek {

class TReportPreview;

class TMenuItem;
class TUlvekSVGButton;

struct TModuleListSetup {
  RawUTF8 ViewName;          // the stored view of the list
  int64_t PreselectId = -1;  // the item to check at the first activation
  int HelpContext = 0;
  QString ReportName;
  uint32_t Outputs = kListOutputs;
};

// What an item of the grid's menu does in these lists, by its position.
enum class TModulePopupAction { None, Copy, Ok, Search, Check };
TModulePopupAction ModulePopupActionAt(int index);

class TvtModuleListForm : public TvtForm {
  Q_OBJECT
 public:
  // rows: the rows to show (none: the list reads them); data: the item table.
  TvtModuleListForm(QWidget* owner, std::shared_ptr<TSQLUlvekTableDB> rows, TBasicData* data,
                    const TModuleListSetup& setup);
  ~TvtModuleListForm() override;

  TUlvekSVGButton* btn_web = nullptr;
  // the outputs of the export button: straight to a file
  TUlvekSVGButton* btn_output = nullptr;

  IExporter* Exporter() const { return FExporter.get(); }
  int64_t PreselectId() const { return setup_.PreselectId; }
  RawUTF8 ViewName() const { return setup_.ViewName; }

  // The web button opens the field of the information row keyed infoKey;
  // without an address the button stays hidden.
  void SetWebLink(const RawUTF8& infoKey, const RawUTF8& field, const QString& caption);
  QString WebAddress() const { return webAddress_; }
  // Rows that cannot be checked, each with the reason shown while it is focused.
  void SetStruckRows(std::map<int64_t, QString> reasons);
  // Strikes every row of the grid that refused names, all with one reason.
  void StrikeRowsWhere(const std::function<bool(int64_t id)>& refused, const QString& reason);
  bool IsStruck(int64_t id) const { return struck_.count(id) > 0; }
  // The text of a status-bar panel (for the module's own status texts).
  void ShowStatusText(int panel, const QString& text) { SetStatusPanel(panel, text); }
  QString StatusText(int panel) const;

  int64_t HandleMessage(const TWindowMessage& message) override;

 protected:
  // The module's report: the export button's action.
  virtual void RunModuleReport() = 0;
  // Once, when the window first shows (after the item was checked).
  virtual void FirstActivation() {}
  void showEvent(QShowEvent* e) override;
  // Only the named columns stay visible, with their widths when no view was stored.
  void KeepColumns(const TTexts& keys, const std::vector<int>& widths);
  // The ids of the checked, visible rows that are not struck, in the grid's order.
  std::vector<int64_t> CheckedRowIds() const;
  // The checked rows for a report (CheckedRowIds); none: the export button's
  // preview is freed and Err_no_report_data shown.
  std::vector<int64_t> CheckedRowIdsForReport(IExporter* exporter);
  // The product names of those rows in their order; none found: the preview is
  // freed and nothing is answered.
  std::unique_ptr<TSQLUlvekTableDB> ReportRowNames(IExporter* exporter, const std::vector<int64_t>& ids);
  // The language chosen on the export button, else the program's.
  RawUTF8 ReportLanguageOrProgram() const;
  // Builds the report with build (given the top panel's caption) and hands it to
  // the export button; a failure frees it: the program's own errors are logged
  // and shown, others logged with what.
  void HandPreviewToExporter(const std::function<std::unique_ptr<TReportPreview>(const QString& caption)>& build,
                             const char* what);

 private:
  void ModulePopupClick(TMenuItem* item);
  void ShowFocusedReason();
  TModuleListSetup setup_;
  bool activated_ = false;
  QString webAddress_;
  std::map<int64_t, QString> struck_;
};

}  // namespace ulvek
