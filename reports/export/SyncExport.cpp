/*
 * Exports a workbook in the calling thread to the chosen output. ExportTo picks the writer by
 * output type, and failures reach the caller as exceptions. Printing goes through a function that
 * the program registers with SetWorkbookPrinter; it is shared by the whole process and guarded by
 * printerLock.
 */
#include "reports/export/SyncExport.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "reports/export/ExportError.h"
#include "reports/export/HtmlExporter.h"
#include "reports/export/PdfExport.h"
#include "reports/export/TextExport.h"
#include "reports/workbook/Xlsx.h"

namespace ulvek {

namespace {

std::mutex printerLock;
// Callers must hold printerLock, as the reference leads straight to the shared function.
TWorkbookPrinter& Printer() {
  static TWorkbookPrinter printer;
  return printer;
}

void CheckSyncTarget(const QString& fileName) {
  if (fileName.isEmpty()) throw EExportFailed(QStringLiteral("No output file was given"));
  const QFileInfo info(fileName);
  if (info.isDir()) throw EExportFailed(QStringLiteral("%1: a folder has this name").arg(fileName));
  if (!info.absoluteDir().exists()) throw EExportFailed(QStringLiteral("%1: the folder does not exist").arg(fileName));
}

}  // namespace

void SetWorkbookPrinter(TWorkbookPrinter printer) {
  std::lock_guard lock(printerLock);
  Printer() = std::move(printer);
}

bool HasWorkbookPrinter() {
  std::lock_guard lock(printerLock);
  return bool(Printer());
}

void ExportTo(TWorkbook& workbook, const QString& fileName, TPreviewOutput output, const TPreviewOptions& options,
              int printerCopies, const TSyncExportProgress& progress) {
  switch (output) {
    case TPreviewOutput::pfExcel: {
      CheckSyncTarget(fileName);
      QString error;
      if (!WriteXlsxFile(workbook, fileName, &error))
        throw EExportFailed(QStringLiteral("%1: the file could not be written (%2)").arg(fileName, error));
      return;
    }
    case TPreviewOutput::pfPdf: {
      CheckSyncTarget(fileName);
      TPdfExport pdf(workbook);
      pdf.AllowOverwritingFiles = true;
      pdf.BookmarkName = QStringLiteral("BookMark");
      if (progress) pdf.OnProgress = progress;
      // A picture that cannot be read gives an empty function, and the PDF is then written without
      // a watermark.
      if (!options.WatermarkFile.isEmpty()) pdf.OnPage = WatermarkPageEvent(options.WatermarkFile);
      pdf.Export(fileName, TPageScope::AllVisibleSheets);
      return;
    }
    case TPreviewOutput::pfHTML: {
      // Works on a copy of the options: a given fileName replaces OutputFile, an empty one leaves
      // it in force. The exporter checks the target itself, so CheckSyncTarget is not called here.
      TPreviewOptions own = options;
      if (!fileName.isEmpty()) own.OutputFile = fileName;
      THTMLExporter html(workbook, own);
      html.Export();
      return;
    }
    case TPreviewOutput::pfXML:
    case TPreviewOutput::pfJson:
    case TPreviewOutput::pfTxt:
      // Written under a temporary name: a failure leaves no partial file
      // and reaches the caller (a web route must not answer it as success).
      CheckSyncTarget(fileName);
      WriteTabSeparatedText(workbook, fileName);
      return;
    case TPreviewOutput::pfPrinter: {
      TWorkbookPrinter printer;
      {
        // Copied under the lock and called after its release, so a long print job does not block
        // the other functions here, and the printer may call them itself without a deadlock.
        std::lock_guard lock(printerLock);
        printer = Printer();
      }
      if (!printer) throw EExportFailed(QStringLiteral("No printer output is available"));
      // At least one copy is printed: 0 or a negative number counts as 1.
      printer(workbook, std::max(1, printerCopies), progress);
      return;
    }
  }
  // Outputs above the printer write nothing.
}

void ExportWorkbook(TWorkbook& workbook, const QString& fileName, TPreviewOutput output) {
  // Default options, so the file name given here is what decides the target.
  ExportTo(workbook, fileName, output, TPreviewOptions{});
}

}  // namespace ulvek
