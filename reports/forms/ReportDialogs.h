#pragma once
// The report dialogs by the module code of the main window's menu actions
// (3 the list report; its flag opens it as the SVHC report). The menu
// creates the dialog of a code, shows it when it is ready and frees it.
//
//   RunReportDialog(kListReportCode, main, true);  // the SVHC report

#include <memory>

class QWidget;

namespace ulvek {

class TReportForm;

inline constexpr int kListReportCode = 3;

// The dialog of a module code; none for a code without a dialog here.
std::unique_ptr<TReportForm> CreateReportDialog(int code, QWidget* owner, bool flag);
// Creates the dialog, shows it modally when it is ready and frees it; false
// when the code has no dialog or the dialog was not ready.
bool RunReportDialog(int code, QWidget* owner, bool flag);

}  // namespace ulvek
