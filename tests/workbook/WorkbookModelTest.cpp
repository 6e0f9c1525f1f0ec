// The workbook model without files: cells, sheets and their names, sizes,
// formats and dates.

#include <gtest/gtest.h>

#include "reports/workbook/Workbook.h"

namespace ulvek {
namespace {

// Changes an in-memory workbook through its setters and reads the outcome back through its
// getters. Tests that need a workbook build a fresh one, which starts with a single sheet at index
// 0, so no state passes from one test to the next. Sheets count from 0, rows and columns from 1.
// Cells refer to formats by number: AddFormat hands the number out and Format resolves it, so the
// format tests compare numbers as well as contents.
TEST(CellReferences, ParseAndPrintWithinTheSheetLimits) {
  // XFD is the last column, 24*676 + 6*26 + 4 = 16384, so XFE is one too far, just as row 1048577
  // is. Rows start at 1, which rules out A0, and text left over after the row number, as in A1B,
  // spoils the whole reference.
  struct TCase {
    const char* Ref;
    bool Ok;
    int Row, Col;
  } cases[] = {{"A1", true, 1, 1},
               {"$B$7", true, 7, 2},
               {"z26", true, 26, 26},
               {"AA1", true, 1, 27},
               {"XFD1048576", true, 1048576, 16384},
               {"XFE1", false, 0, 0},
               {"A1048577", false, 0, 0},
               {"A0", false, 0, 0},
               {"1A", false, 0, 0},
               {"", false, 0, 0},
               {"A1B", false, 0, 0}};
  for (const auto& c : cases) {
    int row = 0, col = 0;
    EXPECT_EQ(ParseCellReference(c.Ref, row, col), c.Ok) << c.Ref;
    // A refused reference has no position to compare; the zeros in those cases are fillers, not
    // expectations.
    if (!c.Ok) continue;
    EXPECT_EQ(row, c.Row) << c.Ref;
    EXPECT_EQ(col, c.Col) << c.Ref;
    // Printing gives one plain form, without dollar signs and in upper case: $B$7 comes back as B7
    // and z26 as Z26.
    EXPECT_EQ(CellReference(row, col), QString(c.Ref).remove('$').toUpper());
  }
  TCellRange r;
  // The corners come in the wrong order on purpose. The parsed range runs from the top left to the
  // bottom right: rows 1 to 5, columns 1 to 3.
  ASSERT_TRUE(ParseRangeReference("C5:A1", r));
  EXPECT_EQ(r, (TCellRange{1, 1, 5, 3}));
}

TEST(Cells, LastRowLastColumnAndCellsPerRow) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  // Zero stands for no content, which cannot be mistaken for a position because rows and columns
  // start at 1.
  EXPECT_EQ(s.LastRow(), 0);
  EXPECT_EQ(s.LastColumn(), 0);
  s.SetText(3, 5, "x");
  s.SetNumber(7, 2, 1.5);
  s.SetNumber(3, 2, 2);
  EXPECT_EQ(s.LastRow(), 7);
  EXPECT_EQ(s.LastColumn(), 5);
  // The count reaches to the last used column and includes gaps: row 3 holds only columns 2 and 5
  // and still counts 5.
  EXPECT_EQ(s.ColumnCountInRow(3), 5);
  EXPECT_EQ(s.ColumnCountInRow(4), 0);
  // Cells stay sorted whatever the order of writing.
  EXPECT_EQ(s.Rows().at(3).Cells.front().Col, 2);
  // Clearing the rightmost cell must shrink the row's count to the next used column, here from 5
  // to 2.
  s.ClearCell(3, 5);
  EXPECT_EQ(s.ColumnCountInRow(3), 2);
  EXPECT_EQ(s.Value(3, 5).Kind, TCellKind::Empty);
  // A row height alone is no content.
  s.SetRowHeight(20, 400);
  EXPECT_EQ(s.LastRow(), 7);
}

TEST(Cells, WritingAValueKeepsTheCellsFormat) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  TCellFormat bold;
  bold.Font.Bold = true;
  const int f = wb.AddFormat(bold);
  // The cell has no content yet, so a format must be able to exist on its own and then survive the
  // text, the formula and the text written after it.
  s.SetCellFormat(2, 2, f);
  s.SetText(2, 2, "text");
  EXPECT_EQ(s.CellFormat(2, 2), f);
  // The leading equals sign is dropped from the stored text. The value 4 is the cached result
  // handed in with the formula; A1 is empty, so it cannot come from a calculation.
  s.SetFormula(2, 2, "=A1*2", TCellValue::FromNumber(4));
  ASSERT_TRUE(s.Cell(2, 2)->Formula);
  EXPECT_EQ(s.Cell(2, 2)->Formula->Text, "A1*2");
  EXPECT_EQ(s.Value(2, 2), TCellValue::FromNumber(4));
  s.SetText(2, 2, "plain");
  EXPECT_FALSE(s.Cell(2, 2)->Formula) << "a value replaces the formula";
  EXPECT_EQ(s.CellFormat(2, 2), f);
}

TEST(Sizes, ColumnWidthsInCharacterUnitsAndRowHeightsInTwips) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  // Widths are passed in 1/256 of a character but kept in characters: 26624 / 256 = 104.
  s.SetColumnWidth(1, 26624);  // 104 characters
  EXPECT_EQ(s.ColumnWidth(1), 26624);
  EXPECT_DOUBLE_EQ(s.Columns().at(1).Width, 104.0);
  // 3000 / 256 = 11.71875 is no whole number of characters, so this fails if the conversion rounds
  // to whole characters on the way in or out.
  s.SetColumnWidth(2, 3000);
  EXPECT_EQ(s.ColumnWidth(2), 3000);
  // A twip is 1/20 of a point: 315 / 20 = 15.75.
  s.SetRowHeight(4, 315);  // 15.75 points
  EXPECT_EQ(s.RowHeight(4), 315);
  // Zero hides; the size stays for when the row or column is shown again.
  s.SetRowHeight(4, 0);
  EXPECT_TRUE(s.RowHidden(4));
  EXPECT_EQ(s.RowHeight(4), 0);
  // Showing the row must bring back 315, so setting the height to 0 may mark the row hidden but
  // must not overwrite the stored height.
  s.SetRowHidden(4, false);
  EXPECT_EQ(s.RowHeight(4), 315);
  s.SetColumnWidth(2, 0);
  EXPECT_TRUE(s.ColumnHidden(2));
  EXPECT_EQ(s.ColumnWidth(2), 0);
  // Row 99 and column 99 were never sized and fall back to the defaults; for the column that is
  // 8.7109375 * 256 = 2230.
  EXPECT_EQ(s.RowHeight(99), s.DefaultRowHeight);
  EXPECT_EQ(s.ColumnWidth(99), 2230) << "8.7109375 characters, as a file states the default";
}

TEST(SheetNames, TheSpreadsheetRuleRefusesAndLeavesTheSheetAsItWas) {
  TWorkbook wb;
  ASSERT_TRUE(wb.AddSheet("Other"));
  struct TCase {
    QString Name;
    bool Ok;
  } cases[] = {{"Report", true},
               {QString(31, 'x'), true},
               {QString(32, 'x'), false},
               {"a/b", false},
               {"a\\b", false},
               {"a*b", false},
               {"a[b", false},
               {"a]b", false},
               {"a:b", false},
               {"a?b", false},
               {"", false},
               {"OTHER", false},   // unique without regard to case
               {"Sheet1", true}};  // its own name again
  // The cases run in order on the same sheet: an accepted name stays and is what the next refused
  // one must leave in place. From a/b to OTHER the sheet therefore keeps the 31 x's, the longest
  // name allowed.
  for (const auto& c : cases) {
    const QString before = wb.Sheet(0)->Name();
    QString error;
    EXPECT_EQ(wb.RenameSheet(0, c.Name, &error), c.Ok) << c.Name.toStdString();
    if (c.Ok) {
      EXPECT_EQ(wb.Sheet(0)->Name(), c.Name);
      EXPECT_TRUE(error.isEmpty());
    } else {
      EXPECT_EQ(wb.Sheet(0)->Name(), before) << c.Name.toStdString();
      EXPECT_FALSE(error.isEmpty());
    }
  }
  // Lookup is stricter than the uniqueness rule: OTHER clashes with Other above, yet other does
  // not find it.
  EXPECT_EQ(wb.SheetByName("Other"), wb.Sheet(1));
  EXPECT_EQ(wb.SheetByName("other"), nullptr) << "finding is by exact name";
}

TEST(Sheets, DeletingAndRenamingKeepNamesAndTheActiveSheetRight) {
  TWorkbook wb;
  wb.AddSheet("Two");
  wb.AddSheet("Three");
  wb.SetPrintArea(2, {1, 1, 10, 4});
  // The scope -1 makes the name belong to the whole workbook, while the print area set before it
  // is local to sheet 2.
  wb.SetName({"Global", -1, "Two!$A$1", false, {}});
  wb.ActiveSheet = 2;
  // Formulas that mention the sheet follow its new name, which needs quotes now that it contains a
  // space.
  ASSERT_TRUE(wb.RenameSheet(1, "Second sheet"));
  EXPECT_EQ(wb.FindName("Global")->Formula, "'Second sheet'!$A$1");
  // Removing sheet 0 moves the later sheets down by one, so the active sheet and the scope of the
  // local print area both go from 2 to 1. The area's formula refers to its sheet by name and stays
  // the same.
  ASSERT_TRUE(wb.DeleteSheet(0));
  EXPECT_EQ(wb.SheetCount(), 2);
  EXPECT_EQ(wb.ActiveSheet, 1);
  ASSERT_TRUE(wb.FindName("_xlnm.Print_Area", 1));
  EXPECT_EQ(wb.FindName("_xlnm.Print_Area", 1)->Formula, "Three!$A$1:$D$10");
  // This deletes the sheet that is both active and last, so the active index has to step back to
  // the one sheet left.
  ASSERT_TRUE(wb.DeleteSheet(1));
  EXPECT_EQ(wb.ActiveSheet, 0);
  EXPECT_FALSE(wb.FindName("_xlnm.Print_Area", 1)) << "a deleted sheet's local names go with it";
}

TEST(Formats, EqualFormatsShareOneEntry) {
  TWorkbook wb;
  TCellFormat a;
  a.Font.Bold = true;
  a.NumberFormat = NumberFormatFromCode("0.000");
  TCellFormat b = a;
  const int ia = wb.AddFormat(a);
  // AddFormat compares contents: b is a separate object but equal to a, so it gets the number a
  // already has. Once b is italic it needs an entry of its own.
  EXPECT_EQ(wb.AddFormat(b), ia);
  b.Font.Italic = true;
  EXPECT_NE(wb.AddFormat(b), ia);
  EXPECT_EQ(wb.AddFormat(TCellFormat{}), 0) << "format 0 is the default";
  // A code that matches a built-in format takes that format's id; one without a built-in match
  // gets -1 and is known by its code alone.
  EXPECT_EQ(NumberFormatFromCode("0.00%").BuiltinId, 10);
  EXPECT_EQ(NumberFormatFromCode("0.000").BuiltinId, -1);
}

TEST(Formats, APartialFormatAppliesOnlyItsParts) {
  TCellFormat base;
  base.Font.Name = "Arial";
  base.Font.Size = 10;
  base.Font.Bold = true;
  base.NumberFormat = NumberFormatFromCode("0.00");
  base.Border.Left.Style = TBorderStyle::Thin;
  base.Alignment.WrapText = false;
  // p carries a value for every part tested below, and differs from base in each. Only the bits in
  // Parts decide what is copied, so a part applied without its bit shows up as a wrong value in
  // some check.
  TPartialFormat p;
  p.Format.Font.Name = "Carlito";
  p.Format.Font.Size = 7;
  p.Format.Font.Bold = false;
  p.Format.Font.Color = TCellColor::FromRgb(0xFF00FF00);
  p.Format.NumberFormat = NumberFormatFromCode("@");
  p.Format.Alignment.WrapText = true;
  p.Format.Alignment.Horizontal = THorizAlign::Right;
  // Only the colour is given here. Applying it must also turn the pattern solid, as the background
  // colour case expects.
  p.Format.Fill.FgColor = TCellColor::FromRgb(0xFFFFFF00);
  p.Format.Border.Top.Style = TBorderStyle::Thick;
  p.Format.Locked = false;
  p.Format.Alignment.Rotation = 90;
  p.Format.Alignment.Indent = 3;
  struct TCase {
    const char* What;
    uint32_t Parts;
    std::function<bool(const TCellFormat&)> Check;
  } cases[] = {
      {"family", fpFontFamily,
       [](const TCellFormat& f) { return f.Font.Name == "Carlito" && f.Font.Size == 10 && f.Font.Bold; }},
      {"size", fpFontSize, [](const TCellFormat& f) { return f.Font.Name == "Arial" && f.Font.Size == 7; }},
      {"style", fpFontStyle, [](const TCellFormat& f) { return !f.Font.Bold && f.Font.Size == 10; }},
      {"color", fpFontColor, [](const TCellFormat& f) { return f.Font.Color.Argb == 0xFF00FF00 && f.Font.Bold; }},
      {"numeric", fpNumericFormat,
       [](const TCellFormat& f) { return f.NumberFormat.Code == "@" && f.Font.Name == "Arial"; }},
      {"wrap", fpTextWrap,
       [](const TCellFormat& f) { return f.Alignment.WrapText && f.Alignment.Horizontal == THorizAlign::General; }},
      {"horizontal", fpTextAlignHoriz,
       [](const TCellFormat& f) { return f.Alignment.Horizontal == THorizAlign::Right && !f.Alignment.WrapText; }},
      {"background colour", fpBackgroundColor,
       [](const TCellFormat& f) { return f.Fill.FgColor.Argb == 0xFFFFFF00 && f.Fill.Pattern == TFillPattern::Solid; }},
      {"top border", fpBorderTop,
       [](const TCellFormat& f) {
         // The top border alone is replaced; the thin left border of base stays.
         return f.Border.Top.Style == TBorderStyle::Thick && f.Border.Left.Style == TBorderStyle::Thin;
       }},
      {"all borders", fpBorder,
       [](const TCellFormat& f) {
         // With all borders selected, the sides p leaves unset are copied too, so the thin left
         // border of base becomes None.
         return f.Border.Top.Style == TBorderStyle::Thick && f.Border.Left.Style == TBorderStyle::None;
       }},
      {"locked", fpLocked, [](const TCellFormat& f) { return !f.Locked && f.Font.Bold; }},
      {"rotation", fpRotation,
       [](const TCellFormat& f) { return f.Alignment.Rotation == 90 && f.Alignment.Indent == 0; }},
      {"indent", fpTextIndent,
       [](const TCellFormat& f) { return f.Alignment.Indent == 3 && f.Alignment.Rotation == 0; }},
      {"all", fpAll,
       [](const TCellFormat& f) { return f.Font.Name == "Carlito" && f.NumberFormat.Code == "@" && !f.Locked; }},
  };
  for (const auto& c : cases) {
    TPartialFormat pf = p;
    pf.Parts = c.Parts;
    EXPECT_TRUE(c.Check(pf.ApplyTo(base))) << c.What;
  }
}

TEST(Formats, ApplyingOverACellCreatesAStyleOnlyWhenNeeded) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  s.SetText(1, 1, "a");
  s.SetText(1, 2, "b");
  TPartialFormat p;
  p.Format.Font.Size = 20;
  p.Parts = fpFontSize;
  wb.ApplyPartialFormat(s, 1, 1, p);
  // The count is taken after the first cell has created the new style; the second cell must then
  // find that style instead of adding another.
  const int count = wb.Styles.Count();
  wb.ApplyPartialFormat(s, 1, 2, p);
  EXPECT_EQ(wb.Styles.Count(), count) << "the same result reuses the style";
  EXPECT_EQ(s.CellFormat(1, 1), s.CellFormat(1, 2));
  EXPECT_EQ(wb.Format(s.CellFormat(1, 1)).Font.Size, 20);
  // Both cells started from format 0. Applying the size must give them a new entry and leave the
  // shared default at 11.
  EXPECT_EQ(wb.DefaultFormat().Font.Size, 11);
  // Exterior borders go to the outside of a range only.
  TPartialFormat border;
  border.Format.Border.Left.Style = border.Format.Border.Right.Style = border.Format.Border.Top.Style =
      border.Format.Border.Bottom.Style = TBorderStyle::Medium;
  border.Parts = fpBorderExterior;
  // The range covers rows 3 to 5 and columns 1 to 3. Its corner (3, 1) gets the left and top lines
  // only, the middle cell (4, 2) none, and the corner (5, 3) the right and bottom ones.
  wb.ApplyPartialFormat(s, {3, 1, 5, 3}, border);
  EXPECT_EQ(wb.Format(s.CellFormat(3, 1)).Border.Left.Style, TBorderStyle::Medium);
  EXPECT_EQ(wb.Format(s.CellFormat(3, 1)).Border.Top.Style, TBorderStyle::Medium);
  EXPECT_EQ(wb.Format(s.CellFormat(3, 1)).Border.Right.Style, TBorderStyle::None);
  EXPECT_EQ(wb.Format(s.CellFormat(4, 2)).Border, TBorder{});
  EXPECT_EQ(wb.Format(s.CellFormat(5, 3)).Border.Bottom.Style, TBorderStyle::Medium);
  EXPECT_EQ(wb.Format(s.CellFormat(5, 3)).Border.Right.Style, TBorderStyle::Medium);
}

TEST(Dates, SerialNumbersInBothDateSystems) {
  TWorkbook wb;
  // The 1900 system counts a 29 February 1900 that never existed, so serials jump from 59 to 61
  // where the 1904 system goes from -1402 to -1401. The two are therefore 1461 apart before March
  // 1900 and 1462 from then on.
  struct TCase {
    QDateTime Date;
    double Serial1900, Serial1904;
  } cases[] = {
      {QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC), 1, -1460},
      {QDateTime(QDate(1900, 2, 28), QTime(0, 0), Qt::UTC), 59, -1402},
      {QDateTime(QDate(1900, 3, 1), QTime(0, 0), Qt::UTC), 61, -1401},
      {QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC), 1462, 0},
      {QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::UTC), 45351.5, 43889.5},
  };
  for (const auto& c : cases) {
    wb.Date1904 = false;
    EXPECT_DOUBLE_EQ(wb.DateToSerial(c.Date), c.Serial1900) << c.Date.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(wb.SerialToDate(c.Serial1900), c.Date);
    // The same workbook is switched over, so the date system has to be looked up at each
    // conversion.
    wb.Date1904 = true;
    EXPECT_DOUBLE_EQ(wb.DateToSerial(c.Date), c.Serial1904) << c.Date.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(wb.SerialToDate(c.Serial1904), c.Date);
  }
  TCellFormat f;
  f.NumberFormat = NumberFormatFromCode("dd.mm.yyyy");
  EXPECT_TRUE(f.IsDateFormat());
  // The quoted d is literal text, not a day field, so the format stays numeric.
  f.NumberFormat = NumberFormatFromCode("0.00\"d\"");
  EXPECT_FALSE(f.IsDateFormat());
  // Built-in format 14 is recognised by its id alone, as its code is empty here.
  f.NumberFormat = {14, {}};
  EXPECT_TRUE(f.IsDateFormat());
}

TEST(Pictures, APngIsPlacedAtItsOwnSizeMovingButNotResizing) {
  const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000280000001408020000");  // 40 x 20
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  // The bytes hold a PNG header and padding but no image data, so the size has to come from the
  // header without decoding a picture.
  ASSERT_TRUE(s.AddPicture(png + QByteArray(20, '\0'), 3, 2, 0, 5, "pictograms"));
  const TSheetPicture& p = s.Pictures.at(0);
  // A one-cell anchor ties only the top left corner to a cell and states the size itself, so
  // resized cells do not stretch the picture.
  EXPECT_EQ(p.Kind, TAnchorKind::OneCell);
  // Offsets are passed in pixels and stored in EMU, and the anchor lists the two in the opposite
  // order to the call.
  EXPECT_EQ(p.From, (TAnchorPoint{3, 2, 5 * EmuPerPixel, 0}));
  EXPECT_EQ(p.Width, 40 * EmuPerPixel);
  EXPECT_EQ(p.Height, 20 * EmuPerPixel);
  EXPECT_FALSE(s.AddPicture("GIF89a", 1, 1, 0, 0));
}

}  // namespace
}  // namespace ulvek
