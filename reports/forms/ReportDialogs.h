#pragma once
// The report dialogs by the module code of the main window's menu actions
// (1 the comparison, 2 the amounts, 3 the list report, whose flag opens it
// as the SVHC report, 4 all register files, 5 the inspection, 0 major
// accidents, 6 water hazard, 7 environment, 8 the waste identification
// sheet). The menu
// creates the dialog of a code, shows it when it is ready and frees it.
//
//   RunReportDialog(kListReportCode, main, true);  // the SVHC report

#include <memory>

class QWidget;

namespace ulvek {

class TReportForm;

inline constexpr int kCompareReportCode = 1;
inline constexpr int kAmountReportCode = 2;
inline constexpr int kListReportCode = 3;
inline constexpr int kAllFilesReportCode = 4;
inline constexpr int kInspectReportCode = 5;
inline constexpr int kAccidentReportCode = 0;
inline constexpr int kLZVReportCode = 6;
inline constexpr int kEcoReportCode = 7;
inline constexpr int kILNOReportCode = 8;

// The dialog of a module code; none for a code without a dialog here.
std::unique_ptr<TReportForm> CreateReportDialog(int code, QWidget* owner, bool flag);
// Creates the dialog, shows it modally when it is ready and frees it; false
// when the code has no dialog or the dialog was not ready.
bool RunReportDialog(int code, QWidget* owner, bool flag);

}  // namespace ulvek
