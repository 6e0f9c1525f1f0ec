#pragma once
// The printer output of a report workbook in a background thread (see
// ExportThreads.h): all visible sheets from the first sheet on, or each
// sheet of first..last alone, with page progress.

#include <QPrinter>
#include <memory>

#include "reports/export/ExportThreads.h"

namespace ulvek {

class TPrintDocument;

class TPrintingThread : public TProgressThread {
 public:
  // Sheets are counted from 1; a last sheet of -1 prints every sheet from
  // the first on. Without a printer the default printer is used (the
  // printer is made here, on the calling thread).
  TPrintingThread(TWorkbook* workbook, int firstSheet, int lastSheet, const TPreviewOptions& options,
                  TProgressCallback progress, TFinalCallback final, std::unique_ptr<QPrinter> printer = nullptr);
  ~TPrintingThread() override;

 protected:
  void Execute() override;
  void TerminatedSet() override;
  bool LeavesFirstSheetActive() const override { return true; }

 private:
  void PrintProgress(int page, int pages);
  int firstSheet_, lastSheet_;
  std::unique_ptr<QPrinter> printer_;
  std::mutex lock_;  // guards document_
  TPrintDocument* document_ = nullptr;
};

}  // namespace ulvek
