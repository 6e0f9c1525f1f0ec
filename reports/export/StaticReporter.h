#pragma once
// The watermark and page progress of one direct export: the picture drawn
// over every PDF page and the percent that the export's page progress
// turns into for its caller. One object per export, so that exports that
// run at once (the web server's) keep their own picture, percent and
// callback.

#include <QImage>
#include <QString>
#include <functional>

#include "server/ReportEngine.h"

class QPainter;

namespace ulvek {

struct TPdfPage;  // reports/export/PdfExport.h

class TStaticReporter {
 public:
  explicit TStaticReporter(TReportProgressCallback callback = {}) : callback_(std::move(callback)) {}

  // Frees the previous picture and loads the file; false when it is no picture.
  bool LoadWatermark(const QString& fileName);
  void FreeWatermark();
  bool HasWatermark() const { return !watermark_.isNull() && !drawFailed_; }
  // The page event: the picture over the whole page. A page it cannot be
  // drawn on ends the drawing for the rest of the export.
  void DrawWatermark(QPainter& painter, const TPdfPage& page);
  // The page event over this reporter (none without a picture); the
  // reporter must outlive the export.
  std::function<void(QPainter&, const TPdfPage&)> PageEvent();

  // A page written (1-based, of pages): 0 on the first call, then the
  // rounded percentage (100 when pages is 0); the callback hears it.
  int Progress(int page, int pages);
  int LastPercent() const { return lastPercent_; }
  // The page progress over this reporter, for the export routines.
  std::function<void(int page, int pages)> ProgressEvent();

 private:
  QImage watermark_;
  bool drawFailed_ = false;
  int lastPercent_ = -1;
  TReportProgressCallback callback_;
};

}  // namespace ulvek
