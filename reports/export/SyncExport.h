#pragma once
// A finished report workbook written to one file, or printed, at once in the
// calling thread: no export thread, no preview window. The web server's
// document routes call it from many request threads at once, each on a
// workbook of its own; nothing process-wide is set on the way (progress and
// watermark belong to the call).

#include <QString>
#include <functional>

#include "server/ReportEngine.h"

namespace ulvek {

class TWorkbook;

// Page progress of a PDF or print output (page 1-based, pages in all).
using TSyncExportProgress = std::function<void(int page, int pages)>;

// Output by output:
//   pfExcel    the workbook as XLSX;
//   pfPdf      every visible sheet into one PDF, page numbers running on, the
//              sheets' bookmarks under "BookMark", options.WatermarkFile (when
//              set and readable) drawn over every whole page;
//   pfHTML     THTMLExporter over the workbook with the options (OutputFile
//              becomes fileName);
//   pfXML, pfJson, pfTxt   the active sheet as tab-separated UTF-8 text;
//   pfPrinter  every sheet on the default printer, printerCopies times;
//   anything above pfPrinter writes nothing.
// Files are written under a temporary name and take fileName when complete;
// a failure leaves nothing new under fileName and throws EExportFailed.
void ExportTo(TWorkbook& workbook, const QString& fileName, TPreviewOutput output, const TPreviewOptions& options,
              int printerCopies = 1, const TSyncExportProgress& progress = {});

// ExportTo with empty options.
void ExportWorkbook(TWorkbook& workbook, const QString& fileName, TPreviewOutput output);

// The printer output lives in the printing library, which needs a window
// system; the program registers it at start (a service without printer
// leaves it out and the printer output then throws EExportFailed).
using TWorkbookPrinter =
    std::function<void(const TWorkbook& workbook, int copies, const TSyncExportProgress& progress)>;
void SetWorkbookPrinter(TWorkbookPrinter printer);
bool HasWorkbookPrinter();

}  // namespace ulvek
