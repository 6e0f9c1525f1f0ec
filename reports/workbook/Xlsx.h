#pragma once
// Reading and writing the XLSX format (Office Open XML spreadsheets, in the
// transitional and the strict namespaces).

#include <QByteArray>
#include <QString>
#include <memory>

#include "reports/workbook/Workbook.h"
#include "reports/workbook/ZipPackage.h"

namespace ulvek {

struct TXlsxReadOptions {
  TZipLimits Limits;
};

// A workbook read from XLSX bytes, or none and Error naming the part and the
// reason. A file that breaks a rule is refused whole: nothing half-built
// comes back.
struct TXlsxReadResult {
  std::unique_ptr<TWorkbook> Workbook;
  QString Error;
};

TXlsxReadResult ReadXlsx(const QByteArray& bytes, const TXlsxReadOptions& options = {});
TXlsxReadResult ReadXlsxFile(const QString& path, const TXlsxReadOptions& options = {});

// The workbook as XLSX bytes.
QByteArray WriteXlsx(const TWorkbook& workbook);
// Writes the workbook to a file; false with *error set when it cannot be written.
bool WriteXlsxFile(const TWorkbook& workbook, const QString& path, QString* error = nullptr);

// The order of the worksheet part's child elements that the format prescribes.
const std::vector<const char*>& WorksheetElementOrder();

}  // namespace ulvek
