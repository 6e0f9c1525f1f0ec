/*
 * Writes the output file's name over a placeholder text in a fixed column and range of rows on
 * each sheet, and later puts the former texts back. Replacing records each changed cell in the
 * options it hands out, and restoring needs exactly those options. TFilePlaceholders offers both
 * steps behind an interface and adds the handling of a null workbook.
 */
#include "modules/reportdata/FilePlaceholders.h"

#include <QFileInfo>

#include "reports/workbook/Workbook.h"

namespace ulvek {

namespace {

// The text of a cell that may hold the placeholder: plain or rich text
// without a formula.
bool CellText(const TWorksheet& sheet, int row, int col, QString& text) {
  const TCell* cell = sheet.Cell(row, col);
  // Formula cells are left out, since writing a text would replace the formula. On false, text
  // keeps its old value.
  if (!cell || cell->Formula) return false;
  if (cell->Value.Kind != TCellKind::Text && cell->Value.Kind != TCellKind::RichText) return false;
  text = cell->Value.Text;
  return true;
}

}  // namespace

// For report.xlsx and a sheet Eco this gives Eco.xlsx with one file per sheet, otherwise
// report.xlsx.
QString PlaceholderFileName(const TPreviewOptions& options, const QString& sheetName) {
  const QFileInfo output(options.OutputFile);
  if (!options.FilePerSheet) return output.fileName();
  const QString suffix = output.suffix();
  return suffix.isEmpty() ? sheetName : sheetName + '.' + suffix;
}

void ReplaceFilePlaceholder(TWorkbook& workbook, const TPreviewOptions& options, TPreviewOptions& filled) {
  // Working on a copy lets a caller pass the same object as options and filled. Cells recorded by
  // an earlier run are dropped.
  TPreviewOptions result = options;
  result.FilledCells.clear();
  const QString placeholder = QString::fromLatin1(kFilePlaceholder);
  for (int s = 0; s < workbook.SheetCount(); ++s) {
    TWorksheet* sheet = workbook.Sheet(s);
    if (!sheet) continue;
    const QString name = PlaceholderFileName(options, sheet->Name());
    for (int row = kFilePlaceholderFirstRow; row <= kFilePlaceholderLastRow; ++row) {
      QString text;
      if (!CellText(*sheet, row, kFilePlaceholderColumn, text) || !text.contains(placeholder)) continue;
      // Replaces in a copy, because text is still needed as the former content. The length limit
      // cuts the whole cell text, not only the name.
      const QString newText = QString(text).replace(placeholder, name).left(kFilePlaceholderNameLength);
      sheet->SetText(row, kFilePlaceholderColumn, newText);
      result.FilledCells.push_back({s, row, kFilePlaceholderColumn, text, newText});
    }
  }
  // the texts of the last cell, as the export threads have always read them
  if (!result.FilledCells.empty())
    result.Texts = QStringList{result.FilledCells.back().Former, result.FilledCells.back().Filled};
  filled = std::move(result);
}

void RestoreFilePlaceholder(TWorkbook& workbook, const TPreviewOptions& options) {
  for (const TFilePlaceholderCell& kept : options.FilledCells) {
    TWorksheet* sheet = workbook.Sheet(kept.Sheet);
    if (!sheet) continue;
    QString text;
    // a cell changed since (by a reload of the workbook) stays as it is
    if (!CellText(*sheet, kept.Row, kept.Col, text) || text != kept.Filled) continue;
    sheet->SetText(kept.Row, kept.Col, kept.Former);
  }
}

void TFilePlaceholders::ReplaceFilePlaceholder(TWorkbook* workbook, const TPreviewOptions& options,
                                               TPreviewOptions& filled) {
  if (!workbook) {
    filled = options;
    return;
  }
  // The qualification is needed: the member of the same name hides the free function.
  ulvek::ReplaceFilePlaceholder(*workbook, options, filled);
}

void TFilePlaceholders::RestoreFilePlaceholder(TWorkbook* workbook, const TPreviewOptions& options) {
  if (workbook) ulvek::RestoreFilePlaceholder(*workbook, options);
}

void ConnectFilePlaceholders() { TSeam<IFilePlaceholders>::Connect(std::make_shared<TFilePlaceholders>()); }

}  // namespace ulvek
