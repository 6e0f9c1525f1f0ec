#pragma once
// The page layout of report workbooks: the report header with the company
// logo and the title, the report footer with the notice, web address, print
// date and page numbers, the print set-up, the custom header and footer
// blocks a template may ask for (with the table picture), the logo picture,
// and valid unique sheet names. Each routine works on the active sheet of
// the workbook it is given unless said otherwise; one workbook is used by
// one thread at a time.
//
// Header and footer texts use the page-header codes of the XLSX format
// ("&L", "&C", "&R" sections, "&P" page, "&N" pages, "&G" picture, "&B"
// bold, "&" and a number the font size, "&" and a quoted name the font).

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>

#include "reports/workbook/Workbook.h"

namespace ulvek {

class TAllData;

// The placement of the header logo. It belongs to one report (the preview
// keeps it), so reports built in parallel threads never share it.
struct TLogoLayout {
  int Left = 25;  // pixels
  int Top = 0;    // pixels
  double Zoom = 1.0;
};

// Picture bytes (PNG) with a size in pixels: the picture's own size or,
// where a routine says so, the size it is displayed at.
struct TPagePicture {
  QByteArray Png;
  int Width = 0;
  int Height = 0;
  bool IsEmpty() const { return Png.isEmpty(); }
};

// Margins in inches: left, top, right, bottom, header, footer.
using TPageMargins = std::array<double, 6>;

// The texts of the report footer that come from the program's settings.
struct TFooterTexts {
  QString Notice;      // the copyright notice
  QString WebAddress;  // the web address setting
  QString Date;        // today in the short date format
};
// The footer texts of the info table (the maker's defaults where a row is
// missing), with the date in the session's short date format.
TFooterTexts ReportFooterTexts(TAllData* allData, const QDate& today = QDate::currentDate());

// The font every composed header and footer text names.
inline constexpr const char* kReportHeaderFont = "Calibri";
// The footer's placeholders for a template's custom blocks.
inline constexpr const char* kCustomBlockTags = "<#customheader;><#customfooter;>";

// Composes the default header of the active sheet from the title and the
// subtitle (cut to 200 characters together, a long subtitle wrapped into
// lines), or keeps the template's own header; places or removes the logo.
// A "<#" in the title or subtitle gets a word joiner (U+2060) between "<"
// and "#" so that the template language prints it as written. False when a
// logo file was given but is no picture (the header then has no logo).
bool SetReportHeader(TWorkbook& workbook, const QString& title, const QString& subtitle, bool keepTemplateHeader,
                     const QString& logoFile, const TLogoLayout& layout = {});

// Composes the default footer (notice, web address, date, "PageText &P
// OfText &N"; only the custom block tags without a PageText) and the print
// set-up: 600 dpi, A4, the margins when applyMargins, and unless
// keepPageSetup centring, fitting (fitPagesTall -1 = no fitting) and the
// print option bit (0 = pages left to right, then down).
void SetReportFooter(TWorkbook& workbook, int fitPagesWide, const QString& pageText, bool applyMargins,
                     bool keepPageSetup, int printOption, bool centerVertically, int fitPagesTall,
                     const TPageMargins& margins, const QString& ofText, const TFooterTexts& texts);

// Places the logo (through PrepareLogoImage) as the left header picture, or
// removes it when logoFile is empty or no picture. With updateHeaderText the
// default header gains a leading "&L&G" (logo) or loses its first "&L&G"
// (no logo). False when a logo file was given but could not be read.
bool SetHeaderLogo(TWorkbook& workbook, const QString& logoFile, bool updateHeaderText, const TLogoLayout& layout = {});

// The default header and footer texts of the active sheet.
QString GetPageHeader(const TWorkbook& workbook);
void SetPageHeader(TWorkbook& workbook, const QString& text);
void SetPageFooter(TWorkbook& workbook, const QString& text);

// Applies the custom blocks ("{...}" JSON objects) of the active sheet's
// default footer and removes them and the unused block tags. A group that is
// no JSON object, a block without "position" and a "table" block without an
// integer "fs" are removed and skipped. Returns the table picture of a
// "table" block (display size = picture size), else an empty picture.
TPagePicture BuildHeaderFooter(TWorkbook& workbook);

// The table picture of a "table" block: texts in equal cells of a framed
// row, Calibri at fontSize, white transparent; PNG of width x height.
TPagePicture DrawFooterTable(const QStringList& texts, int width, int height, int fontSize);

// Places the picture as the centre footer picture ("footerimg") of every
// sheet at its size.
void ApplyFooterImage(TWorkbook& workbook, const TPagePicture& picture);

// The logo scaled into its 270 x 90 box by the zoom and padded by the
// layout's offsets; Width and Height are the display size. Empty when the
// file is no picture.
TPagePicture PrepareLogoImage(const QString& logoFile, const TLogoLayout& layout = {});

// A picture file as PNG bytes with its pixel size; empty when it is no
// picture (a PNG file is taken as it stands).
TPagePicture LoadPngFile(const QString& fileName);

// The content as bytes; empty on any failure. Resources are the program's
// own data files, found under ":/reports/" without regard to case.
QByteArray FileToBytes(const QString& fileName);
QByteArray ResourceToBytes(const QString& resourceName);
QByteArray StreamToBytes(const QImage& picture);  // PNG

// A valid sheet name (31 characters at most, \ / * [ ] : ? replaced by
// replaceChar, " <suffix>" when suffix is not 0) that no sheet of the
// workbook has (compared without regard to case; with no workbook it is
// only made valid). The active sheet stays active.
QString MakeValidSheetName(const QString& name, const TWorkbook* workbook, QChar replaceChar = QLatin1Char('_'),
                           int suffix = 0);

// Names the active sheet: replaceChar "_" takes the name as it stands, any
// other makes it valid and unique first; a refused name falls back to its
// first 25 characters, a blank and four random characters.
void SetSheetNameSafe(const QString& name, TWorkbook& workbook, QChar replaceChar);

// count characters drawn from 1-9, 0, A-Z, a-z.
QString RandomText(int count);

// Copies columns 1..columnCount of the source sheet (0-based sheet indexes)
// side by side into the destination sheet from firstDestinationColumn on,
// with widths and cells; destination rows take the larger of both row
// heights. Returns the next free destination column.
int CopySheetRows(TWorkbook& source, TWorkbook& destination, int sourceSheet, int firstDestinationColumn,
                  int columnCount, int destinationSheet);

}  // namespace ulvek
