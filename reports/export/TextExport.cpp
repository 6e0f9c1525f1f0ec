/*
 * Builds the text of the active sheet completely in memory before the output is opened, so a
 * missing sheet or an unusable path throws without a file having been started.
 */
#include "reports/export/TextExport.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "reports/export/ExportError.h"

namespace ulvek {

QByteArray TabSeparatedText(const TWorksheet& sheet, const TNumberFormatSettings& numbers) {
  // The text starts with the UTF-8 byte-order mark, which is all that a sheet whose last row is 0
  // yields.
  QByteArray out("\xEF\xBB\xBF");
  const int lastRow = sheet.LastRow();
  QString line;
  for (int row = 1; row <= lastRow; ++row) {
    line.clear();
    // The row runs to its last used cell, so a cell after empty ones is kept.
    if (const TRowInfo* info = sheet.FindRow(row)) {
      int col = 1;
      for (const TCell& cell : info->Cells) {
        // One tab is written per column step, so cells in columns 1 and 4 are parted by three tabs
        // and a first cell in column 3 follows two. This needs the cells in ascending column
        // order.
        for (; col < cell.Col; ++col) line += QLatin1Char('\t');
        line += DisplayText(sheet, row, cell.Col, numbers);
      }
    }
    out += line.toUtf8();
    if (row < lastRow) out += "\r\n";
  }
  return out;
}

void WriteTabSeparatedText(const TWorkbook& workbook, const QString& fileName, const TNumberFormatSettings& numbers) {
  if (fileName.isEmpty()) throw EExportFailed(QStringLiteral("No output file was given"));
  const TWorksheet* sheet = workbook.Active();
  if (!sheet) throw EExportFailed(QStringLiteral("%1: the workbook has no active sheet").arg(fileName));
  const QFileInfo info(fileName);
  if (!info.absoluteDir().exists()) throw EExportFailed(QStringLiteral("%1: the folder does not exist").arg(fileName));
  if (info.isDir()) throw EExportFailed(QStringLiteral("%1: a folder has this name").arg(fileName));
  const QByteArray bytes = TabSeparatedText(*sheet, numbers);
  // On a throw below, the destructor of QSaveFile drops the temporary file, because nothing was
  // committed.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EExportFailed(QStringLiteral("%1: the file could not be created (%2)").arg(fileName, file.errorString()));
  // QSaveFile's commit loses a failed flush of buffered bytes: flush first.
  if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
    throw EExportFailed(QStringLiteral("%1: the file could not be written (%2)").arg(fileName, file.errorString()));
}

}  // namespace ulvek
