#pragma once
// The active sheet of a workbook as tab-separated text: UTF-8 with a
// byte-order mark, rows 1 to the last row separated by CR LF (none after the
// last), each row's cells from column 1 to its last used column as the text
// the cell shows, empty cells in between as empty fields. Cell texts are
// written as they stand.
//
// The file is written beside the output under a temporary name and renamed
// when complete; a failure throws EExportFailed naming the file and leaves
// nothing new under the output name.

#include <QByteArray>
#include <QString>

#include "reports/workbook/NumberFormat.h"

namespace ulvek {

QByteArray TabSeparatedText(const TWorksheet& sheet, const TNumberFormatSettings& numbers = {});
void WriteTabSeparatedText(const TWorkbook& workbook, const QString& fileName,
                           const TNumberFormatSettings& numbers = {});

}  // namespace ulvek
