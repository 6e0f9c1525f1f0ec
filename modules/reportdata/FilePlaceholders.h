#pragma once
// The "#file#" placeholder of report workbooks: before an export the cells
// of column B, rows 40 to 200, whose text holds "#file#" get the output file
// name in its place (cut to 30 characters); after the export every one of
// them gets its former text back. The filled cells travel in the options, so
// that several sheets with several names are all put back.

#include <QString>

#include "server/ReportEngine.h"

namespace ulvek {

class TWorkbook;

// Where the placeholder may stand.
inline constexpr const char* kFilePlaceholder = "#file#";
inline constexpr int kFilePlaceholderColumn = 2;  // B
inline constexpr int kFilePlaceholderFirstRow = 40;
inline constexpr int kFilePlaceholderLastRow = 200;
inline constexpr int kFilePlaceholderNameLength = 30;

// The name that a sheet's "#file#" cells receive: the output file's name,
// or with one file per sheet the sheet's name with the output's extension.
QString PlaceholderFileName(const TPreviewOptions& options, const QString& sheetName);

// Fills the placeholders of every sheet (the active sheet stays active).
// filled := options with FilledCells listing every cell changed and Texts
// the former and new text of the last one.
void ReplaceFilePlaceholder(TWorkbook& workbook, const TPreviewOptions& options, TPreviewOptions& filled);
// Puts the former text back into every kept cell that still holds its
// filled text (the active sheet stays active).
void RestoreFilePlaceholder(TWorkbook& workbook, const TPreviewOptions& options);

// The routines above as the program's placeholder seam (ExportPreview and
// the preview window call it).
class TFilePlaceholders final : public IFilePlaceholders {
 public:
  void ReplaceFilePlaceholder(TWorkbook* workbook, const TPreviewOptions& options, TPreviewOptions& filled) override;
  void RestoreFilePlaceholder(TWorkbook* workbook, const TPreviewOptions& options) override;
};
// Connects TFilePlaceholders (the program's start-up).
void ConnectFilePlaceholders();

}  // namespace ulvek
