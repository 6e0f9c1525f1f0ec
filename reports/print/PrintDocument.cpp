/*
 * Sends the pages cut by TWorkbookPages to a QPrinter through one painter that stays open across
 * calls, so that several sheets can join one job. BeginPrint comes first; the painter opens only
 * when Print reaches its first page, because the paper must be set before the job starts. EndPrint
 * closes the job, and the destructor calls it too. The cancel flag is read before each page and
 * again in EndPrint, and nothing here clears it.
 */
#include "reports/print/PrintDocument.h"

#include <QPageLayout>

#include "reports/export/ExportError.h"

namespace ulvek {

namespace {

constexpr double kPagePixelsPerInch = 96.0;

// The paper of a page without margins: the renderer draws the sheet's
// margins itself.
QPageLayout LayoutOf(QSizeF paperPixels) {
  const bool landscape = paperPixels.width() > paperPixels.height();
  // QPageSize takes the upright paper and the orientation turns it: 1056 x 816 pixels become 816 x
  // 1056, then 612 x 792 points in landscape.
  if (landscape) paperPixels.transpose();
  const QSizeF points = paperPixels * (72.0 / kPagePixelsPerInch);
  return QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

}  // namespace

TPrintDocument::TPrintDocument(const TWorkbook& workbook, QPrinter& printer, const TRenderOptions& options)
    : wb_(workbook), printer_(printer), options_(options) {}

TPrintDocument::~TPrintDocument() { EndPrint(); }

void TPrintDocument::BeginPrint() {
  printer_.setFullPage(true);
  anyPage_ = false;
}

bool TPrintDocument::PrintSheets(int firstSheet) {
  std::vector<int> sheets;
  for (int i = std::max(firstSheet, 0); i < wb_.SheetCount(); ++i)
    if (wb_.Sheet(i)->State == TSheetState::Visible) sheets.push_back(i);
  TWorkbookPages pages(wb_, sheets, options_);
  return Print(pages);
}

bool TPrintDocument::PrintSheet(int sheetIndex) {
  TWorkbookPages pages(wb_, sheetIndex, options_);
  return Print(pages);
}

bool TPrintDocument::Print(TWorkbookPages& pages) {
  const int count = pages.PageCount();
  for (int page = 0; page < count; ++page) {
    if (cancel_.load()) return false;
    const QPageLayout layout = LayoutOf(pages.PageSize(page));
    if (!painter_.isActive()) {
      printer_.setPageLayout(layout);
      if (!painter_.begin(&printer_))
        throw EExportFailed(
            QStringLiteral("%1: the printer could not be opened")
                .arg(printer_.outputFileName().isEmpty() ? printer_.printerName() : printer_.outputFileName()));
    } else {
      // Set before newPage, so that the new page already has this sheet's paper.
      printer_.setPageLayout(layout);
      printer_.newPage();
    }
    anyPage_ = true;
    // Pages are drawn in units of 1/96 inch; at 1200 dpi the scale is 12.5.
    const double scale = printer_.resolution() / kPagePixelsPerInch;
    painter_.save();
    painter_.resetTransform();
    painter_.scale(scale, scale);
    pages.DrawPage(painter_, page);
    painter_.restore();
    if (OnProgress) OnProgress(page + 1, count);
  }
  return !cancel_.load();
}

void TPrintDocument::EndPrint() {
  // Without an open painter there is no job to end, so a second call does nothing.
  if (!painter_.isActive()) return;
  // A cancelled job is taken back from the printer.
  if (cancel_.load()) printer_.abort();
  painter_.end();
}

}  // namespace ulvek
