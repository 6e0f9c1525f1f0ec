/*
 * Prints a snapshot of the workbook in Execute and lets another thread stop it. While the job
 * runs, document_ points at the TPrintDocument on Execute's stack; lock_ guards that pointer, so
 * TerminatedSet either reaches a live document or finds null. Page progress goes from the document
 * through PrintProgress to the base class.
 */
#include "reports/print/PrintingThread.h"

#include "reports/print/PrintDocument.h"
#include "reports/workbook/Workbook.h"

namespace ulvek {

TPrintingThread::TPrintingThread(TWorkbook* workbook, int firstSheet, int lastSheet, const TPreviewOptions& options,
                                 TProgressCallback progress, TFinalCallback final, std::unique_ptr<QPrinter> printer)
    : TProgressThread(workbook, options, std::move(progress), std::move(final)),
      firstSheet_(firstSheet),
      lastSheet_(lastSheet),
      printer_(printer ? std::move(printer) : std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

// Waiting here, before the members are destroyed, keeps printer_ and lock_ alive for a running
// Execute.
TPrintingThread::~TPrintingThread() { WaitForEnd(); }

void TPrintingThread::TerminatedSet() {
  std::lock_guard<std::mutex> guard(lock_);
  if (document_) document_->Cancel();
}

void TPrintingThread::PrintProgress(int page, int pages) {
  ShowProgress(PagePercent(page, pages), PageText(page, pages));
}

void TPrintingThread::Execute() {
  TWorkbook& wb = Snapshot();
  TPrintDocument document(wb, *printer_);
  document.OnProgress = [this](int page, int pages) { PrintProgress(page, pages); };
  {
    std::lock_guard<std::mutex> guard(lock_);
    document_ = &document;
    // Catches a cancel that came before document_ was set and so found no document to stop.
    if (Cancelled()) document.Cancel();
  }
  // Declared after the document, so it is destroyed first and clears the pointer while the
  // document still exists.
  struct TRelease {
    TPrintingThread* Thread;
    ~TRelease() {
      std::lock_guard<std::mutex> guard(Thread->lock_);
      Thread->document_ = nullptr;
    }
  } release{this};

  document.BeginPrint();
  try {
    if (lastSheet_ == -1) {
      document.PrintSheets(firstSheet_ - 1);
    } else {
      for (int i = 1; i <= wb.SheetCount(); ++i) {
        if (i < firstSheet_ || i > lastSheet_) continue;
        wb.ActiveSheet = i - 1;
        if (!document.PrintSheet(i - 1)) break;
      }
    }
  } catch (...) {
    wb.ActiveSheet = 0;
    document.EndPrint();
    throw;
  }
  wb.ActiveSheet = 0;
  document.EndPrint();
}

}  // namespace ulvek
