// Reading files other programs wrote: python3-xlsxwriter (features.xlsx),
// python3-openpyxl (the same workbook saved again), hand-made parts with the
// liberties the format allows, and the strict namespaces.

#include <gtest/gtest.h>

#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek {
namespace {

using test::LoadWorkbookFixture;

// What features.xlsx holds; openpyxl's copy of it must read the same.
void ExpectFeatures(const TWorkbook& wb, bool fromXlsxWriter) {
  ASSERT_EQ(wb.SheetCount(), 3);
  EXPECT_EQ(wb.Sheet(0)->Name(), "Data");
  EXPECT_EQ(wb.Sheet(1)->State, TSheetState::Hidden);
  EXPECT_EQ(wb.ActiveSheet, 2);
  EXPECT_EQ(wb.Author, "Ulvek Tester");
  const TWorksheet& s = *wb.Sheet(0);
  EXPECT_EQ(s.Value(1, 1), TCellValue::FromText("Name"));
  EXPECT_EQ(s.Value(1, 2), TCellValue::FromNumber(1234.5678));
  EXPECT_EQ(s.Value(2, 1), TCellValue::FromBoolean(true));
  EXPECT_EQ(s.Value(5, 1), TCellValue::FromText("  spaces kept  "));
  EXPECT_EQ(s.Value(5, 2), TCellValue::FromText("line one\nline two"));
  EXPECT_EQ(s.Value(5, 3), TCellValue::FromNumber(-1.5e-7));
  // Formulas with their cached values (openpyxl drops cached values).
  ASSERT_TRUE(s.Cell(2, 2) && s.Cell(2, 2)->Formula);
  EXPECT_EQ(s.Cell(2, 2)->Formula->Text, "B1*2");
  ASSERT_TRUE(s.Cell(4, 1) && s.Cell(4, 1)->Formula);
  EXPECT_EQ(s.Cell(4, 1)->Formula->Type, TFormula::Array);
  if (fromXlsxWriter) {
    EXPECT_EQ(s.Value(2, 2), TCellValue::FromNumber(2469.1356));
    EXPECT_EQ(s.Value(2, 3), TCellValue::FromError("#DIV/0!"));
    EXPECT_EQ(s.Value(2, 4), TCellValue::FromText("ab"));
  }
  // Rich text with a font per run (openpyxl keeps only its text).
  const TCellValue rich = s.Value(3, 1);
  EXPECT_EQ(rich.Text, "plain bold tail");
  if (fromXlsxWriter) {
    ASSERT_EQ(rich.Kind, TCellKind::RichText);
    ASSERT_EQ(rich.Runs->size(), 3u);
    ASSERT_TRUE(rich.Runs->at(1).Font);
    EXPECT_TRUE(rich.Runs->at(1).Font->Bold);
    EXPECT_EQ(rich.Runs->at(1).Font->Name, "Arial");
  }
  // Formats.
  const TCellFormat& a1 = wb.Format(s.CellFormat(1, 1));
  EXPECT_TRUE(a1.Font.Bold);
  EXPECT_EQ(a1.Font.Name, "Arial");
  EXPECT_EQ(a1.Font.Size, 14);
  EXPECT_EQ(a1.Font.Color, TCellColor::FromRgb(0xFFFF0000));
  const TCellFormat& b1 = wb.Format(s.CellFormat(1, 2));
  EXPECT_EQ(b1.NumberFormat.Code, "#,##0.000");
  EXPECT_EQ(b1.Fill.Pattern, TFillPattern::Solid);
  EXPECT_EQ(b1.Fill.FgColor, TCellColor::FromRgb(0xFFFFFF00));
  EXPECT_EQ(b1.Border.Left.Style, TBorderStyle::Thin);
  EXPECT_EQ(wb.Format(s.CellFormat(1, 3)).NumberFormat.BuiltinId, 10);
  EXPECT_TRUE(wb.Format(s.CellFormat(1, 4)).IsDateFormat());
  EXPECT_EQ(wb.SerialToDate(s.Value(1, 4).Number), QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::UTC));
  const TCellFormat& b3 = wb.Format(s.CellFormat(3, 2));
  EXPECT_TRUE(b3.Alignment.WrapText);
  EXPECT_EQ(b3.Alignment.Horizontal, THorizAlign::Center);
  EXPECT_EQ(b3.Alignment.Vertical, TVertAlign::Top);
  const TCellFormat& c3 = wb.Format(s.CellFormat(3, 3));
  EXPECT_EQ(c3.Alignment.Rotation, 45);
  EXPECT_TRUE(c3.Alignment.ShrinkToFit);
  EXPECT_EQ(c3.Font.Underline, TUnderline::Single);
  const TCellFormat& d3 = wb.Format(s.CellFormat(3, 4));
  EXPECT_EQ(d3.Alignment.Indent, 2);
  EXPECT_FALSE(d3.Locked);
  EXPECT_TRUE(d3.Hidden);
  // Rows and columns: xlsxwriter adds the padding of 0.71 characters.
  EXPECT_EQ(s.ColumnWidth(1), 5302);   // 20.7109375 characters
  EXPECT_EQ(s.ColumnWidth(2), 26806);  // 104.7109375
  EXPECT_TRUE(s.ColumnHidden(8));
  EXPECT_EQ(s.RowHeight(2), 600);
  EXPECT_TRUE(s.RowHidden(7));
  EXPECT_EQ(s.RowHeight(8), 150);
  // Merges, names.
  ASSERT_EQ(s.MergedCells.size(), 1u);
  EXPECT_EQ(s.MergedCells[0], (TCellRange{1, 5, 2, 7}));
  ASSERT_TRUE(wb.FindName("Total"));
  EXPECT_EQ(wb.FindName("Total")->Formula, "Data!$B$1:$B$2");
  ASSERT_TRUE(wb.FindName("Local", 2));
  ASSERT_TRUE(wb.FindName("_xlnm.Print_Area", 0));
  // openpyxl quotes every sheet name.
  EXPECT_EQ(QString(wb.FindName("_xlnm.Print_Area", 0)->Formula).remove('\'').toStdString(), "Data!$A$1:$G$30");
  ASSERT_TRUE(wb.FindName("_xlnm.Print_Titles", 0));
  EXPECT_EQ(QString(wb.FindName("_xlnm.Print_Titles", 0)->Formula).remove('\'').toStdString(), "Data!$1:$1");
  // Page set-up.
  const TPageSetup& p = s.PageSetup;
  EXPECT_EQ(p.PaperSize, 9);
  EXPECT_EQ(p.Orientation, TOrientation::Landscape);
  EXPECT_TRUE(p.FitToPage);
  EXPECT_EQ(p.FitWidth, 1);
  EXPECT_EQ(p.FitHeight, 0);
  EXPECT_EQ(p.FirstPageNumber, 3);
  EXPECT_EQ(p.PageOrder, TPageOrder::OverThenDown);
  EXPECT_TRUE(p.CenterHorizontally && p.CenterVertically && p.PrintGridlines && p.PrintHeadings);
  EXPECT_DOUBLE_EQ(p.LeftMargin, 0.5);
  EXPECT_DOUBLE_EQ(p.BottomMargin, 0.8);
  EXPECT_DOUBLE_EQ(p.HeaderMargin, 0.35);
  EXPECT_EQ(p.RowBreaks, (std::vector<int>{20, 40}));
  EXPECT_EQ(p.ColBreaks, (std::vector<int>{5}));
  // Header and footer.
  EXPECT_EQ(s.HeaderFooter.DefaultHeader, "&L&G&CTitle &D&R&P of &N");
  EXPECT_EQ(s.HeaderFooter.DefaultFooter, "&C&G");
  // Carried through.
  EXPECT_EQ(s.ConditionalFormats.size(), 2u);
  EXPECT_FALSE(s.DataValidations.isEmpty());
  ASSERT_EQ(s.Comments.size(), 1u);
  EXPECT_EQ(s.Comments[0].Text, "A comment");
  EXPECT_EQ(s.Comments[0].Author, "Reviewer");
  ASSERT_GE(s.Hyperlinks.size(), 1u);
  EXPECT_EQ(s.Hyperlinks[0].Target, "https://example.com/page");
  // Sheet pictures (openpyxl does not keep names and descriptions).
  ASSERT_EQ(s.Pictures.size(), 2u);
  EXPECT_EQ(s.Pictures[0].From.Row, 5);
  EXPECT_EQ(s.Pictures[0].From.Col, 5);
  EXPECT_EQ(s.Pictures[0].From.ColOffset, 4 * EmuPerPixel);
  EXPECT_EQ(s.Pictures[0].From.RowOffset, 3 * EmuPerPixel);
  EXPECT_EQ(s.Pictures[1].EditAs, TAnchorMove::Move);
  int w = 0, h = 0;
  EXPECT_TRUE(PngSize(s.Pictures[0].Data, w, h));
  EXPECT_EQ(w, 32);
  if (fromXlsxWriter) {
    EXPECT_EQ(s.Pictures[0].Description, "<#tag picture>");
  }
}

TEST(ReadXlsx, AWorkbookWrittenByXlsxWriter) {
  auto wb = LoadWorkbookFixture("features.xlsx");
  ASSERT_TRUE(wb);
  ExpectFeatures(*wb, true);
  // Header and footer pictures with their display size (xlsxwriter gives points).
  const THeaderFooter& hf = wb->Sheet(0)->HeaderFooter;
  const THeaderFooterPicture& logo = hf.Picture(THeaderFooterSection::LeftHeader);
  int w = 0, h = 0;
  ASSERT_TRUE(PngSize(logo.Data, w, h));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(logo.FileName, "logo");
  EXPECT_NEAR(logo.Width, 40, 0.5);
  EXPECT_NEAR(logo.Height, 20, 0.5);
  EXPECT_FALSE(hf.Picture(THeaderFooterSection::CenterFooter).Data.isEmpty());
  EXPECT_TRUE(hf.Picture(THeaderFooterSection::CenterHeader).Data.isEmpty());
  EXPECT_FALSE(wb->Sheet(2)->HeaderFooter.Picture(THeaderFooterSection::CenterHeader).Data.isEmpty());
  EXPECT_EQ(wb->ThemeColors.size(), 12u);
}

TEST(ReadXlsx, TheSameWorkbookSavedByOpenpyxl) {
  auto wb = LoadWorkbookFixture("openpyxl_saved.xlsx");
  ASSERT_TRUE(wb);
  ExpectFeatures(*wb, false);
}

TEST(ReadXlsx, PartsWithoutReferencesInlineStringsSharedFormulasAndStyleGaps) {
  auto wb = LoadWorkbookFixture("quirks.xlsx");
  ASSERT_TRUE(wb);
  const TWorksheet& s = *wb->Sheet(0);
  EXPECT_EQ(s.Name(), "Quirks");
  // Rows and cells without their reference count on from the one before.
  EXPECT_EQ(s.Value(1, 1), TCellValue::FromText("first"));
  EXPECT_EQ(s.Value(1, 2), TCellValue::FromNumber(2));
  EXPECT_EQ(s.Value(1, 3), TCellValue::FromText("one"));
  EXPECT_EQ(s.Value(2, 1), TCellValue::FromNumber(3));
  ASSERT_TRUE(s.Cell(2, 2)->Formula);
  // A shared formula is expanded into its cells, each with its own text.
  EXPECT_EQ(s.Cell(2, 2)->Formula->Type, TFormula::Normal);
  EXPECT_EQ(s.Cell(2, 2)->Formula->Text, "A2*2");
  EXPECT_TRUE(s.Cell(2, 2)->Formula->Ref.isEmpty());
  ASSERT_TRUE(s.Cell(4, 2)->Formula);
  EXPECT_EQ(s.Cell(4, 2)->Formula->Type, TFormula::Normal);
  EXPECT_EQ(s.Cell(4, 2)->Formula->Text, "A4*2");
  EXPECT_EQ(s.Value(4, 2), TCellValue::FromNumber(8));
  EXPECT_DOUBLE_EQ(s.Value(4, 4).Number, 45351.5);
  // Row 5 follows row 4; an escaped carriage return is decoded.
  EXPECT_EQ(s.Value(5, 1).Kind, TCellKind::RichText);
  EXPECT_EQ(s.Value(5, 1).Text, "rich run\r");
  EXPECT_EQ(s.Value(5, 2), TCellValue::FromError("#N/A"));
  // A style table with only some parts given.
  EXPECT_EQ(wb->Format(s.CellFormat(5, 1)).NumberFormat.Code, "0.0%");
  EXPECT_EQ(wb->DefaultFormat().Font.Name, "Arial");
}

TEST(ReadXlsx, StrictNamespaces) {
  auto wb = LoadWorkbookFixture("strict.xlsx");
  ASSERT_TRUE(wb);
  const TWorksheet& s = *wb->Sheet(0);
  EXPECT_EQ(s.Name(), "Strict");
  EXPECT_EQ(s.Value(1, 1), TCellValue::FromText("strict text"));
  EXPECT_EQ(s.Value(1, 2), TCellValue::FromNumber(1.5));
  EXPECT_EQ(s.Value(2, 1), TCellValue::FromBoolean(true));
  EXPECT_DOUBLE_EQ(s.Value(2, 2).Number, 36526);
  EXPECT_EQ(s.ColumnWidth(1), 30 * 256);
  EXPECT_EQ(s.RowHeight(2), 480);
  ASSERT_EQ(s.MergedCells.size(), 1u);
  ASSERT_TRUE(wb->FindName("Area"));
}

}  // namespace
}  // namespace ulvek

namespace ulvek {
namespace {

// Sheet numbers in the file count chart sheets too; the model leaves those
// out, so names and the active sheet are renumbered.
TEST(ReadXlsx, AChartSheetInFrontOfTheWorksheets) {
  auto wb = test::LoadWorkbookFixture("chartsheet.xlsx");
  ASSERT_TRUE(wb);
  ASSERT_EQ(wb->SheetCount(), 1);
  EXPECT_EQ(wb->Sheet(0)->Name(), "Data");
  EXPECT_EQ(wb->ActiveSheet, 0);
  ASSERT_TRUE(wb->FindName("_xlnm.Print_Area", 0));
  EXPECT_EQ(wb->FindName("_xlnm.Print_Area", 0)->Formula, "Data!$A$1:$A$3");
}

}  // namespace
}  // namespace ulvek
