/*
 * Prints a workbook's visible sheets in the calling thread and registers that function as the
 * workbook printer.
 */
#include "reports/print/WorkbookPrinter.h"

#include <memory>

#include "reports/print/PrintDocument.h"

namespace ulvek {

void PrintWorkbookNow(const TWorkbook& workbook, int copies, const TSyncExportProgress& progress, QPrinter* printer) {
  // Declared before the document, so a printer made here outlives the painter the document holds
  // on it.
  std::unique_ptr<QPrinter> own;
  if (!printer) {
    own = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer = own.get();
  }
  printer->setCopyCount(std::max(1, copies));
  TPrintDocument document(workbook, *printer);
  if (progress) document.OnProgress = progress;
  document.BeginPrint();
  try {
    document.PrintSheets(0);
  } catch (...) {
    document.EndPrint();
    throw;
  }
  document.EndPrint();
}

void RegisterWorkbookPrinter() {
  SetWorkbookPrinter([](const TWorkbook& workbook, int copies, const TSyncExportProgress& progress) {
    PrintWorkbookNow(workbook, copies, progress);
  });
}

}  // namespace ulvek
