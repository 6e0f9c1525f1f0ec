// Pages drawn as the user sees them in the preview, compared with golden
// images (tests/render/golden; ULVEK_UPDATE_GOLDEN=1 writes them again). Each
// scenario page is also written into the artefacts folder for a person to
// look at.

#include <gtest/gtest.h>

#include <thread>

#include "reports/render/RenderPage.h"
#include "tests/render/RenderTestSupport.h"

namespace ulvek {
namespace {

// The clock and file name are pinned because headers and footers can print them: the logo test's
// footer holds &D, and with a running clock its pixels would drift from the golden image.
TRenderOptions FixedOptions() {
  TRenderOptions o;
  o.Now = QDateTime(QDate(2026, 3, 7), QTime(14, 5));
  o.FileName = "scenario.xlsx";
  return o;
}

// Each test gets a fixture of its own, so the workbook starts fresh and nothing a test sets
// reaches the next. The assertion in SetUp keeps the test body from running when a report font is
// missing, as other fonts would change every text.
class RenderScenario : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::ReportFontsReady()); }
  // Changes a copy of the default format, adds it to the workbook and returns the index that
  // SetValue and SetCellFormat take. The change runs before the call returns, so lambdas may
  // capture loop variables by reference.
  int Format(const std::function<void(TCellFormat&)>& change) {
    TCellFormat f = wb.DefaultFormat();
    change(f);
    return wb.AddFormat(f);
  }
  TWorkbook wb;
  // Must stay below wb: members are initialised in the order of declaration, and this reference is
  // taken from the finished workbook.
  TWorksheet& s = *wb.Sheet(0);
};

TEST_F(RenderScenario, ListPageWithBordersAndFills) {
  test::FillList(wb, s, 60, 6);
  s.SetColumnWidth(1, 20 * 256);
  // Replaces the list's body format altogether, so the thin borders are set again. Column 1 holds
  // texts (1 % 3 is not 2), so no number format is lost.
  const int zebra = Format([](TCellFormat& f) {
    f.Fill.Pattern = TFillPattern::Solid;
    f.Fill.FgColor = TCellColor::FromTheme(4, 0.8);
    for (auto* b : {&f.Border.Left, &f.Border.Right, &f.Border.Top, &f.Border.Bottom}) b->Style = TBorderStyle::Thin;
    f.Border.Bottom.Color = TCellColor::FromIndex(10);
  });
  // FillList puts the headings in row 1 and the 60 items in rows 2 to 61, so every second item, 30
  // in all, gets the fill.
  for (int r = 3; r <= 61; r += 2) s.SetCellFormat(r, 1, zebra);
  TWorkbookPages pages(wb, TPageScope::ActiveSheet, FixedOptions());
  EXPECT_EQ(pages.PageCount(), 2);
  test::ExpectMatchesGolden(RenderPage(pages, 0, 1.0), "list-page");
}

TEST_F(RenderScenario, WrappedAndRotatedTexts) {
  s.SetColumnWidth(1, 14 * 256);
  for (int c = 2; c <= 7; ++c) s.SetColumnWidth(c, 9 * 256);
  s.SetRowHeight(1, 90 * 20);
  s.SetRowHeight(2, 60 * 20);
  s.SetRowHeight(3, 45 * 20);
  auto framed = [](TCellFormat& f) {
    for (auto* b : {&f.Border.Left, &f.Border.Right, &f.Border.Top, &f.Border.Bottom}) b->Style = TBorderStyle::Thin;
  };
  s.SetValue(1, 1, TCellValue::FromText("Wrapped text in a narrow cell, top aligned"), Format([&](TCellFormat& f) {
               framed(f);
               f.Alignment.WrapText = true;
               f.Alignment.Vertical = TVertAlign::Top;
             }));
  // Values up to 90 turn the text upward, 91 to 180 turn it downward by the amount over 90, and
  // 255 stacks upright letters. So 180 is a quarter turn down, and the fourth text is the short
  // "ABC" to stack within the row's height.
  const int angles[] = {45, 90, 180, 255, 30};
  for (int i = 0; i < 5; ++i)
    s.SetValue(1, 2 + i, TCellValue::FromText(i == 3 ? "ABC" : "Rotated"), Format([&](TCellFormat& f) {
                 framed(f);
                 f.Alignment.Rotation = angles[i];
                 f.Alignment.Horizontal = THorizAlign::Center;
                 f.Alignment.Vertical = TVertAlign::Center;
               }));
  // WrapText stays off here, so the line breaks depend on the justified alignment alone.
  s.SetValue(2, 1, TCellValue::FromText("Justified text that runs over several lines"), Format([&](TCellFormat& f) {
               framed(f);
               f.Alignment.Horizontal = THorizAlign::Justify;
             }));
  // The break comes from the newline in the text, not from the column's width.
  s.SetValue(2, 2, TCellValue::FromText("Centre\nmiddle"), Format([&](TCellFormat& f) {
               framed(f);
               f.Alignment.WrapText = true;
               f.Alignment.Horizontal = THorizAlign::Center;
               f.Alignment.Vertical = TVertAlign::Center;
             }));
  s.SetValue(2, 3, TCellValue::FromText("Shrunk to fit the cell"), Format([&](TCellFormat& f) {
               framed(f);
               f.Alignment.ShrinkToFit = true;
             }));
  s.SetValue(2, 4, TCellValue::FromText("ind"), Format([&](TCellFormat& f) {
               framed(f);
               f.Alignment.Horizontal = THorizAlign::Left;
               f.Alignment.Indent = 2;
               f.Font.Underline = TUnderline::Double;
             }));
  s.SetValue(2, 5, TCellValue::FromText("*-"), Format([&](TCellFormat& f) {
               framed(f);
               f.Alignment.Horizontal = THorizAlign::Fill;
             }));
  s.SetValue(2, 6, TCellValue::FromText("struck"), Format([&](TCellFormat& f) {
               framed(f);
               f.Font.Strike = true;
               f.Font.Italic = true;
               f.Font.Name = "Times New Roman";
               f.Font.Color = TCellColor::FromRgb(0xFF008000);
             }));
  TFont red;
  red.Color = TCellColor::FromRgb(0xFFC00000);
  red.Bold = true;
  TFont big;
  big.Size = 16;
  big.Name = "Cambria";
  TFont sup;
  sup.VertAlign = TVertAlignRun::Superscript;
  // Each run brings its own font except the third, whose nullopt leaves it to the font of the
  // cell.
  s.SetValue(3, 1, TCellValue::FromRichText({{"Rich ", red}, {"runs", big}, {" m", std::nullopt}, {"2", sup}}),
             Format(framed));
  // The first section serves 12.5, giving a blue 12.50, the second -7.25, giving a red -7.25. A
  // section for negatives gets the number without its sign, so the minus is written in the code.
  const int colours = Format([&](TCellFormat& f) {
    framed(f);
    f.NumberFormat = NumberFormatFromCode("[Blue]0.00;[Red]-0.00");
  });
  s.SetValue(3, 2, TCellValue::FromNumber(12.5), colours);
  s.SetValue(3, 3, TCellValue::FromNumber(-7.25), colours);
  s.SetValue(3, 4, TCellValue::FromBoolean(true), Format(framed));
  s.SetValue(3, 5, TCellValue::FromError("#N/A"), Format(framed));
  // conditional formats: a cell-value rule and an expression
  for (int r = 5; r <= 9; ++r) s.SetValue(r, 1, TCellValue::FromNumber(r * 10), Format(framed));
  // Rules refer to these by position, so the order of the two calls matters: dxfId 0 is the bold
  // red font on pink, dxfId 1 the green fill.
  wb.DifferentialFormats.push_back(
      "<dxf><font><b/><color rgb=\"FF9C0006\"/></font><fill><patternFill><bgColor "
      "rgb=\"FFFFC7CE\"/></patternFill></fill></dxf>");
  wb.DifferentialFormats.push_back(
      "<dxf><fill><patternFill patternType=\"solid\"><bgColor rgb=\"FFC6EFCE\"/></patternFill></fill></dxf>");
  // The cells hold 50, 60, 70, 80 and 90, and A5 in the expression moves down with the cell. The
  // expression holds for 60 and 80, the comparison for 80 and 90. Only 80 meets both, and there
  // the order of priority shows: 1 goes before 2, although it is written second. The colour scale
  // has no stops or colours.
  s.ConditionalFormats.push_back(
      "<conditionalFormatting sqref=\"A5:A9\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"2\" "
      "operator=\"greaterThan\">"
      "<formula>70</formula></cfRule><cfRule type=\"expression\" dxfId=\"1\" "
      "priority=\"1\"><formula>MOD(A5,20)=0</formula>"
      "</cfRule><cfRule type=\"colorScale\" priority=\"3\"><colorScale/></cfRule></conditionalFormatting>");
  TWorkbookPages pages(wb, TPageScope::ActiveSheet, FixedOptions());
  ASSERT_EQ(pages.PageCount(), 1);
  test::ExpectMatchesGolden(RenderPage(pages, 0, 1.0), "wrapped-rotated");
}

TEST_F(RenderScenario, MergedCellsOverflowAndPictures) {
  auto framed = [](TCellFormat& f) {
    for (auto* b : {&f.Border.Left, &f.Border.Right, &f.Border.Top, &f.Border.Bottom}) b->Style = TBorderStyle::Thin;
  };
  s.PageSetup.PrintGridlines = true;
  s.SetValue(1, 1, TCellValue::FromText("Merged and centred title"), Format([&](TCellFormat& f) {
               framed(f);
               f.Font.Size = 14;
               f.Font.Bold = true;
               f.Alignment.Horizontal = THorizAlign::Center;
               f.Alignment.Vertical = TVertAlign::Center;
               f.Fill.Pattern = TFillPattern::Solid;
               f.Fill.FgColor = TCellColor::FromRgb(0xFFFFF2CC);
             }));
  // Rows 1 and 2 of columns 1 to 5 become one cell, which shows the value and format of its top
  // left cell.
  s.MergeCells({1, 1, 2, 5});
  // The text may run over the empty columns 2 and 3 but must be cut at column 4, which has a text
  // of its own.
  s.SetText(4, 1, "This text runs on into the empty cells to its right");
  s.SetText(4, 4, "stops");
  s.SetValue(5, 5, TCellValue::FromText("Right aligned text runs left"),
             Format([](TCellFormat& f) { f.Alignment.Horizontal = THorizAlign::Right; }));
  s.SetValue(6, 3, TCellValue::FromText("Centred text spreads both ways"),
             Format([](TCellFormat& f) { f.Alignment.Horizontal = THorizAlign::Center; }));
  // The empty cells 2 to 4 carry the same alignment because that is what extends the selection.
  // Without it the text would be centred in column 1 alone.
  const int across = Format([](TCellFormat& f) { f.Alignment.Horizontal = THorizAlign::CenterContinuous; });
  s.SetValue(7, 1, TCellValue::FromText("Centred across the selection"), across);
  for (int c = 2; c <= 4; ++c) s.SetCellFormat(7, c, across);
  // Formatted, this is 123,456,789,012.00, 18 characters in a column of default width. Unlike a
  // text, a number does not run on into the empty cells beside it.
  s.SetValue(8, 1, TCellValue::FromNumber(123456789012.0),
             Format([](TCellFormat& f) { f.NumberFormat = NumberFormatFromCode("#,##0.00"); }));
  const TFillPattern patterns[] = {TFillPattern::DarkGray, TFillPattern::LightGrid, TFillPattern::DarkDown,
                                   TFillPattern::LightTrellis, TFillPattern::Gray125};
  for (int i = 0; i < 5; ++i)
    s.SetValue(10, 1 + i, TCellValue::FromText(""), Format([&](TCellFormat& f) {
                 f.Fill.Pattern = patterns[i];
                 f.Fill.FgColor = TCellColor::FromIndex(12);
                 f.Fill.BgColor = TCellColor::FromRgb(0xFFFFFFCC);
               }));
  const TBorderStyle styles[] = {TBorderStyle::Medium,        TBorderStyle::Thick,     TBorderStyle::Double,
                                 TBorderStyle::Dashed,        TBorderStyle::Dotted,    TBorderStyle::Hair,
                                 TBorderStyle::MediumDashDot, TBorderStyle::DashDotDot};
  // Two groups of four with column 5 left free between them: i = 0 to 3 go to columns 1 to 4, i =
  // 4 to 7 to columns 6 to 9. For i = 5 that is 1 + 1 + 5 = 7.
  for (int i = 0; i < 8; ++i)
    s.SetValue(12, 1 + i % 4 + (i / 4) * 5, TCellValue::FromText(""), Format([&](TCellFormat& f) {
                 f.Border.Bottom.Style = styles[i];
                 f.Border.Bottom.Color = TCellColor::FromRgb(0xFF1F4E78);
               }));
  s.SetValue(14, 2, TCellValue::FromText(""), Format([](TCellFormat& f) {
               // Both directions share the one Diagonal line style, so together they draw a cross.
               f.Border.DiagonalDown = f.Border.DiagonalUp = true;
               f.Border.Diagonal.Style = TBorderStyle::Thin;
             }));
  ASSERT_TRUE(s.AddPicture(test::LogoPng(120, 60), 15, 2, 10, 5, "logo"));
  // Goes straight into the list, not through AddPicture, so that data which is no image reaches
  // the drawing code.
  TSheetPicture broken;
  broken.Data = "not a picture";
  broken.Kind = TAnchorKind::TwoCell;
  broken.From = {15, 6, 0, 0};
  broken.To = {19, 8, 0, 0};
  s.Pictures.push_back(broken);
  TWorkbookPages pages(wb, TPageScope::ActiveSheet, FixedOptions());
  ASSERT_EQ(pages.PageCount(), 1);
  test::ExpectMatchesGolden(RenderPage(pages, 0, 1.0), "merged-overflow");
}

TEST_F(RenderScenario, HeaderWithLogoTitleAndPageNumbers) {
  test::FillList(wb, s, 200, 5);
  THeaderFooter& hf = s.HeaderFooter;
  hf.DefaultHeader =
      "&L&G&C&\"Calibri\"&7\n&C&B&8&\"Calibri\"&22 Hazard list\nSubstances and mixtures&R&\"Calibri\"&9page &P of &N";
  // The &G in the left section only marks the place; the picture itself is set here, for that same
  // section.
  hf.Picture(THeaderFooterSection::LeftHeader) = {test::LogoPng(270, 90), "logo", 135, 45};
  hf.DefaultFooter = "&L&7&\"Calibri\"Notice text      www.example.org      &D&R&6 page &P of &N      ";
  // The header starts at 0.3 and the rows at 1.5, which leaves 1.2 for the logo and the two-line
  // title.
  s.PageSetup.TopMargin = 1.5;
  s.PageSetup.HeaderMargin = 0.3;
  wb.SetPrintTitles(0, 1, 1);
  TWorkbookPages pages(wb, TPageScope::ActiveSheet, FixedOptions());
  ASSERT_EQ(pages.PageCount(), 5);
  // Page indexes count from 0 and printed numbers from 1. The second page is the one compared,
  // since only a later page shows the title row being repeated.
  EXPECT_EQ(pages.PageNumber(1), 2);
  EXPECT_EQ(pages.NumberedPages(1), 5);
  test::ExpectMatchesGolden(RenderPage(pages, 1, 1.0), "header-logo");
}

TEST_F(RenderScenario, FitToOnePageWideWithGridlinesAndCentring) {
  for (int c = 1; c <= 14; ++c) s.SetText(1, c, QStringLiteral("Heading %1").arg(c));
  for (int r = 2; r <= 90; ++r)
    for (int c = 1; c <= 14; ++c) s.SetNumber(r, c, r * c);
  s.PageSetup.PrintGridlines = true;
  s.PageSetup.FitToPage = true;
  s.PageSetup.FitWidth = 1;
  // Zero sets no limit on the pages downwards, so only the width decides the scale and the 90 rows
  // may take two pages.
  s.PageSetup.FitHeight = 0;
  s.PageSetup.CenterHorizontally = true;
  wb.SetPrintTitles(0, 1, 1);
  s.HeaderFooter.DefaultFooter = "&C&A - &P";
  TWorkbookPages pages(wb, TPageScope::ActiveSheet, FixedOptions());
  ASSERT_EQ(pages.PageCount(), 2);
  EXPECT_NEAR(pages.SheetOf(0).Scale, 0.73, 0.001);
  // A single column band means that all 14 columns share one page across.
  EXPECT_EQ(pages.SheetOf(0).ColBands.size(), 1u);
  test::ExpectMatchesGolden(RenderPage(pages, 1, 1.0), "fit-one-wide");
}

TEST_F(RenderScenario, AllVisibleSheetsNumberTheirPagesOnAndThreadsDrawAlike) {
  test::FillList(wb, s, 100, 4);
  TWorksheet* hidden = wb.AddSheet("Hidden");
  hidden->SetText(1, 1, "never printed");
  hidden->State = TSheetState::Hidden;
  TWorksheet* second = wb.AddSheet("Second");
  test::FillList(wb, *second, 30, 3);
  second->HeaderFooter.DefaultHeader = "&R&P / &N";
  wb.AddSheet("Empty");
  TWorkbookPages all(wb, TPageScope::AllVisibleSheets, FixedOptions());
  ASSERT_EQ(all.PageCount(), 4);
  // Sheet indexes count the hidden sheet too: 0 is the list, 1 "Hidden", 2 "Second". Page 3 is the
  // first page of "Second", so the list fills pages 0 to 2, and neither the hidden nor the empty
  // sheet adds a page.
  EXPECT_EQ(all.SheetOf(3).Sheet, 2);
  EXPECT_EQ(all.PageInSheet(3), 0);
  EXPECT_EQ(all.PageNumber(3), 4);
  EXPECT_EQ(all.NumberedPages(3), 4);
  // Given a sheet index instead of a scope, the same page is numbered 1 of 1, not 4 of 4.
  TWorkbookPages one(wb, 2, FixedOptions());
  EXPECT_EQ(one.PageNumber(0), 1);
  EXPECT_EQ(one.NumberedPages(0), 1);

  // the same page drawn in several threads at once comes out the same
  const QImage here = RenderPage(all, 3, 0.5);
  test::SaveArtefact(here, "render-thumbnail-page4");
  // Sized before the threads start, so each writes to an element of its own and needs no lock.
  std::vector<QImage> images(3);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < images.size(); ++i)
    threads.emplace_back([&, i] {
      // Each thread lays out pages of its own, but all read the one workbook, which must not
      // change until they are joined. The index is captured by copy because the loop moves on.
      TWorkbookPages own(wb, TPageScope::AllVisibleSheets, FixedOptions());
      images[i] = RenderPage(own, 3, 0.5);
    });
  for (auto& t : threads) t.join();
  // Compared exactly, without the golden images' tolerance, as all were drawn in the same run.
  for (const QImage& image : images) EXPECT_EQ(image, here);
}

TEST_F(RenderScenario, BadInputDrawsWithoutCrashing) {
  // nothing to print: a blank sheet of paper
  TWorkbookPages none(wb, TPageScope::ActiveSheet, FixedOptions());
  EXPECT_EQ(none.PageCount(), 0);
  const QImage blank = RenderPage(none, 0, 1.0);
  // A4 at 96 pixels per inch: 210 mm / 25.4 * 96 = 793.7 and 297 mm / 25.4 * 96 = 1122.5, rounded
  // up.
  EXPECT_EQ(blank.size(), QSize(794, 1123));
  EXPECT_EQ(blank.pixelColor(400, 500), QColor(Qt::white));
  // an unknown font, a header picture that does not decode, codes cut off,
  // a page out of range, a zoom out of range
  s.SetValue(1, 1, TCellValue::FromText("Unknown font"), Format([](TCellFormat& f) { f.Font.Name = "No Such Font"; }));
  // The quote around the font name is never closed and the text ends in a bare &, so reading stops
  // in the middle of a code.
  s.HeaderFooter.DefaultHeader = "&L&G&C&\"Arial,Bold&K12&";
  s.HeaderFooter.Picture(THeaderFooterSection::LeftHeader) = {"garbage", "x", 80, 40};
  // Keeps the header at full size although the sheet shrinks to a tenth; otherwise the frame
  // looked for below would shrink too.
  s.HeaderFooter.ScaleWithDoc = false;
  s.PageSetup.Scale = 0;
  TWorkbookPages pages(wb, TPageScope::ActiveSheet, FixedOptions());
  ASSERT_EQ(pages.PageCount(), 1);
  // A scale of 0 is raised to the smallest one, 10 percent.
  EXPECT_EQ(pages.SheetOf(0).Scale, 0.1);
  const QImage page = RenderPage(pages, 0, 1.0);
  // the frame of the broken header picture is drawn where the picture would be
  bool frame = false;
  // Looks along one pixel row, 20 below the picture's expected top at 29 and so halfway down its
  // height of 40, for the left side of the frame. Any pixel that is not white counts.
  for (int x = 60; x < 80 && !frame; ++x) frame = page.pixelColor(x, 29 + 20) != QColor(Qt::white);
  EXPECT_TRUE(frame);
  EXPECT_FALSE(RenderPage(pages, 7, 1.0).isNull());
  // The zoom has to be limited: a page 794 pixels wide could not be allocated at 1e9 times its
  // size.
  EXPECT_FALSE(RenderPage(pages, 0, 1e9).isNull());
  EXPECT_FALSE(RenderPage(pages, -1, -3).isNull());
}

}  // namespace
}  // namespace ulvek
