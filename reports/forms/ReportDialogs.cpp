/*
 * Turns a module code into one concrete report dialog and can run it once. The dialog is built
 * before its Ready flag is read, so a constructor must have settled that flag, and the unique_ptr
 * frees the dialog on each way out.
 */
#include "reports/forms/ReportDialogs.h"

#include "reports/forms/ReportAllFilesForm.h"
#include "reports/forms/ReportAmountForm.h"
#include "reports/forms/ReportCompareForm.h"
#include "reports/forms/ReportILNOForm.h"
#include "reports/forms/ReportInspectForm.h"
#include "reports/forms/ReportListForm.h"
#include "reports/forms/ReportRegulatoryForms.h"

namespace ulvek {

// The caller owns the result. Only the list report receives flag.
std::unique_ptr<TReportForm> CreateReportDialog(int code, QWidget* owner, bool flag) {
  switch (code) {
    case kCompareReportCode: return std::make_unique<TReportCompareForm>(owner);
    case kAmountReportCode: return std::make_unique<TReportAmountForm>(owner);
    case kListReportCode: return std::make_unique<TReportListForm>(owner, flag);
    case kAllFilesReportCode: return std::make_unique<TReportAllFilesForm>(owner);
    case kInspectReportCode: return std::make_unique<TReportInspectForm>(owner);
    case kAccidentReportCode: return std::make_unique<TReportAccidentForm>(owner);
    case kLZVReportCode: return std::make_unique<TReportLZVForm>(owner);
    case kEcoReportCode: return std::make_unique<TReportEcoForm>(owner);
    case kILNOReportCode: return std::make_unique<TReportILNOForm>(owner);
    default: return nullptr;
  }
}

bool RunReportDialog(int code, QWidget* owner, bool flag) {
  std::unique_ptr<TReportForm> dialog = CreateReportDialog(code, owner, flag);
  if (!dialog || !dialog->Ready) return false;
  // The result of Execute is dropped, so true means that the dialog ran, not that the user
  // finished a report.
  dialog->Execute();
  return true;
}

}  // namespace ulvek
