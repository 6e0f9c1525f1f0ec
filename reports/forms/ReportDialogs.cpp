#include "reports/forms/ReportDialogs.h"

#include "reports/forms/ReportListForm.h"

namespace ulvek {

std::unique_ptr<TReportForm> CreateReportDialog(int code, QWidget* owner, bool flag) {
  switch (code) {
    case kListReportCode: return std::make_unique<TReportListForm>(owner, flag);
    default: return nullptr;
  }
}

bool RunReportDialog(int code, QWidget* owner, bool flag) {
  std::unique_ptr<TReportForm> dialog = CreateReportDialog(code, owner, flag);
  if (!dialog || !dialog->Ready) return false;
  dialog->Execute();
  return true;
}

}  // namespace ulvek
