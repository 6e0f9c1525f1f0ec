// Formulas copied with an offset, and everything with an address moved when
// rows or columns are inserted or deleted.

#include <gtest/gtest.h>

#include "reports/workbook/FormulaAdjust.h"

namespace ulvek {
namespace {

// Checks how references in formulas change, first as plain text and then through whole worksheets.
// TranslateFormulaText applies a copy offset, where "$" pins a coordinate; AdjustFormulaText
// applies a TShift, where absolute references move as well because the cells themselves moved. The
// text tests are tables of input, change and expected output. The sheet tests fill a workbook,
// call an insert, delete or copy method once or twice, and look at every kind of stored address
// that should have followed. Ranges are written as first row, first column, last row, last column,
// counted from 1.
struct TCopyCase {
  const char* In;
  int Rows, Cols;
  const char* Out;
};

TEST(FormulaCopy, RelativeReferencesFollowTheOffset) {
  // A coordinate that leaves the sheet turns the reference into #REF!: A1 moved up would be row 0,
  // and XFD is the last column, so one further right does not exist. One lost corner loses the
  // whole range, while a sheet prefix stays in front of the error. Quoted text and defined names
  // are not references and pass through unchanged.
  const TCopyCase cases[] = {
      {"A1+$A$1+A$1+$A1", 2, 1, "B3+$A$1+B$1+$A3"},
      {"SUM(B2:B3)", 3, 0, "SUM(B5:B6)"},
      {"SUM(B:B)", 5, 1, "SUM(C:C)"},
      {"SUM(2:3)", 1, 4, "SUM(3:4)"},
      {"Other!C3*2", -1, -1, "Other!B2*2"},
      {"A1", -1, 0, "#REF!"},
      {"Other!A1", 0, -1, "Other!#REF!"},
      {"SUM(A1:B2)", -1, 0, "SUM(#REF!)"},
      {"XFD1", 0, 1, "#REF!"},
      {"\"A1\"&Total", 3, 3, "\"A1\"&Total"},
  };
  for (const auto& c : cases) EXPECT_EQ(TranslateFormulaText(c.In, c.Rows, c.Cols).toStdString(), c.Out) << c.In;
}

TEST(FormulaCopy, SemiAbsoluteShiftsAbsoluteReferencesInsideTheBlock) {
  // Passing the block turns the mode on. An absolute reference then shifts only if it lies
  // entirely inside the block, so $B$1:$B$3 stays because row 1 is outside.
  const TCellRange block{2, 1, 3, 5};  // A2:E3, copied 2 rows down
  const std::pair<const char*, const char*> cases[] = {
      {"$B$2*$C$3", "$B$4*$C$5"},  // inside the block: shifts
      {"$B$1+$B$2", "$B$1+$B$4"},  // above the block: stays
      {"SUM($B$2:$B$3)", "SUM($B$4:$B$5)"},
      {"SUM($B$1:$B$3)", "SUM($B$1:$B$3)"},  // reaches outside: stays
      {"B2", "B4"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TranslateFormulaText(in, 2, 0, &block).toStdString(), out) << in;
  // Without the block pointer the same formula keeps its absolute references.
  EXPECT_EQ(TranslateFormulaText("$B$2*$C$3", 2, 0).toStdString(), "$B$2*$C$3") << "without the mode";
}

// One formula, the shift applied to it, and the text expected when the formula stands on the
// shifted sheet.
struct TShiftCase {
  const char* In;
  TShift Shift;
  const char* Out;
};

TEST(FormulaShift, InsertionAndDeletionRules) {
  // The fields are rows or columns, the first index affected, and the count, negative for
  // deletion. Two more numbers limit the shift to a span on the other axis.
  const TShift ins3{true, 3, 2};           // two rows inserted at row 3
  const TShift del3{true, 3, -2};          // rows 3..4 deleted
  const TShift insC{false, 2, 1};          // one column at B
  const TShift delC{false, 2, -1};         // column B deleted
  const TShift partIns{true, 3, 2, 2, 3};  // two rows at row 3, only columns B..C move
  // Deletion of rows 3 to 4 treats range ends separately. In A2:A6 the end moves from 6 to 4; in
  // A1:A3 the deleted end falls back to row 2; in A3:A6 the deleted start stays at row 3, where
  // old row 5 now stands. A range wholly inside the deleted rows becomes #REF!. For insertion,
  // A1048575 plus two rows passes the last row, 1048576, and is lost too.
  const TShiftCase cases[] = {
      {"SUM(B2:B2)", ins3, "SUM(B2:B2)"},  // ends above the insertion point
      {"SUM(B2:B3)", ins3, "SUM(B2:B5)"},  // starts above, ends at it: grows
      {"SUM(B3:B4)", ins3, "SUM(B5:B6)"},  // starts at it: moves
      {"A2+A3+$A$7", ins3, "A2+A5+$A$9"},  // absolute references move too
      {"SUM(A:A)+SUM(3:4)", ins3, "SUM(A:A)+SUM(5:6)"},
      {"SUM(2:3)", ins3, "SUM(2:5)"},
      {"A1048575", ins3, "#REF!"},  // pushed off the sheet
      {"A2+A3+A5", del3, "A2+#REF!+A3"},
      {"SUM(A2:A6)", del3, "SUM(A2:A4)"},  // spans the deleted rows: shrinks
      {"SUM(A3:A6)", del3, "SUM(A3:A4)"},
      {"SUM(A1:A3)", del3, "SUM(A1:A2)"},
      {"SUM(A3:B4)", del3, "SUM(#REF!)"},
      {"SUM(A:A)", del3, "SUM(A:A)"},
      {"A1+B1+C1+$C$1", insC, "A1+C1+D1+$D$1"},
      {"SUM(A1:B1)+SUM(A:B)", insC, "SUM(A1:C1)+SUM(A:C)"},
      {"SUM(1:1)", insC, "SUM(1:1)"},
      {"A1+B1+C1", delC, "A1+#REF!+B1"},
      {"SUM(A1:C1)", delC, "SUM(A1:B1)"},
      {"Other!B5+B5", ins3, "Other!B5+B7"},  // another sheet's references stay
      {"B5+C5+D5", partIns, "B7+C7+D5"},     // only areas inside B..C move
      {"SUM(B2:C3)+SUM(B2:D3)", partIns, "SUM(B2:C5)+SUM(B2:D3)"},
      {"SUM(5:5)", partIns, "SUM(5:5)"},
      {"Sheet1!B3", ins3, "Sheet1!B5"},
      {"'sheet1'!B3", ins3, "sheet1!B5"},
  };
  // The true says the formula is on the shifted sheet, so references without a sheet name move.
  // Named ones move only if the name matches "Sheet1", ignoring case.
  for (const auto& c : cases) EXPECT_EQ(AdjustFormulaText(c.In, c.Shift, true, "Sheet1").toStdString(), c.Out) << c.In;
  // With false, the bare B5 belongs to another sheet and stays, while Sheet1!B5 moves.
  EXPECT_EQ(AdjustFormulaText("B5+Sheet1!B5", ins3, false, "Sheet1").toStdString(), "B5+Sheet1!B7")
      << "a formula on another sheet";
  EXPECT_EQ(AdjustFormulaText("SUM(B5", ins3, true, "Sheet1").toStdString(), "SUM(B5") << "unread text stays";
}

// Rows 3 and 4 become new, so anything at row 3 or below moves down by two. Most kinds of address
// come with one entry that must move and, where it is cheap, a neighbour above row 3 that must
// not.
TEST(FormulaShift, SheetInsertRowsMovesEverythingWithAnAddress) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  TWorksheet& other = *wb.AddSheet("Other");
  s.SetText(1, 1, "head");
  s.SetNumber(2, 2, 10);
  s.SetNumber(3, 2, 20);
  s.SetFormula(4, 2, "SUM(B2:B3)");
  s.SetRowHeight(3, 600);
  other.SetFormula(1, 1, "Sheet1!B4*2");
  s.MergeCells({3, 1, 3, 3});
  s.MergeCells({1, 4, 5, 4});
  s.Comments.push_back({3, 2, "me", "note"});
  s.Comments.push_back({2, 2, "me", "stays"});
  s.Hyperlinks.push_back({{3, 1, 3, 1}, "https://example.org", {}, {}, {}});
  s.Pictures.push_back({});
  s.Pictures.back().Kind = TAnchorKind::TwoCell;
  // Both anchor corners lie at or below row 3, so the picture moves as a whole from rows 3 to 5 to
  // rows 5 to 7.
  s.Pictures.back().From = {3, 2, 100, 0};
  s.Pictures.back().To = {5, 3, 0, 0};
  s.PageSetup.RowBreaks = {1, 3};
  s.ConditionalFormats.push_back(
      "<conditionalFormatting xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" sqref=\"B2:B3 D9\">"
      "<cfRule type=\"expression\" priority=\"1\"><formula>B3&gt;$B$2</formula></cfRule></conditionalFormatting>");
  s.DataValidations =
      "<dataValidations xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"1\">"
      "<dataValidation type=\"list\" sqref=\"C3\"><formula1>$A$3:$A$9</formula1></dataValidation>"
      "</dataValidations>";
  wb.SetPrintArea(0, {1, 1, 4, 3});
  // The -1 makes the name workbook-wide; it is found below without a sheet index.
  wb.SetName({"Total", -1, "Sheet1!$B$4", false, {}});

  ASSERT_TRUE(s.InsertRows(3, 2));
  EXPECT_EQ(s.Value(5, 2).Number, 20);
  EXPECT_EQ(s.Value(2, 2).Number, 10);
  // The formula itself moved from row 4 to row 6, and its range grew to B5 because its last cell,
  // holding 20, is now there.
  EXPECT_EQ(s.Cell(6, 2)->Formula->Text, "SUM(B2:B5)");
  EXPECT_EQ(s.RowHeight(5), 600);
  // The shifted sheet has to update formulas on other sheets too, though their own cells do not
  // move.
  EXPECT_EQ(other.Cell(1, 1)->Formula->Text, "Sheet1!B6*2");
  EXPECT_EQ(s.MergedCells[0], (TCellRange{5, 1, 5, 3}));
  // This merge starts above the insertion and ends below it, so it grows from row 5 to row 7
  // instead of moving.
  EXPECT_EQ(s.MergedCells[1], (TCellRange{1, 4, 7, 4}));
  EXPECT_EQ(s.Comments[0].Row, 5);
  EXPECT_EQ(s.Comments[1].Row, 2);
  EXPECT_EQ(s.Hyperlinks[0].Range, (TCellRange{5, 1, 5, 1}));
  EXPECT_EQ(s.Pictures[0].From.Row, 5);
  EXPECT_EQ(s.Pictures[0].To.Row, 7);
  EXPECT_EQ(s.PageSetup.RowBreaks, (std::vector<int>{1, 5}));
  // Conditional formats and validations are kept as XML text, so the checks search for the
  // rewritten attribute and formula; indexOf gives -1 when the text is absent. Each range in a
  // sqref list is adjusted separately.
  EXPECT_NE(s.ConditionalFormats[0].indexOf("sqref=\"B2:B5 D11\""), -1) << s.ConditionalFormats[0].toStdString();
  // B3 moved with its row, while $B$2 stays because it is above the insertion, not because it is
  // absolute.
  EXPECT_NE(s.ConditionalFormats[0].indexOf("<formula>B5&gt;$B$2</formula>"), -1);
  EXPECT_NE(s.DataValidations.indexOf("sqref=\"C5\""), -1) << s.DataValidations.toStdString();
  EXPECT_NE(s.DataValidations.indexOf("$A$5:$A$11"), -1);
  EXPECT_EQ(wb.FindName("_xlnm.Print_Area", 0)->Formula, "Sheet1!$A$1:$C$6");
  EXPECT_EQ(wb.FindName("Total")->Formula, "Sheet1!$B$6");
}

// Rows 3 and 4 go, so old row 5 becomes row 3. Merges, comments, links, breaks and validations
// that lie wholly in the deleted rows must vanish; the ones reaching beyond them shrink or move
// up.
TEST(FormulaShift, SheetDeleteRowsDropsWhatWasInsideAndShrinksTheRest) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  for (int r = 1; r <= 6; ++r) s.SetNumber(r, 1, r);
  s.SetFormula(7, 1, "SUM(A1:A6)");
  s.SetFormula(8, 1, "A3+A5");
  s.MergeCells({3, 2, 4, 3});
  s.MergeCells({2, 4, 6, 4});
  s.Comments.push_back({3, 1, "me", "gone"});
  s.Hyperlinks.push_back({{4, 1, 4, 1}, "https://example.org", {}, {}, {}});
  s.PageSetup.RowBreaks = {3, 6};
  s.DataValidations =
      "<dataValidations xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"1\">"
      "<dataValidation type=\"whole\" sqref=\"A3:A4\"><formula1>1</formula1></dataValidation>"
      "</dataValidations>";
  ASSERT_TRUE(s.DeleteRows(3, 2));
  EXPECT_EQ(s.Value(3, 1).Number, 5);
  EXPECT_EQ(s.Cell(5, 1)->Formula->Text, "SUM(A1:A4)");
  // A direct reference to a deleted cell becomes #REF!, whereas the range in the formula above
  // only shrinks.
  EXPECT_EQ(s.Cell(6, 1)->Formula->Text, "#REF!+A3");
  ASSERT_EQ(s.MergedCells.size(), 1u);
  EXPECT_EQ(s.MergedCells[0], (TCellRange{2, 4, 4, 4}));
  EXPECT_TRUE(s.Comments.empty());
  EXPECT_TRUE(s.Hyperlinks.empty());
  // The break at row 3 is dropped and the one at 6 becomes 4.
  EXPECT_EQ(s.PageSetup.RowBreaks, (std::vector<int>{4}));
  // When its only rule loses its range, the whole text is emptied, so no dataValidations element
  // without rules is left.
  EXPECT_TRUE(s.DataValidations.isEmpty()) << s.DataValidations.toStdString();
}

TEST(FormulaShift, PartialInsertionMovesOnlyTheSpan) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  s.SetNumber(2, 1, 1);  // outside the span
  s.SetNumber(2, 2, 2);  // inside
  s.SetFormula(3, 2, "SUM(B2:B2)+A2");
  s.SetFormula(3, 4, "B2+A2");
  s.MergeCells({2, 2, 2, 3});  // inside B..C
  s.MergeCells({6, 1, 6, 2});  // straddles the boundary: stays
  // Inserts one row at row 2, but only columns 2 to 3 move down.
  ASSERT_TRUE(s.InsertRows(2, 1, 2, 3));
  EXPECT_EQ(s.Value(2, 1).Number, 1);
  EXPECT_EQ(s.Value(3, 2).Number, 2);
  EXPECT_EQ(s.Cell(2, 2), nullptr);
  // B2 followed its cell to B3, while A2 is outside the span and keeps its address.
  EXPECT_EQ(s.Cell(4, 2)->Formula->Text, "SUM(B3:B3)+A2");
  // D3 did not move, yet its reference to B2 must still follow the cell that did.
  EXPECT_EQ(s.Cell(3, 4)->Formula->Text, "B3+A2");
  EXPECT_EQ(s.MergedCells[0], (TCellRange{3, 2, 3, 3}));
  EXPECT_EQ(s.MergedCells[1], (TCellRange{6, 1, 6, 2}));
}

TEST(FormulaShift, ColumnsMoveWidthsAndCells) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  s.SetNumber(1, 1, 1);
  s.SetNumber(1, 2, 2);
  s.SetNumber(1, 3, 3);
  s.SetFormula(2, 3, "A1+B1+C1");
  s.SetColumnWidth(2, 5000);
  s.PageSetup.ColBreaks = {2};
  // Columns B and C become D and E, taking the width and the page break with them.
  ASSERT_TRUE(s.InsertColumns(2, 2));
  EXPECT_EQ(s.Value(1, 4).Number, 2);
  EXPECT_EQ(s.ColumnWidth(4), 5000);
  EXPECT_EQ(s.Cell(2, 5)->Formula->Text, "A1+D1+E1");
  EXPECT_EQ(s.PageSetup.ColBreaks, (std::vector<int>{4}));
  ASSERT_TRUE(s.DeleteColumns(1, 1));
  EXPECT_EQ(s.Value(1, 3).Number, 2);
  // Deleting column A moves the formula from E to D and leaves its first term without a cell.
  EXPECT_EQ(s.Cell(2, 4)->Formula->Text, "#REF!+C1+D1");
  // Rows count from 1, so row 0 is refused.
  EXPECT_FALSE(s.InsertRows(0, 1));
  // Column 16384 is the last one, so a second column to delete does not exist and the call is
  // refused.
  EXPECT_FALSE(s.DeleteColumns(16384, 2));
}

TEST(FormulaShift, CopiedCellsTranslateTheirFormulas) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  s.SetFormula(2, 2, "A2*$A$1");
  // The copy goes three rows down and one column right, so A2 becomes B5. Unlike an insertion,
  // copying leaves $A$1 alone and the original formula untouched.
  s.CopyCells(s, {2, 2, 2, 2}, 5, 3);
  EXPECT_EQ(s.Cell(5, 3)->Formula->Text, "B5*$A$1");
  EXPECT_EQ(s.Cell(2, 2)->Formula->Text, "A2*$A$1");
}

}  // namespace
}  // namespace ulvek
