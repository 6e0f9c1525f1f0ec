#pragma once
// A workbook's printed pages: the active sheet's or those of all visible
// sheets one after another (page numbers then run on across the sheets).
// DrawPage draws a page on any paint device (preview images, thumbnails,
// PDF, printer); RenderPage makes a QImage of it at a zoom.
//
// A TWorkbookPages belongs to one thread; several threads may draw the same
// (unchanged) workbook each through its own TWorkbookPages. The report fonts
// must have been registered before (RegisterReportFonts).

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "reports/render/CellPainter.h"
#include "reports/render/HeaderFooterPainter.h"
#include "reports/render/Paginator.h"
#include "reports/render/QtTextMeasurer.h"
#include "reports/workbook/NumberFormat.h"

namespace ulvek {

enum class TPageScope { ActiveSheet, AllVisibleSheets };

struct TRenderOptions {
  TNumberFormatSettings Numbers;
  QString FileName;  // &F
  QDateTime Now;     // &D and &T; the current time when not set
  QString DateFormat = QStringLiteral("dd.MM.yyyy");
  QString TimeFormat = QStringLiteral("HH:mm");
};

class TWorkbookPages {
 public:
  TWorkbookPages(const TWorkbook& workbook, TPageScope scope, const TRenderOptions& options = {});
  // The pages of one sheet (0-based index).
  TWorkbookPages(const TWorkbook& workbook, int sheetIndex, const TRenderOptions& options = {});
  // The pages of the given sheets (0-based, visible or not) one after
  // another, page numbers running on; an index out of range is left out.
  TWorkbookPages(const TWorkbook& workbook, const std::vector<int>& sheetIndexes, const TRenderOptions& options = {});
  ~TWorkbookPages();

  int PageCount() const { return total_; }
  // The sheet pages a page belongs to and its index among them.
  const TSheetPages& SheetOf(int page) const;
  int PageInSheet(int page) const;
  // The number &P shows on a page and the count &N shows.
  int PageNumber(int page) const;
  int NumberedPages(int page) const;
  // The paper of a page in page pixels (96 per inch); the first sheet's
  // paper for a workbook without pages.
  QSizeF PageSize(int page) const;
  const std::vector<TSheetPages>& Sheets() const { return sheets_; }

  // Draws a page in page pixels: the painter's transform maps them onto the
  // device. A page out of range draws nothing.
  void DrawPage(QPainter& painter, int page);

 private:
  void Build(const std::vector<int>& sheetIndexes);
  int Locate(int page, int& inSheet) const;
  const TWorkbook& wb_;
  TRenderOptions options_;
  TQtTextMeasurer measurer_;
  bool runOn_ = false;
  std::vector<TSheetPages> sheets_;
  std::vector<int> firstPage_;  // the first page of each sheet in the whole run
  std::vector<std::unique_ptr<TCellPainter>> painters_;
  THeaderFooterPainter headers_;
  int total_ = 0;
};

// A page as an image at a zoom (1 = 96 pixels per inch; 0.05 to 4), white
// paper. Printers and PDF draw through DrawPage at their own resolution.
QImage RenderPage(TWorkbookPages& pages, int page, double zoom);
QImage RenderPage(const TWorkbook& workbook, TPageScope scope, int page, double zoom,
                  const TRenderOptions& options = {});

}  // namespace ulvek
