#pragma once
// A filled workbook as PDF: the pages the renderer cuts and draws, at the
// paper of each sheet, into one file — all visible sheets with the page
// numbers running on, or one sheet alone — and afterwards the outline (a
// root bookmark over one bookmark per sheet).
//
// The file is written beside the output under a temporary name and takes
// the output name only when it is complete: a failed or cancelled export
// leaves an earlier file as it was and no new one.
//
// One TPdfExport belongs to one thread; Cancel may be called from any
// thread. The report fonts must have been registered (RegisterReportFonts).

#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <atomic>
#include <functional>

#include "reports/render/RenderPage.h"

namespace ulvek {

// The page a page event draws on: the painter works in page pixels (96 per
// inch) with the origin at the paper's top-left corner.
struct TPdfPage {
  int Page = 0;   // 1-based, in the whole file
  int Pages = 0;  // pages in the file
  QSizeF Size;    // the paper in page pixels
};

enum class TPdfExportResult { Written, Cancelled };

class TPdfExport {
 public:
  explicit TPdfExport(const TWorkbook& workbook, const TRenderOptions& options = {});

  // An existing file under the output name is replaced; without this the
  // export fails on it.
  bool AllowOverwritingFiles = true;
  // The root bookmark's title; empty = a file without outline.
  QString BookmarkName = QStringLiteral("BookMark");
  // After each page has been written (page 1-based, pages in the file).
  std::function<void(int page, int pages)> OnProgress;
  // Drawn over each page once the cells are on it (the watermark).
  std::function<void(QPainter& painter, const TPdfPage& page)> OnPage;

  // Asks the running export to stop before its next page; later exports
  // through this object stop at once.
  void Cancel() { cancel_.store(true); }
  bool CancelRequested() const { return cancel_.load(); }

  // All visible sheets one after another, or the active sheet alone.
  // Throws EExportFailed with a message naming the file.
  TPdfExportResult Export(const QString& fileName, TPageScope scope);
  // One sheet (0-based index) alone, whether visible or not.
  TPdfExportResult ExportSheet(const QString& fileName, int sheetIndex);

 private:
  TPdfExportResult Write(const QString& fileName, TWorkbookPages& pages);
  const TWorkbook& wb_;
  TRenderOptions options_;
  std::atomic<bool> cancel_{false};
};

// The page event that draws a picture over the whole of every page. A
// picture that cannot be read gives no event (the output then has no
// watermark).
std::function<void(QPainter&, const TPdfPage&)> WatermarkPageEvent(const QString& pictureFile);

}  // namespace ulvek
