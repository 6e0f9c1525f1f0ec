#pragma once
// Page headers and footers drawn from their codes: &L &C &R start the left,
// centre and right section; &P the page number (&P+n, &P-n shifted), &N the
// page count, &D the date, &T the time, &A the sheet name, &F the file name,
// &Z the path (empty here), &G the section's picture at its display size;
// &B bold, &I italic, &U underline, &E double underline, &S strike-through,
// &X superscript, &Y subscript (each toggles); &nn the font size in points,
// &"font,style" the font, &K the colour (&KRRGGBB or &KTTsNNN: theme colour
// TT with a tint of sNNN percent); && an "&". Line breaks stay line breaks.

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <array>
#include <map>
#include <vector>

#include "reports/render/Paginator.h"

namespace ulvek {

// What the fields of a page show.
struct THeaderFooterFields {
  int PageNumber = 1;
  int PageCount = 1;
  QString SheetName;
  QString FileName;
  QDateTime Now;
  QString DateFormat = QStringLiteral("dd.MM.yyyy");
  QString TimeFormat = QStringLiteral("HH:mm");
};

// A piece of a header line: text in one style, or a picture.
struct THeaderFooterRun {
  QString Text;
  QString FontName;
  double Size = 11;
  bool Bold = false, Italic = false, Underline = false, DoubleUnderline = false, Strike = false;
  bool Superscript = false, Subscript = false;
  QColor Color = Qt::black;
  bool Picture = false;
};

using THeaderFooterLine = std::vector<THeaderFooterRun>;
struct THeaderFooterSectionText {
  std::vector<THeaderFooterLine> Lines;
  bool Empty() const;
};

// One painter per TWorkbookPages: it keeps the pictures it decoded.
class THeaderFooterPainter {
 public:
  // The three sections (left, centre, right) of a code text; texts start in
  // the workbook's default font.
  static std::array<THeaderFooterSectionText, 3> Parse(const QString& code, const THeaderFooterFields& fields,
                                                       const TWorkbook& workbook);
  // The header and footer texts a page uses: first page, even page or default.
  static QString HeaderText(const THeaderFooter& hf, int pageInSheet, int pageNumber);
  static QString FooterText(const THeaderFooter& hf, int pageInSheet, int pageNumber);

  // The height in page pixels of the tallest header (or footer) section the
  // sheet's pages print, its pictures included.
  static double BlockHeight(const TWorkbook& workbook, const TWorksheet& sheet, bool header);

  // Draws a page's header and footer in page pixels.
  void Paint(QPainter& painter, const TWorkbook& workbook, const TSheetPages& pages, int pageInSheet,
             const THeaderFooterFields& fields);

 private:
  void PaintBlock(QPainter& p, const std::array<THeaderFooterSectionText, 3>& sections, bool header,
                  const TWorksheet& sheet, const TSheetPages& pages);
  // A picture decoded once for all pages.
  const QImage& Picture(const QByteArray& data);
  std::map<std::pair<const char*, qsizetype>, QImage> pictures_;
};

}  // namespace ulvek
