/*
 * Draws the pages of a workbook into a PDF in memory, adds the outline and saves the result in one
 * go. Export and ExportSheet check the target and build the pages; both then hand over to Write,
 * which does the drawing and saving. OnPage and OnProgress are called from within Write, on the
 * exporting thread. A cancel is noticed before each page and once after the last, when nothing has
 * been written to disk yet.
 */
#include "reports/export/PdfExport.h"

#include "reports/export/StaticReporter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPageLayout>
#include <QPdfWriter>
#include <QSaveFile>
#include <memory>

#include "reports/export/ExportError.h"
#include "reports/export/PdfOutline.h"

namespace ulvek {

namespace {

constexpr double kPagePixelsPerInch = 96.0;

// The paper of a page as a layout without margins: the renderer draws the
// sheet's margins itself.
QPageLayout LayoutOf(QSizeF paperPixels) {
  // QPageSize describes the upright sheet and the orientation turns it, so a wide paper is
  // transposed first. For example, 1056 x 816 pixels become 816 x 1056, then 612 x 792 points at
  // 72/96, marked as landscape.
  const bool landscape = paperPixels.width() > paperPixels.height();
  if (landscape) paperPixels.transpose();
  const QSizeF points = paperPixels * (72.0 / kPagePixelsPerInch);
  return QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Where the file may go: its folder exists and it is no folder itself.
void CheckTarget(const QString& fileName, bool overwrite) {
  const QFileInfo info(fileName);
  if (fileName.isEmpty()) throw EExportFailed(QStringLiteral("No output file was given"));
  if (!info.absoluteDir().exists()) throw EExportFailed(QStringLiteral("%1: the folder does not exist").arg(fileName));
  if (info.isDir()) throw EExportFailed(QStringLiteral("%1: a folder has this name").arg(fileName));
  if (info.exists() && !overwrite) throw EExportFailed(QStringLiteral("%1: the file exists already").arg(fileName));
}

}  // namespace

TPdfExport::TPdfExport(const TWorkbook& workbook, const TRenderOptions& options) : wb_(workbook), options_(options) {}

TPdfExportResult TPdfExport::Export(const QString& fileName, TPageScope scope) {
  // Checked before the pages are built, so that a bad target fails without that work.
  CheckTarget(fileName, AllowOverwritingFiles);
  TRenderOptions options = options_;
  // A file name given in the options wins over the output's own. It is filled into a copy, so the
  // next export through this object starts again from the original options.
  if (options.FileName.isEmpty()) options.FileName = QFileInfo(fileName).fileName();
  TWorkbookPages pages(wb_, scope, options);
  return Write(fileName, pages);
}

TPdfExportResult TPdfExport::ExportSheet(const QString& fileName, int sheetIndex) {
  CheckTarget(fileName, AllowOverwritingFiles);
  if (!wb_.Sheet(sheetIndex)) throw EExportFailed(QStringLiteral("%1: the workbook has no such sheet").arg(fileName));
  TRenderOptions options = options_;
  if (options.FileName.isEmpty()) options.FileName = QFileInfo(fileName).fileName();
  TWorkbookPages pages(wb_, sheetIndex, options);
  return Write(fileName, pages);
}

TPdfExportResult TPdfExport::Write(const QString& fileName, TWorkbookPages& pages) {
  const int count = pages.PageCount();
  // The code below relies on at least one page: it asks for the size of page 0 before the loop.
  if (count == 0)
    throw EExportFailed(QStringLiteral("%1: the workbook has no visible sheet with anything to print").arg(fileName));

  // The pages go into memory first; the outline is added to those bytes and
  // the whole file is written at once under a temporary name.
  QByteArray bytes;
  {
    // The order of declaration matters: the painter goes first, then the writer, then the buffer.
    // The bytes are used only after this block, when the PDF has been finished.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Ulvek"));
    writer.setTitle(wb_.Title.isEmpty() ? QFileInfo(fileName).completeBaseName() : wb_.Title);
    writer.setPageLayout(LayoutOf(pages.PageSize(0)));
    QPainter painter;
    if (!painter.begin(&writer)) throw EExportFailed(QStringLiteral("%1: the PDF could not be started").arg(fileName));
    // Page pixels to device dots: at a resolution of 1200 the scale is 12.5, and 96 pixels cover
    // 1200 dots.
    const double scale = writer.resolution() / kPagePixelsPerInch;
    for (int page = 0; page < count; ++page) {
      if (cancel_.load()) {
        painter.end();
        return TPdfExportResult::Cancelled;
      }
      // begin() has opened the first page with the layout set above. For the others the layout
      // must be set before newPage(), since it applies to the page that is started next.
      if (page > 0) {
        writer.setPageLayout(LayoutOf(pages.PageSize(page)));
        writer.newPage();
      }
      painter.save();
      painter.resetTransform();
      painter.scale(scale, scale);
      pages.DrawPage(painter, page);
      painter.restore();
      if (OnPage) {
        // The event gets a fresh transform and its own saved state, so its changes to the painter
        // do not reach the next page.
        painter.save();
        painter.resetTransform();
        painter.scale(scale, scale);
        OnPage(painter, TPdfPage{page + 1, count, pages.PageSize(page)});
        painter.restore();
      }
      if (OnProgress) OnProgress(page + 1, count);
    }
    painter.end();
  }
  // Catches a cancel that came during the last page. After this point a cancel no longer stops the
  // file.
  if (cancel_.load()) return TPdfExportResult::Cancelled;

  if (!BookmarkName.isEmpty()) {
    std::vector<TPdfOutlineEntry> entries;
    // The 0-based first page of the current sheet in the whole file. Sheets of 2, 0 and 3 pages
    // give entries for pages 0 and 2; the empty one gets none.
    int first = 0;
    for (const TSheetPages& sheet : pages.Sheets()) {
      if (sheet.PageCount() > 0) entries.push_back({wb_.Sheet(sheet.Sheet)->Name(), first});
      first += sheet.PageCount();
    }
    bytes = AddPdfOutline(bytes, BookmarkName, entries, fileName);
  }

  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EExportFailed(QStringLiteral("%1: the file could not be created (%2)").arg(fileName, file.errorString()));
  // QSaveFile's commit loses a failed flush of buffered bytes: flush first.
  if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
    throw EExportFailed(QStringLiteral("%1: the file could not be written (%2)").arg(fileName, file.errorString()));
  return TPdfExportResult::Written;
}

std::function<void(QPainter&, const TPdfPage&)> WatermarkPageEvent(const QString& pictureFile) {
  // the picture belongs to the export that asked for it
  auto reporter = std::make_shared<TStaticReporter>();
  // Write tests OnPage before calling it, so an empty function simply means no watermark.
  if (!reporter->LoadWatermark(pictureFile)) return {};
  // The function shares ownership of the reporter, so the picture lives as long as any copy of the
  // function does.
  return [reporter](QPainter& painter, const TPdfPage& page) { reporter->DrawWatermark(painter, page); };
}

}  // namespace ulvek
