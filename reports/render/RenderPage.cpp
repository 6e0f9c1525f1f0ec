/*
 * Paginates the chosen sheets once and then draws or measures pages by their position in the whole
 * run. Each constructor picks sheet indexes and hands them to Build, which fills the page lists.
 * Locate turns a run-wide page into a sheet and a page within it, and the page queries and
 * DrawPage all go through it. DrawPage paints the cells with one painter per sheet and then the
 * header and footer; RenderPage wraps that in an image.
 */
#include "reports/render/RenderPage.h"

#include <algorithm>
#include <cmath>

namespace ulvek {

TWorkbookPages::TWorkbookPages(const TWorkbook& wb, TPageScope scope, const TRenderOptions& options)
    : wb_(wb), options_(options) {
  std::vector<int> indexes;
  if (scope == TPageScope::AllVisibleSheets) {
    runOn_ = true;
    for (int i = 0; i < wb.SheetCount(); ++i)
      if (wb.Sheet(i)->State == TSheetState::Visible) indexes.push_back(i);
  } else if (wb.Sheet(wb.ActiveSheet)) {
    indexes.push_back(wb.ActiveSheet);
  }
  Build(indexes);
}

TWorkbookPages::TWorkbookPages(const TWorkbook& wb, int sheetIndex, const TRenderOptions& options)
    : wb_(wb), options_(options) {
  std::vector<int> indexes;
  if (wb.Sheet(sheetIndex)) indexes.push_back(sheetIndex);
  Build(indexes);
}

TWorkbookPages::TWorkbookPages(const TWorkbook& wb, const std::vector<int>& sheetIndexes, const TRenderOptions& options)
    : wb_(wb), options_(options) {
  runOn_ = true;
  std::vector<int> indexes;
  for (int i : sheetIndexes)
    if (wb.Sheet(i)) indexes.push_back(i);
  Build(indexes);
}

TWorkbookPages::~TWorkbookPages() = default;

void TWorkbookPages::Build(const std::vector<int>& indexes) {
  // Set once here, so every page drawn from this object shows the same date and time.
  if (!options_.Now.isValid()) options_.Now = QDateTime::currentDateTime();
  const TPaginator paginator(wb_, measurer_);
  for (int i : indexes) {
    sheets_.push_back(paginator.Paginate(i));
    // Sheets of 3, 0 and 2 pages get the first pages 0, 3 and 3, with a total of 5.
    firstPage_.push_back(total_);
    total_ += sheets_.back().PageCount();
  }
  painters_.resize(sheets_.size());
}

int TWorkbookPages::Locate(int page, int& inSheet) const {
  if (page < 0 || page >= total_) return -1;
  const auto it = std::upper_bound(firstPage_.begin(), firstPage_.end(), page);
  // The sheet before the first one that starts after the page. With first pages 0, 3, 3, page 3
  // gives index 2, past the empty sheet at 1.
  int s = int(it - firstPage_.begin()) - 1;
  // sheets without pages share their first page with the next sheet
  while (s + 1 < int(sheets_.size()) && firstPage_[size_t(s + 1)] == firstPage_[size_t(s)] &&
         sheets_[size_t(s)].PageCount() == 0)
    ++s;
  inSheet = page - firstPage_[size_t(s)];
  return s;
}

const TSheetPages& TWorkbookPages::SheetOf(int page) const {
  static const TSheetPages none;
  int in = 0;
  const int s = Locate(page, in);
  return s < 0 ? none : sheets_[size_t(s)];
}

int TWorkbookPages::PageInSheet(int page) const {
  int in = 0;
  return Locate(page, in) < 0 ? -1 : in;
}

int TWorkbookPages::PageNumber(int page) const {
  int in = 0;
  const int s = Locate(page, in);
  if (s < 0) return 0;
  // One run takes its start from the first sheet alone: a FirstPageNumber of 5 gives page 7 the
  // number 12, whatever the later sheets ask for.
  if (runOn_) return sheets_.front().FirstPageNumber + page;
  return sheets_[size_t(s)].FirstPageNumber + in;
}

int TWorkbookPages::NumberedPages(int page) const {
  int in = 0;
  const int s = Locate(page, in);
  if (s < 0) return 0;
  return runOn_ ? total_ : sheets_[size_t(s)].PageCount();
}

QSizeF TWorkbookPages::PageSize(int page) const {
  int in = 0;
  const int s = Locate(page, in);
  if (s >= 0) return sheets_[size_t(s)].Paper;
  if (!sheets_.empty()) return sheets_.front().Paper;
  return PaperSizeInches(9) * 96.0;
}

void TWorkbookPages::DrawPage(QPainter& p, int page) {
  int in = 0;
  const int s = Locate(page, in);
  if (s < 0) return;
  const TSheetPages& sp = sheets_[size_t(s)];
  auto& painter = painters_[size_t(s)];
  // Made on the first drawing, so asking for sizes and numbers needs no painter. sheets_ does not
  // change after Build, so sp stays valid.
  if (!painter) painter = std::make_unique<TCellPainter>(wb_, sp, options_.Numbers);

  const TPageBand rows = sp.RowBand(in), cols = sp.ColBand(in);
  const bool titleRows = sp.ShowsTitleRows(rows), titleCols = sp.ShowsTitleColumns(cols);
  const TPageBand tr{sp.TitleTop, sp.TitleBottom}, tc{sp.TitleLeft, sp.TitleRight};
  const double titleH = titleRows ? sp.Rows->Span(tr.First, tr.Last) : 0;
  const double titleW = titleCols ? sp.Columns->Span(tc.First, tc.Last) : 0;
  const double contentW = (titleW + sp.Columns->Span(cols.First, cols.Last)) * sp.Scale;
  const double contentH = (titleH + sp.Rows->Span(rows.First, rows.Last)) * sp.Scale;
  const QRectF printable = sp.Printable();
  double x = printable.left(), y = printable.top();
  // Content wider than the printable area would give a negative margin; it stays at the left edge
  // instead.
  if (sp.CenterHorizontally) x += std::max(0.0, (printable.width() - contentW) / 2);
  if (sp.CenterVertically) y += std::max(0.0, (printable.height() - contentH) / 2);

  p.save();
  p.setClipRect(QRectF(QPointF(0, 0), sp.Paper), Qt::IntersectClip);
  // Moved before scaling, so x and y count in page pixels while the areas below count in unscaled
  // sheet pixels.
  p.translate(x, y);
  p.scale(sp.Scale, sp.Scale);
  if (titleRows && titleCols) painter->PaintArea(p, tr, tc, QPointF(0, 0));
  if (titleRows) painter->PaintArea(p, tr, cols, QPointF(titleW, 0));
  if (titleCols) painter->PaintArea(p, rows, tc, QPointF(0, titleH));
  painter->PaintArea(p, rows, cols, QPointF(titleW, titleH));
  p.restore();

  // The painter is back in page pixels here, without the sheet's offset and scale.
  THeaderFooterFields fields;
  fields.PageNumber = PageNumber(page);
  fields.PageCount = NumberedPages(page);
  fields.SheetName = wb_.Sheet(sp.Sheet)->Name();
  fields.FileName = options_.FileName;
  fields.Now = options_.Now;
  fields.DateFormat = options_.DateFormat;
  fields.TimeFormat = options_.TimeFormat;
  headers_.Paint(p, wb_, sp, in, fields);
}

QImage RenderPage(TWorkbookPages& pages, int page, double zoom) {
  zoom = std::clamp(zoom, 0.05, 4.0);
  const QSizeF paper = pages.PageSize(page);
  // A side never rounds to 0, which would make a null image that cannot be painted on.
  QImage image(std::max(1, int(std::lround(paper.width() * zoom))),
               std::max(1, int(std::lround(paper.height() * zoom))), QImage::Format_ARGB32_Premultiplied);
  // 96 pixels per inch at zoom 1: fonts in points come out the layout's size
  const int dpm = int(std::lround(96 * zoom / 0.0254));
  image.setDotsPerMeterX(dpm);
  image.setDotsPerMeterY(dpm);
  // A new QImage starts with undefined pixels.
  image.fill(Qt::white);
  QPainter p(&image);
  p.scale(zoom, zoom);
  pages.DrawPage(p, page);
  // The painter must let go of the image before it is returned.
  p.end();
  return image;
}

QImage RenderPage(const TWorkbook& workbook, TPageScope scope, int page, double zoom, const TRenderOptions& options) {
  TWorkbookPages pages(workbook, scope, options);
  return RenderPage(pages, page, zoom);
}

}  // namespace ulvek
