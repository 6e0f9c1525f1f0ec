/*
 * Sets and reads the text of single cells for tests, in a workbook already in memory or in an XLSX
 * file. The file helpers load the whole file on each call and keep nothing between calls. A
 * missing workbook or sheet gives an empty result, so a test can't tell it from an empty cell.
 */
#include "tests/shell/WorkbookCells.h"

#include "reports/workbook/Workbook.h"
#include "reports/workbook/Xlsx.h"

namespace ulvek::test {

void SetFirstSheetText(TWorkbook* workbook, int row, int col, const QString& text) {
  if (workbook && workbook->SheetCount() > 0) workbook->Sheet(0)->SetText(row, col, text);
}

QString FirstSheetText(const TWorkbook* workbook, int row, int col) {
  if (!workbook || workbook->SheetCount() == 0) return {};
  return workbook->Sheet(0)->Value(row, col).Text;
}

QString XlsxFirstSheetText(const QString& file, int row, int col) {
  const TXlsxReadResult read = ReadXlsxFile(file);
  return read.Workbook ? FirstSheetText(read.Workbook.get(), row, col) : QString();
}

QStringList XlsxSheetNames(const QString& file) {
  const TXlsxReadResult read = ReadXlsxFile(file);
  QStringList names;
  if (read.Workbook)
    for (int s = 0; s < read.Workbook->SheetCount(); ++s) names << read.Workbook->Sheet(s)->Name();
  return names;
}

QString XlsxSheetText(const QString& file, int sheet, int row, int col) {
  const TXlsxReadResult read = ReadXlsxFile(file);
  // Only the sheet index is checked: with two sheets, 0 and 1 pass, while -1 and 2 give an empty
  // text.
  if (!read.Workbook || sheet < 0 || sheet >= read.Workbook->SheetCount()) return {};
  return read.Workbook->Sheet(sheet)->Value(row, col).Text;
}

}  // namespace ulvek::test
