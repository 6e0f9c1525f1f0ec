#pragma once
// The steps every report export takes around the report engine (the output
// folder and file name, writing the workbook in the chosen format) and the
// conversion of a legislation text from HTML into a PDF document with its
// images embedded and numbered pages.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <functional>
#include <vector>

#include "data/store/AllData.h"
#include "platform/Messages.h"
#include "server/ReportEngine.h"

class QObject;

namespace ulvek {

// The file extension of an output kind (".xlsx" ... ".txt"; none for the
// printer or an unknown kind).
QString PreviewOutputExtension(TPreviewOutput output);

// The file name of an export started at that moment: the local date and
// time with milliseconds and a "Z", made safe for file names
// ("2024-05-06 14_03_07.123Z").
QString TimeStampFileName(const QDateTime& moment);

// Sets the preview's output file to folder + file name (a time-stamp name
// when none is given) and copies its title, second caption, logo and
// watermark into its options. False, after showing and logging error 52,
// when the folder cannot be made.
bool PreparePreviewOutput(TPreview& preview, const QString& folder, const QString& fileName);

using TExportDoneCallback = std::function<void(bool success, const QString& fileName)>;

// Writes the prepared workbook in the output kind: the output file gets the
// kind's extension and is made unique in its folder ("PRINT" for the
// printer, one copy). The progress callback goes with the export to the
// engine (PDF and printer pages: 0 first, then the percent); nothing
// process-wide is set. The done callback learns whether the export
// succeeded; an error still reaches the caller after it.
void ExportPreview(TPreview& preview, TPreviewOutput output, const TReportProgressCallback& progress, QString& fileName,
                   const TExportDoneCallback& done);

// --- legislation texts ---

// The images of a legislation text: address (as in "src") -> image bytes.
using TLegislationImages = QMap<QString, QByteArray>;

// An element found by the HTML scan: its text as written and its attributes
// (names in lower case, values with character references decoded).
struct THtmlElement {
  QString OuterHtml;
  QMap<QString, QString> Attributes;
};

// The first element of the tag whose class list holds the class; nothing
// (empty OuterHtml) when there is none.
THtmlElement FindFirstElement(const QString& html, const QString& tag, const QString& className);
// Every element of a tag that has no content (as "img"), in document order.
std::vector<THtmlElement> FindEmptyElements(const QString& html, const QString& tag);

// The legislation text as it is converted: without its first "p.finfo"
// paragraph and with every web image that the map holds embedded.
QString PrepareLegislationHtml(const QString& html, const TLegislationImages& images);

// Converts a legislation text into an A4 PDF document (landscape when asked)
// with page numbers and the copyright text in the footer. With a file name
// the PDF is written there and result holds the file name (UTF-8); else
// result holds the PDF bytes. Progress goes to the progress window
// (WM_REPORT_PROGRESS); errors reach the caller.
void LegislationHtmlToPdf(QObject* legislationWindow, const QString& html, const TLegislationImages& images,
                          QByteArray& result, bool landscape, const QString& fileName,
                          const TMessageTargetPtr& progressWindow, TAllData* allData = GetAllData());

}  // namespace ulvek
