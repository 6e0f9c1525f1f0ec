#pragma once
// A filled workbook on a printer: the pages the renderer cuts and draws, at
// the paper of each sheet. Printing begins, then sheets are printed (from a
// sheet on, page numbers running on across them, or one sheet alone), and
// printing ends; a printer in PDF mode writes a file, as the tests use it.
//
// One document belongs to one thread; Cancel may be called from any
// thread. The report fonts must have been registered (RegisterReportFonts).

#include <QPainter>
#include <QPrinter>
#include <atomic>
#include <functional>

#include "reports/render/RenderPage.h"

namespace ulvek {

class TPrintDocument {
 public:
  TPrintDocument(const TWorkbook& workbook, QPrinter& printer, const TRenderOptions& options = {});
  ~TPrintDocument();

  // After each page has gone to the printer (page 1-based, pages of the call).
  std::function<void(int page, int pages)> OnProgress;

  // Throws EExportFailed when the printer cannot be opened.
  void BeginPrint();
  // The visible sheets from `firstSheet` (0-based) on, pages numbered on
  // across them. False when cancelled.
  bool PrintSheets(int firstSheet);
  // One sheet (0-based) alone. False when cancelled.
  bool PrintSheet(int sheetIndex);
  // Ends the print job (also after a cancel or a failure).
  void EndPrint();

  void Cancel() { cancel_.store(true); }

 private:
  bool Print(TWorkbookPages& pages);
  const TWorkbook& wb_;
  QPrinter& printer_;
  TRenderOptions options_;
  QPainter painter_;
  bool anyPage_ = false;
  std::atomic<bool> cancel_{false};
};

}  // namespace ulvek
