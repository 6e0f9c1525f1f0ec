#pragma once
// The printer output of the synchronous export (SyncExport.h): the
// workbook's visible sheets from the first on, printed at once in the
// calling thread.

#include <QPrinter>

#include "reports/export/SyncExport.h"

namespace ulvek {

// Prints on the printer given, or on the default printer; copies of 1 or
// more. Throws EExportFailed when the printer cannot be opened.
void PrintWorkbookNow(const TWorkbook& workbook, int copies, const TSyncExportProgress& progress,
                      QPrinter* printer = nullptr);

// Makes PrintWorkbookNow the printer output of ExportTo.
void RegisterWorkbookPrinter();

}  // namespace ulvek
