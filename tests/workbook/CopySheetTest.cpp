// Sheets, cells and columns copied from one workbook into another keep what
// they look like: formats are remapped into the target's style table.

#include <gtest/gtest.h>

#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek {
namespace {

using test::LoadWorkbookFixture;

// Checks copying between workbooks from the caller's side: load the features workbook, copy into a
// fresh TWorkbook, then read the target back. Whole sheets go through CopySheetFrom, which also
// has to bring sheet-scoped names and differential formats along, while CopyColumns moves a column
// span into an existing sheet. Format indexes belong to one workbook, so formats are resolved
// through their own workbook before they are compared. The last test copies within a single sheet,
// where source and destination columns overlap.
TEST(CopySheetFrom, ACopyLooksTheSameInTheOtherWorkbook) {
  auto source = LoadWorkbookFixture("features.xlsx");
  ASSERT_TRUE(source);
  TWorkbook target;
  // The target has formats of its own, so that the indexes differ.
  TCellFormat own;
  own.Font.Name = "Carlito";
  own.Font.Italic = true;
  // Registering a format before the copy occupies a slot in the target's table, so a copy that
  // carried source indexes over unchanged would show up as wrong fonts or fills below.
  target.Sheet(0)->SetValue(1, 1, TCellValue::FromText("own"), target.AddFormat(own));
  TWorksheet* copy = target.CopySheetFrom(*source, 0);
  ASSERT_TRUE(copy);
  // A new workbook already holds one sheet, so the copy makes two; without a position argument it
  // is appended at index 1.
  ASSERT_EQ(target.SheetCount(), 2);
  EXPECT_EQ(target.Sheet(1), copy);
  EXPECT_EQ(copy->Name(), "Data");
  const TWorksheet& src = *source->Sheet(0);
  // Only rows and cells stored in the source are visited, so this loop does not notice extra cells
  // in the copy.
  for (const auto& [row, info] : src.Rows()) {
    for (const TCell& c : info.Cells) {
      const std::string where = CellReference(row, c.Col).toStdString();
      EXPECT_EQ(copy->Value(row, c.Col), c.Value) << where;
      TCellFormat a = source->Format(c.Format);
      // Each index is looked up in its own workbook and the parts are compared by value; comparing
      // the raw indexes would be meaningless across two tables.
      TCellFormat b = target.Format(copy->CellFormat(row, c.Col));
      EXPECT_EQ(a.Font, b.Font) << where;
      EXPECT_EQ(a.Fill, b.Fill) << where;
      EXPECT_EQ(a.Border, b.Border) << where;
      EXPECT_EQ(a.NumberFormat, b.NumberFormat) << where;
      EXPECT_EQ(a.Alignment, b.Alignment) << where;
      EXPECT_EQ(a.Locked, b.Locked) << where;
    }
  }
  // The copy must add to the style table without renumbering what was there, so the target's own
  // cell still finds its font.
  EXPECT_EQ(target.Format(target.Sheet(0)->CellFormat(1, 1)).Font.Name, "Carlito");
  EXPECT_EQ(copy->ColumnWidth(2), src.ColumnWidth(2));
  EXPECT_EQ(copy->RowHeight(2), src.RowHeight(2));
  EXPECT_EQ(copy->MergedCells, src.MergedCells);
  EXPECT_EQ(copy->PageSetup, src.PageSetup);
  EXPECT_EQ(copy->HeaderFooter, src.HeaderFooter);
  EXPECT_EQ(copy->Pictures, src.Pictures);
  EXPECT_EQ(copy->Hyperlinks, src.Hyperlinks);
  EXPECT_EQ(copy->Comments, src.Comments);
  EXPECT_EQ(copy->DataValidations, src.DataValidations);
  ASSERT_EQ(copy->ConditionalFormats.size(), src.ConditionalFormats.size());
  // The print area and titles follow the sheet.
  ASSERT_TRUE(target.FindName("_xlnm.Print_Area", 1));
  // The name is looked up with scope 1, the copy's position in the target, not the 0 it had as the
  // source's first sheet.
  EXPECT_EQ(target.FindName("_xlnm.Print_Area", 1)->Formula, "Data!$A$1:$G$30");
  EXPECT_TRUE(target.FindName("_xlnm.Print_Titles", 1));
  // The conditional format's differential format came along.
  ASSERT_EQ(target.DifferentialFormats.size(), source->DifferentialFormats.size());
  // Conditional formats refer to differential formats outside the sheet itself, so the copied
  // rules need these entries in the target too.
  EXPECT_EQ(target.DifferentialFormats[0], source->DifferentialFormats[0]);

  // Written and read again, the copy still shows the same.
  auto back = ReadXlsx(WriteXlsx(target));
  ASSERT_TRUE(back.Workbook) << back.Error.toStdString();
  // Index 1 is the copy again, since writing and reading keep the sheet order.
  const TWorksheet& b = *back.Workbook->Sheet(1);
  EXPECT_TRUE(back.Workbook->Format(b.CellFormat(1, 1)).Font.Bold);
  EXPECT_EQ(back.Workbook->Format(b.CellFormat(1, 2)).NumberFormat.Code, "#,##0.000");
  EXPECT_EQ(b.ConditionalFormats.size(), 2u);
}

TEST(CopySheetFrom, InFrontOfAGivenSheetAndWithATakenName) {
  auto source = LoadWorkbookFixture("features.xlsx");
  ASSERT_TRUE(source);
  TWorkbook target;
  ASSERT_TRUE(target.RenameSheet(0, "second"));
  // The arguments are the source sheet's index 2 and the position 0 to insert in front of.
  TWorksheet* copy = target.CopySheetFrom(*source, 2, 0);
  ASSERT_TRUE(copy);
  EXPECT_EQ(target.Sheet(0), copy);
  // Names clash without regard to case: "second" blocks "Second", and the copy keeps the source's
  // capitals.
  EXPECT_EQ(copy->Name(), "Second (2)") << "a taken name gets a number";
  EXPECT_EQ(copy->Value(2, 2), TCellValue::FromNumber(42));
  EXPECT_FALSE(copy->HeaderFooter.Picture(THeaderFooterSection::CenterHeader).Data.isEmpty());
  ASSERT_TRUE(target.FindName("Local", 0)) << "the sheet's local name came along";
  // The formula must name the renamed sheet, and the space and parentheses in that name force the
  // quotes.
  EXPECT_EQ(target.FindName("Local", 0)->Formula, "'Second (2)'!$A$1");
  // An index past the source's last sheet gives a null result.
  EXPECT_FALSE(target.CopySheetFrom(*source, 7));
}

TEST(CopyColumns, WholeColumnsWithTheirWidthsAndFormatsSideBySide) {
  auto source = LoadWorkbookFixture("features.xlsx");
  ASSERT_TRUE(source);
  TWorkbook target;
  TWorksheet& t = *target.Sheet(0);
  t.SetText(1, 1, "left alone");
  t.CopyColumns(*source->Sheet(0), 1, 2, 3);  // A:B into C:D
  EXPECT_EQ(t.Value(1, 1), TCellValue::FromText("left alone"));
  EXPECT_EQ(t.Value(1, 3), TCellValue::FromText("Name"));
  EXPECT_EQ(t.Value(1, 4), TCellValue::FromNumber(1234.5678));
  EXPECT_EQ(t.ColumnWidth(3), source->Sheet(0)->ColumnWidth(1));
  EXPECT_EQ(t.ColumnWidth(4), source->Sheet(0)->ColumnWidth(2));
  EXPECT_TRUE(target.Format(t.CellFormat(1, 3)).Font.Bold);
  EXPECT_EQ(target.Format(t.CellFormat(1, 4)).NumberFormat.Code, "#,##0.000");
  // A null cell means nothing was stored there at all, which is stricter than an empty value.
  EXPECT_FALSE(t.Cell(1, 5)) << "column C of the source was not asked for";
}

// Each value encodes its place, so row 1 holds 11, 12, 13 and must become 11, 11, 12, 13. Copying
// left to right in place would overwrite column B before it is read and spread 11 across the row.
TEST(CopyColumns, WithinOneSheetOverlappingColumns) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  for (int r = 1; r <= 50; ++r)
    for (int c = 1; c <= 3; ++c) s.SetNumber(r, c, r * 10 + c);
  // Different widths per column reveal the same overwriting mistake for widths as the numbers do
  // for cells.
  for (int c = 1; c <= 3; ++c) s.SetColumnWidth(c, 1000 * c);
  s.CopyColumns(s, 1, 3, 2);  // A:C into B:D
  EXPECT_EQ(s.ColumnWidth(1), 1000);
  EXPECT_EQ(s.ColumnWidth(2), 1000);
  EXPECT_EQ(s.ColumnWidth(3), 2000);
  EXPECT_EQ(s.ColumnWidth(4), 3000);
  for (int r = 1; r <= 50; ++r) {
    EXPECT_EQ(s.Value(r, 1), TCellValue::FromNumber(r * 10 + 1));
    for (int c = 2; c <= 4; ++c) EXPECT_EQ(s.Value(r, c), TCellValue::FromNumber(r * 10 + c - 1)) << r << "," << c;
  }
}

}  // namespace
}  // namespace ulvek
