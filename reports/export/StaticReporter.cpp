/*
 * Keeps the watermark picture and the progress of one export and offers both as functions to hook
 * into it. The functions capture the reporter by plain pointer, so they work on its current
 * picture and percentage.
 */
#include "reports/export/StaticReporter.h"

#include <QImageReader>
#include <QPainter>

#include "platform/Rounding.h"
#include "reports/export/PdfExport.h"

namespace ulvek {

bool TStaticReporter::LoadWatermark(const QString& fileName) {
  // Also clears drawFailed_, so a new picture is drawn even after the old one failed.
  FreeWatermark();
  if (fileName.isEmpty()) return false;
  QImageReader reader(fileName);
  watermark_ = reader.read();
  return !watermark_.isNull();
}

void TStaticReporter::FreeWatermark() {
  watermark_ = QImage();
  drawFailed_ = false;
}

void TStaticReporter::DrawWatermark(QPainter& painter, const TPdfPage& page) {
  if (!HasWatermark()) return;
  const QSize size(RoundToInt(page.Size.width()), RoundToInt(page.Size.height()));
  if (!painter.isActive() || size.isEmpty()) {
    drawFailed_ = true;
    return;
  }
  painter.drawImage(QRect(QPoint(0, 0), size), watermark_);
}

std::function<void(QPainter&, const TPdfPage&)> TStaticReporter::PageEvent() {
  if (!HasWatermark()) return {};
  return [this](QPainter& painter, const TPdfPage& page) { DrawWatermark(painter, page); };
}

int TStaticReporter::Progress(int page, int pages) {
  int percent = 0;
  // -1 marks that nothing was reported yet: with 4 pages, the first call for page 1 gives 0 and
  // the next for page 2 gives 50.
  if (lastPercent_ >= 0) percent = pages == 0 ? 100 : RoundToInt(page * 100.0 / pages);
  lastPercent_ = percent;
  if (callback_) callback_(percent, QString());
  return percent;
}

std::function<void(int, int)> TStaticReporter::ProgressEvent() {
  return [this](int page, int pages) { Progress(page, pages); };
}

}  // namespace ulvek
