#pragma once
// Cells of a report workbook for the start tests, in a unit of their own
// that keeps the workbook's headers out of the tests' widget code.

#include <QString>
#include <QStringList>

namespace ulvek {
class TWorkbook;
}

namespace ulvek::test {

void SetFirstSheetText(TWorkbook* workbook, int row, int col, const QString& text);
QString FirstSheetText(const TWorkbook* workbook, int row, int col);
// The text of a cell of the first sheet of an XLSX file; empty when unreadable.
QString XlsxFirstSheetText(const QString& file, int row, int col);
// The sheet names of an XLSX file; none when unreadable.
QStringList XlsxSheetNames(const QString& file);
// The text of a cell of a sheet (0-based) of an XLSX file.
QString XlsxSheetText(const QString& file, int sheet, int row, int col);

}  // namespace ulvek::test
