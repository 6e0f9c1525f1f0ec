// Cell texts as they come out of a PDF: read back with pdftotext -bbox, the
// lines of a wrapped cell lie one font line apart and never over each other,
// as the spreadsheet program prints them; and every word reads back as it was
// written, letter pairs a font would join ("ti", "tt", "fi") included.

#include <gtest/gtest.h>

#include <QPdfWriter>
#include <algorithm>
#include <map>

#include "reports/render/QtTextMeasurer.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/PrintedText.h"

namespace ulvek {
namespace {

constexpr double kPagePixelsPerInch = 96.0;  // the layout's pixels

// The pages drawn into a PDF the way the export draws them: the writer's
// resolution, the painter scaled from page pixels.
QString PrintToPdf(TWorkbookPages& pages, const QString& name) {
  const QString file = test::ArtefactsDir() + "/" + name + ".pdf";
  QPdfWriter writer(file);
  const QSizeF points = pages.PageSize(0) * (72.0 / kPagePixelsPerInch);
  writer.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                                   QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  QPainter painter(&writer);
  painter.scale(writer.resolution() / kPagePixelsPerInch, writer.resolution() / kPagePixelsPerInch);
  pages.DrawPage(painter, 0);
  painter.end();
  return file;
}

TEST(PrintedLines, WrappedCellLinesKeepTheFontsLineDistance) {
  ASSERT_TRUE(test::ReportFontsReady());
  struct TCase {
    const char* Font;
    double Size;
    const char* Word;  // repeated into lines of their own
  };
  const TCase cases[] = {{"Calibri", 11, "alpha"}, {"Arial", 8, "bravo"}, {"Times New Roman", 14, "delta"}};
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  int col = 1;
  for (const TCase& c : cases) {
    s.SetColumnWidth(col, 6 * 256);
    TCellFormat f = wb.DefaultFormat();
    f.Font.Name = c.Font;
    f.Font.Size = c.Size;
    f.Alignment.WrapText = true;
    f.Alignment.Vertical = TVertAlign::Top;
    const QString word = QString::fromLatin1(c.Word);
    s.SetValue(1, col, TCellValue::FromText(QStringList(5, word).join(' ')), wb.AddFormat(f));
    col += 2;
  }
  s.SetRowHeight(1, 200 * 20);
  TRenderOptions options;
  options.FileName = "lines.xlsx";
  TWorkbookPages pages(wb, TPageScope::ActiveSheet, options);
  ASSERT_EQ(pages.PageCount(), 1);
  const QString pdf = PrintToPdf(pages, "wrapped-lines");
  EXPECT_TRUE(test::PrintedTextIsClean(pdf));

  const test::TPrintedPdf printed = test::ReadPrintedPdf(pdf);
  ASSERT_TRUE(printed.Error.isEmpty()) << printed.Error.toStdString();
  const TQtTextMeasurer measurer;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Font);
    std::vector<test::TPrintedWord> lines;
    for (const test::TPrintedWord& w : printed.Words)
      if (w.Text == QLatin1String(c.Word)) lines.push_back(w);
    ASSERT_EQ(lines.size(), 5u) << printed.Text.toStdString();
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.YMin < b.YMin; });
    TFont font;
    font.Name = c.Font;
    font.Size = c.Size;
    const double lineDistance = measurer.LineHeight(font) * 72.0 / kPagePixelsPerInch;  // points
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_GE(lines[i].YMin, lines[i - 1].YMax - 0.05 * c.Size) << "line " << i << " over the one above";
      EXPECT_NEAR(lines[i].YMin - lines[i - 1].YMin, lineDistance, 0.05 * lineDistance) << "line " << i;
      EXPECT_NEAR(lines[i].XMin, lines[0].XMin, 0.5) << "line " << i;
    }
  }
}

// A reader of the PDF (a search, a copy, a screen reader) gets the letters
// back: the letter pairs the report fonts draw as one glyph are drawn apart.
TEST(PrintedLines, WordsReadBackLetterForLetterInEveryReportFont) {
  ASSERT_TRUE(test::ReportFontsReady());
  const QStringList words = {QStringLiteral("Čisticí"), QStringLiteral("nebezpečnosti"), QStringLiteral("Attila"),
                             QStringLiteral("fiala"), QStringLiteral("flétna"), QStringLiteral("Effekt")};
  const char* fonts[] = {"Calibri", "Arial", "Times New Roman", "Cambria"};
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  int row = 1;
  for (const char* name : fonts) {
    TCellFormat f = wb.DefaultFormat();
    f.Font.Name = name;
    f.Font.Size = 11;
    s.SetValue(row++, 1, TCellValue::FromText(words.join(' ')), wb.AddFormat(f));
  }
  s.SetColumnWidth(1, 80 * 256);
  TRenderOptions options;
  options.FileName = "letters.xlsx";
  TWorkbookPages pages(wb, TPageScope::ActiveSheet, options);
  ASSERT_EQ(pages.PageCount(), 1);
  const test::TPrintedPdf printed = test::ReadPrintedPdf(PrintToPdf(pages, "letter-pairs"));
  ASSERT_TRUE(printed.Error.isEmpty()) << printed.Error.toStdString();
  for (const QString& word : words)
    EXPECT_EQ(printed.Text.count(word), int(std::size(fonts))) << word.toStdString() << " in:\n" << printed.Text.toStdString();
}

}  // namespace
}  // namespace ulvek
