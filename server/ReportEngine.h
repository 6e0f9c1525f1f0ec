#pragma once
// What the central-server services and the toolkit need of the report engine:
// the export options record, the output kinds, the preview object and the
// engine's current report callback. The engine itself implements TPreview
// and connects its hooks; until it does, CreatePreview answers none and the
// callers report that reports are not available.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/files/PreviewOutput.h"
#include "platform/Seams.h"

namespace ulvek {

// A "#file#" cell that an export filled with the output file name: where it
// is (0-based sheet, 1-based row and column), its text before and after.
struct TFilePlaceholderCell {
  int Sheet = 0;
  int Row = 0;
  int Col = 0;
  QString Former;
  QString Filled;
  bool operator==(const TFilePlaceholderCell&) const = default;
};

// The export options of a report (copied whole).
struct TPreviewOptions {
  QString OutputFile;       // full path; with one file per sheet only its folder is used
  QString SheetFilePrefix;  // put before each sheet name in per-sheet file names
  QStringList Texts;        // the "#file#" cell text before the fill and its replacement
  QString PageWord;
  QString OfWord;
  QString CancelMessage;
  QString Title;
  QString Subtitle;
  int32_t ExportValue = 120;
  uint8_t ExportMode = 1;
  bool FilePerSheet = false;
  QString WatermarkFile;
  QString LogoFile;
  bool FreeOnTerminate = false;
  // every "#file#" cell filled for this export, to be put back afterwards
  std::vector<TFilePlaceholderCell> FilledCells;
};

// The report's workbook; only the engine knows what is inside.
class TWorkbook;

using TReportProgressCallback = std::function<void(int percent, const QString& text)>;

// One report of the engine.
class TPreview {
 public:
  virtual ~TPreview() = default;

  QObject* Owner = nullptr;
  QString Title;
  QString Subtitle;
  QString LogoFile;
  QString WatermarkFile;
  TPreviewOptions Options;
  // The workbook's "#file#" placeholders are replaced by the output file name.
  bool ReplaceFileMarks = false;

  // The workbook; derives the output file name from the title when none is set.
  virtual TWorkbook* GetWorkbook() = 0;
  // Writes the workbook with default options.
  virtual void ExportWorkbook(const QString& fileName, TPreviewOutput output) = 0;
  // Writes the workbook with the options (PDF with bookmarks and watermark,
  // HTML through the HTML exporter, the printer with the given copies);
  // an output above pfPrinter writes nothing.
  // PDF and printer outputs tell the progress callback of this export
  // their percent (0 first, then per page).
  virtual void ExportTo(const QString& fileName, TPreviewOutput output, const TPreviewOptions& options,
                        int printerCopies = 1, const TReportProgressCallback& progress = {}) = 0;
};

// The report engine's previews.
class IReportPreviews {
 public:
  static constexpr const char* kSeamName = "ReportPreviews";
  class TNull;
  virtual ~IReportPreviews() = default;
  // A preview of the report in the language; none without an engine.
  virtual std::unique_ptr<TPreview> CreatePreview(QObject* owner, const QString& reportName,
                                                  const RawUTF8& language) = 0;
};
class IReportPreviews::TNull final : public IReportPreviews {
 public:
  std::unique_ptr<TPreview> CreatePreview(QObject* owner, const QString& reportName,
                                          const RawUTF8& language) override;  // none
};

// The list report of the engine.
class IReportHtmlList {
 public:
  static constexpr const char* kSeamName = "ReportHtmlList";
  class TNull;
  virtual ~IReportHtmlList() = default;
  // Fills a list report from the JSON table description of a message.
  virtual void ReportHTMLList(TPreview& preview, const RawUTF8& source) = 0;
};
class IReportHtmlList::TNull final : public IReportHtmlList {
 public:
  void ReportHTMLList(TPreview& preview, const RawUTF8& source) override;
};

// The statement lists of the engine: the hazard and precautionary
// statements and the GHS entries of the statement table.
class IStatementReports {
 public:
  static constexpr const char* kSeamName = "StatementReports";
  class TNull;
  virtual ~IStatementReports() = default;
  // Fills the list of a mode ("H", "P", any other text the GHS entries)
  // through the template of the owner schema.
  virtual void CreateGHSHPPreview(TPreview& preview, const QString& mode, const QString& schema) = 0;
};
class IStatementReports::TNull final : public IStatementReports {
 public:
  void CreateGHSHPPreview(TPreview& preview, const QString& mode, const QString& schema) override;
};

// The "#file#" placeholders of a workbook.
class IFilePlaceholders {
 public:
  static constexpr const char* kSeamName = "FilePlaceholders";
  class TNull;
  virtual ~IFilePlaceholders() = default;
  // Replaces "#file#" in column B, rows 40 to 200, of every sheet by the output
  // file name (cut to 30 characters); the filled options (a copy of options
  // when called) keep the texts.
  virtual void ReplaceFilePlaceholder(TWorkbook* workbook, const TPreviewOptions& options, TPreviewOptions& filled) = 0;
  // Puts back every cell that the fill kept in the options.
  virtual void RestoreFilePlaceholder(TWorkbook* workbook, const TPreviewOptions& options) = 0;
};
class IFilePlaceholders::TNull final : public IFilePlaceholders {
 public:
  // leaves the options as they are
  void ReplaceFilePlaceholder(TWorkbook* workbook, const TPreviewOptions& options, TPreviewOptions& filled) override;
  void RestoreFilePlaceholder(TWorkbook* workbook, const TPreviewOptions& options) override;
};

// The engine's current report index (set by an export for its duration, not
// a seam; main thread). Progress goes with each export, never process-wide.
void SetCurrentReportIndex(int index);
int CurrentReportIndex();

}  // namespace ulvek
