#pragma once
// A report workbook as one HTML page, or one page per sheet, for reading in
// a browser and printing from it: the cells through THtmlConversion, and
// the program's own parts around them — a fixed style sheet and head, a
// drop-down menu of the sheets with anchors, separators between the sheets,
// the watermark as the page background — then a clean-up that renames the
// conversion's style classes ("flx" to "c") and takes out the white space
// between tags.
//
// Files are written beside their output name under a temporary name and
// renamed when complete. One exporter belongs to one thread; Cancel and
// CurrentSheet may be used from any thread.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>

#include "server/ReportEngine.h"

namespace ulvek {

class TWorkbook;
class THtmlConversion;

// The fixed texts of every page.
extern const char* const kHtmlHeadMeta;
extern const char* const kHtmlStyle;
extern const char* const kHtmlSheetSeparator;

class THTMLExporter {
 public:
  THTMLExporter(TWorkbook& workbook, const TPreviewOptions& options);
  ~THTMLExporter();

  // Writes the output file or files. Throws EExportFailed naming the file
  // (EExportCancelled after Cancel). The top margin of sheet 1 that a logo
  // raises for the export is put back in all cases.
  void Export();
  void Cancel();
  // The sheet being converted (1-based; 0 before the first).
  int CurrentSheet() const { return current_.load(); }

  // The drop-down menu of the sheets (visible ones, names escaped).
  static QString SheetMenu(const TWorkbook& workbook);
  // The finishing of a page: the watermark as the body's background (a
  // picture that cannot be read gives none), then the clean-up.
  static QByteArray FinishPage(QByteArray page, const QString& watermarkFile);
  // The clean-up alone: twelve literal replacements, then four regular
  // expressions (PCRE2, multi-line).
  static QByteArray CleanUp(QByteArray page);

 private:
  void WritePage(const QString& fileName, const QByteArray& page);
  TWorkbook& wb_;
  TPreviewOptions options_;
  std::atomic<int> current_{0};
  std::atomic<bool> cancel_{false};
  std::mutex lock_;                        // guards conversion_
  THtmlConversion* conversion_ = nullptr;  // the one running
};

}  // namespace ulvek
