// Header and footer codes: what each code turns into, and which text a page
// uses.

#include <gtest/gtest.h>

#include "reports/render/HeaderFooterPainter.h"
#include "tests/render/RenderTestSupport.h"

namespace ulvek {
namespace {

// The clock is fixed along with the other fields, so the date and time codes give the same text on
// every run: 07.03.2026 14:05.
THeaderFooterFields Fields() {
  THeaderFooterFields f;
  f.PageNumber = 2;
  f.PageCount = 5;
  f.SheetName = "Substances";
  f.FileName = "list.xlsx";
  f.Now = QDateTime(QDate(2026, 3, 7), QTime(14, 5));
  return f;
}

// The texts of the three sections, lines joined by "|".
QStringList Texts(const QString& code) {
  // An empty workbook is enough: it supplies the default font and theme colours that the codes
  // refer to.
  TWorkbook wb;
  QStringList out;
  for (const auto& section : THeaderFooterPainter::Parse(code, Fields(), wb)) {
    QStringList lines;
    for (const auto& line : section.Lines) {
      QString text;
      // A picture run has no text of its own, so a marker stands in for it in the comparison.
      for (const auto& run : line) text += run.Picture ? QStringLiteral("<G>") : run.Text;
      lines << text;
    }
    out << lines.join('|');
  }
  return out;
}

TEST(HeaderFooterCodes, FieldsAndSectionsTurnIntoTheirTexts) {
  // Text before any section code belongs to the centre. A number after the page code is added to
  // it, so on page 2 "&P+1 &P-1" gives "3 1". Naming a section again continues it: the second &C
  // adds to the line that the first one began. Unknown or cut-off codes leave no text behind.
  const struct {
    const char* code;
    QStringList sections;  // left, centre, right
  } cases[] = {
      {"&LLeft&CCentre&RRight", {"Left", "Centre", "Right"}},
      {"no section code", {"", "no section code", ""}},
      {"&Rpage &P of &N", {"", "", "page 2 of 5"}},
      {"&R&6 page &P of &N      ", {"", "", " page 2 of 5      "}},
      {"&C&P+1 &P-1", {"", "3 1", ""}},
      {"&L&D &T", {"07.03.2026 14:05", "", ""}},
      {"&C&A &F&Z.", {"", "Substances list.xlsx.", ""}},
      {"&LA && B", {"A & B", "", ""}},
      {"&L&G&C&\"Calibri\"&7\n&C&B&8&\"Calibri\"&22 Title\nSub", {"<G>", "| Title|Sub", ""}},
      {"&C&B&I&U&E&S&X&Y&K00FF00&K01+050text", {"", "text", ""}},
      {"&Ltwo\nlines", {"two|lines", "", ""}},
      {"&Q&", {"", "", ""}},
      {"&\"Arial,Bold", {"", "", ""}},
      {"", {"", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(Texts(c.code), c.sections) << c.code;
}

TEST(HeaderFooterCodes, StylesFontsSizesAndColours) {
  TWorkbook wb;
  // A letter right after a style code is plain text, so "&UU" is an underlined U. &K takes either
  // six hex digits or a theme index with a signed tint in percent: 04-025 is index 4 darkened by a
  // quarter.
  const auto s = THeaderFooterPainter::Parse(
      "&L&\"Arial,Bold Italic\"&14A&B&IB&C&KFF0000red&K04-025theme&R&\"-,Regular\"&UU&EE&SS&XX&YY", Fields(), wb);
  // The counts are fatal checks because the lines after them index into the lists. A change of
  // style starts a new run, hence two runs on the left and five on the right.
  ASSERT_EQ(s[0].Lines.size(), 1u);
  const auto& left = s[0].Lines[0];
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].FontName, "Arial");
  EXPECT_EQ(left[0].Size, 14);
  EXPECT_TRUE(left[0].Bold && left[0].Italic);
  EXPECT_FALSE(left[1].Bold || left[1].Italic);  // toggled off
  // a section starts in the default font again
  const auto& centre = s[1].Lines[0];
  EXPECT_EQ(centre[0].FontName, "Calibri");
  EXPECT_EQ(centre[0].Size, 11);
  EXPECT_EQ(centre[0].Color, QColor(255, 0, 0));
  EXPECT_LT(centre[1].Color.lightness(), QColor(0x44, 0x72, 0xC4).lightness());  // accent1 darkened
  const auto& right = s[2].Lines[0];
  ASSERT_EQ(right.size(), 5u);
  EXPECT_TRUE(right[0].Underline);
  // Styles carry on into the following runs until toggled, but the two underlines exclude each
  // other, as do superscript and subscript: the later code replaces the earlier one.
  EXPECT_TRUE(right[1].DoubleUnderline && !right[1].Underline);
  EXPECT_TRUE(right[2].Strike);
  EXPECT_TRUE(right[3].Superscript);
  EXPECT_TRUE(right[4].Subscript && !right[4].Superscript);
}

TEST(HeaderFooterCodes, FirstAndEvenPagesTakeTheirTextsWhenTheFlagsSaySo) {
  THeaderFooter hf;
  hf.DefaultHeader = "default";
  hf.FirstHeader = "first";
  hf.EvenHeader = "even";
  hf.DefaultFooter = "dfoot";
  hf.FirstFooter = "ffoot";
  hf.EvenFooter = "efoot";
  // The second argument is the position of the page counted from 0, the third its printed number.
  // Without the flags the first and even texts are ignored, although they are filled in.
  EXPECT_EQ(THeaderFooterPainter::HeaderText(hf, 0, 1), "default");
  EXPECT_EQ(THeaderFooterPainter::HeaderText(hf, 1, 2), "default");
  hf.DiffFirstPage = true;
  EXPECT_EQ(THeaderFooterPainter::HeaderText(hf, 0, 1), "first");
  EXPECT_EQ(THeaderFooterPainter::FooterText(hf, 0, 1), "ffoot");
  EXPECT_EQ(THeaderFooterPainter::HeaderText(hf, 1, 2), "default");
  hf.DiffEvenPages = true;
  EXPECT_EQ(THeaderFooterPainter::HeaderText(hf, 1, 2), "even");
  EXPECT_EQ(THeaderFooterPainter::FooterText(hf, 2, 3), "dfoot");
  // the first page wins over an even first number
  EXPECT_EQ(THeaderFooterPainter::HeaderText(hf, 0, 4), "first");
}

}  // namespace
}  // namespace ulvek
