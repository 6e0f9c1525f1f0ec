// What a cell is drawn with: colours by RGB, palette and theme with tint,
// and the conditional formats of the kinds "cell value" and "expression".

#include <gtest/gtest.h>

#include "reports/render/CellPainter.h"
#include "reports/render/Colors.h"
#include "reports/render/ConditionalFormats.h"
#include "reports/render/RenderPage.h"

namespace ulvek {
namespace {

TEST(CellColors, RgbPaletteAndThemeWithTint) {
  TWorkbook wb;
  const QColor automatic(1, 2, 3);
  // The automatic colour is an odd value that no other case expects, so a fallback cannot pass for
  // a real result. It is returned for index 64, for an automatic or unset colour, and for theme
  // index 12, one past the last of the twelve entries.
  const struct {
    TCellColor color;
    QColor drawn;
  } cases[] = {
      {TCellColor::FromRgb(0xFF112233), QColor(0x11, 0x22, 0x33)},
      {TCellColor::FromRgb(0x00112233), QColor(0x11, 0x22, 0x33)},  // alpha 0 still drawn
      {TCellColor::FromIndex(2), QColor(255, 0, 0)},
      {TCellColor::FromIndex(64), automatic},
      {TCellColor{TCellColor::Auto}, automatic},
      {TCellColor{}, automatic},
      {TCellColor::FromTheme(1), QColor(0, 0, 0)},        // dark 1: text
      {TCellColor::FromTheme(0), QColor(255, 255, 255)},  // light 1: background
      {TCellColor::FromTheme(4), QColor(0x44, 0x72, 0xC4)},
      {TCellColor::FromTheme(0, -0.5), QColor(128, 128, 128)},
      {TCellColor::FromTheme(1, 0.5), QColor(128, 128, 128)},
      {TCellColor::FromTheme(12), automatic},
  };
  for (const auto& c : cases) {
    const QColor got = ResolveColor(wb, c.color, automatic);
    // One step of tolerance per channel covers the rounding of tints: white darkened by half is
    // 127.5, which may come out as 127 or 128.
    EXPECT_NEAR(got.red(), c.drawn.red(), 1) << int(c.color.Kind) << "/" << c.color.Index;
    EXPECT_NEAR(got.green(), c.drawn.green(), 1) << int(c.color.Kind) << "/" << c.color.Index;
    EXPECT_NEAR(got.blue(), c.drawn.blue(), 1) << int(c.color.Kind) << "/" << c.color.Index;
  }
  // a workbook's own theme wins over the default one
  wb.ThemeColors = {0xFF101010, 0xFFF0F0F0, 0, 0, 0xFF00FF00, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ResolveColor(wb, TCellColor::FromTheme(4), automatic), QColor(0, 255, 0));
  // The list stores the dark colour of the first pair before the light one, while theme indexes
  // count light first. Index 1 therefore reads entry 0, 0xFF101010, which is 16 in each channel;
  // index 4 above reads entry 4 unchanged.
  EXPECT_EQ(ResolveColor(wb, TCellColor::FromTheme(1), automatic), QColor(16, 16, 16));
}

// Each case gets its own workbook with one rule over A1:A5, and the value under test stands in A3.
// The rule's only effect is bold, so the return value and the font must agree.
TEST(ConditionalFormats, CellValueOperatorsCompareLikeTheSpreadsheet) {
  const struct {
    const char* op;
    const char* f1;
    const char* f2;
    TCellValue value;
    bool holds;
  } cases[] = {
      {"greaterThan", "5", "", TCellValue::FromNumber(6), true},
      {"greaterThan", "5", "", TCellValue::FromNumber(5), false},
      {"greaterThanOrEqual", "5", "", TCellValue::FromNumber(5), true},
      {"lessThan", "5", "", TCellValue::FromNumber(-1), true},
      {"lessThanOrEqual", "5", "", TCellValue::FromNumber(5.5), false},
      {"equal", "\"abc\"", "", TCellValue::FromText("ABC"), true},
      {"notEqual", "\"abc\"", "", TCellValue::FromText("abd"), true},
      {"between", "1", "10", TCellValue::FromNumber(10), true},
      {"between", "1", "10", TCellValue::FromNumber(11), false},
      {"notBetween", "1", "10", TCellValue::FromNumber(0), true},
      {"greaterThan", "$B$1", "", TCellValue::FromNumber(8), true},  // B1 holds 7
      {"greaterThan", "5", "", TCellValue::FromText("x"), true},     // texts sort after numbers
      {"equal", "0", "", TCellValue{}, true},                        // empty counts as 0
      {"equal", "5", "", TCellValue::FromError("#N/A"), false},
      {"unknownOperator", "5", "", TCellValue::FromNumber(5), false},
  };
  for (const auto& c : cases) {
    TWorkbook wb;
    TWorksheet& s = *wb.Sheet(0);
    // Row 1, column 2 is B1, the cell that the formula $B$1 refers to: 8 is greater than 7, so
    // that case holds.
    s.SetNumber(1, 2, 7);
    s.SetValue(3, 1, c.value);
    wb.DifferentialFormats.push_back("<dxf><font><b/></font></dxf>");
    // The rule is handed over as the raw XML of the sheet. Quotes in a text operand are escaped,
    // and dxfId 0 points to the format pushed just above.
    QByteArray xml =
        "<conditionalFormatting sqref=\"A1:A5\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" operator=\"" +
        QByteArray(c.op) + "\"><formula>" + QByteArray(c.f1).replace("\"", "&quot;") + "</formula>";
    // Only the between operators have a second operand. Both bounds belong to the range, so 10
    // lies between 1 and 10 and 11 does not.
    if (*c.f2) xml += "<formula>" + QByteArray(c.f2) + "</formula>";
    xml += "</cfRule></conditionalFormatting>";
    s.ConditionalFormats.push_back(xml);
    TConditionalFormats rules(wb, s);
    TCellFormat f;
    EXPECT_EQ(rules.Apply(3, 1, f), c.holds) << c.op << " " << c.f1;
    EXPECT_EQ(f.Font.Bold, c.holds) << c.op << " " << c.f1;
    TCellFormat outside;
    // A6 is the first row below the rule's range, so the format must stay untouched whatever the
    // operator.
    EXPECT_FALSE(rules.Apply(6, 1, outside));
  }
}

TEST(ConditionalFormats, ExpressionsFollowTheCellAndPrioritiesDecide) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  for (int r = 1; r <= 4; ++r) {
    s.SetNumber(r, 1, r);
    s.SetText(r, 2, r % 2 ? "odd" : "even");
  }
  wb.DifferentialFormats.push_back(
      "<dxf><font><i/><color rgb=\"FFFF0000\"/></font><fill><patternFill><bgColor "
      "rgb=\"FFFFC7CE\"/></patternFill></fill>"
      "<border><left style=\"thick\"><color rgb=\"FF0000FF\"/></left></border></dxf>");
  wb.DifferentialFormats.push_back("<dxf><font><color rgb=\"FF00FF00\"/></font></dxf>");
  // Formulas are written for B1, the top left cell of the range, and shift with the cell tested.
  // For B3 the first becomes $A3>2, which holds, and the second B3="even", which does not. For B1
  // neither holds. The data bar rule adds nothing here and must not disturb the other two.
  s.ConditionalFormats.push_back(
      "<conditionalFormatting sqref=\"B1:B4\"><cfRule type=\"expression\" dxfId=\"0\" priority=\"2\">"
      "<formula>$A1&gt;2</formula></cfRule><cfRule type=\"expression\" dxfId=\"1\" priority=\"1\">"
      "<formula>B1=\"even\"</formula></cfRule><cfRule type=\"dataBar\" priority=\"3\"/></conditionalFormatting>");
  TConditionalFormats rules(wb, s);
  TCellFormat f1, f3, f4;
  EXPECT_FALSE(rules.Apply(1, 2, f1));
  EXPECT_TRUE(rules.Apply(3, 2, f3));
  EXPECT_TRUE(f3.Font.Italic);
  EXPECT_EQ(f3.Font.Color, TCellColor::FromRgb(0xFFFF0000));
  // The differential format states only a background colour, yet it comes out as a solid fill with
  // that colour as the foreground, which is where a solid fill keeps its visible colour.
  EXPECT_EQ(f3.Fill.Pattern, TFillPattern::Solid);
  EXPECT_EQ(f3.Fill.FgColor, TCellColor::FromRgb(0xFFFFC7CE));
  EXPECT_EQ(f3.Border.Left.Style, TBorderStyle::Thick);
  EXPECT_EQ(f3.Border.Left.Color, TCellColor::FromRgb(0xFF0000FF));
  // both rules hold in row 4: the first by priority gives the colour
  EXPECT_TRUE(rules.Apply(4, 2, f4));
  // Priority is settled per property, not per rule. The green colour comes from priority 1, which
  // says nothing about italics, so the italics of priority 2 still apply.
  EXPECT_TRUE(f4.Font.Italic);
  EXPECT_EQ(f4.Font.Color, TCellColor::FromRgb(0xFF00FF00));
}

TEST(ConditionalFormats, BrokenRulesAreLeftOut) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  s.SetNumber(1, 1, 1);
  wb.DifferentialFormats.push_back("<dxf><font><b/></font></dxf>");
  // In turn: a format index beyond the single entry, an unreadable range, a formula that does not
  // parse, cut-off XML and an empty string. A1 holds 1, so the first two comparisons would be true
  // if their rules were accepted.
  for (const char* xml : {"<conditionalFormatting sqref=\"A1\"><cfRule type=\"cellIs\" dxfId=\"9\" operator=\"equal\">"
                          "<formula>1</formula></cfRule></conditionalFormatting>",
                          "<conditionalFormatting sqref=\"nonsense\"><cfRule type=\"cellIs\" dxfId=\"0\" "
                          "operator=\"equal\"><formula>1</formula></cfRule></conditionalFormatting>",
                          "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" dxfId=\"0\">"
                          "<formula>((</formula></cfRule></conditionalFormatting>",
                          "<conditionalFormatting", ""})
    s.ConditionalFormats.push_back(xml);
  TConditionalFormats rules(wb, s);
  TCellFormat f;
  EXPECT_FALSE(rules.Apply(1, 1, f));
  EXPECT_FALSE(f.Font.Bold);
  // The optional tells "not stated" from "false", so a cut-off format must leave the property
  // unset and not switch bold off.
  EXPECT_FALSE(ReadDifferentialFormat("<dxf><font>").Bold.has_value());
}

TEST(CellPainter, ShownTextsAndFormatsOfRowsAndColumns) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  TCellFormat money = wb.DefaultFormat();
  // The second section serves negative numbers and writes its own minus sign, so -2 is shown as
  // "-2.00" in blue, without a doubled sign.
  money.NumberFormat = NumberFormatFromCode("[Red]#,##0.00;[Blue]-#,##0.00");
  const int m = wb.AddFormat(money);
  s.SetValue(1, 1, TCellValue::FromNumber(1234.5), m);
  s.SetValue(2, 1, TCellValue::FromNumber(-2), m);
  TCellFormat bold = wb.DefaultFormat();
  bold.Font.Bold = true;
  // Formats are set on row 5 and column 3 as a whole, with no cells stored there, so the checks at
  // the end see what an empty cell inherits.
  s.RowData(5)->Format = wb.AddFormat(bold);
  TCellFormat italic = wb.DefaultFormat();
  italic.Font.Italic = true;
  s.ColumnData(3).Format = wb.AddFormat(italic);
  s.SetText(6, 6, "x");
  TWorkbookPages pages(wb, 0);
  TCellPainter painter(wb, pages.SheetOf(0), {});
  QColor c;
  EXPECT_EQ(painter.ShownText(1, 1, wb.Format(m), &c), "1,234.50");
  EXPECT_EQ(c, QColor(255, 0, 0));
  EXPECT_EQ(painter.ShownText(2, 1, wb.Format(m), &c), "-2.00");
  EXPECT_EQ(c, QColor(0, 0, 255));
  EXPECT_EQ(painter.ShownText(6, 6, wb.DefaultFormat(), &c), "x");
  // The variable still held blue from the call before, so ShownText has to reset it when the
  // number format names no colour.
  EXPECT_FALSE(c.isValid());
  EXPECT_TRUE(painter.EffectiveFormat(5, 2).Font.Bold);
  EXPECT_TRUE(painter.EffectiveFormat(4, 3).Font.Italic);
  EXPECT_TRUE(painter.EffectiveFormat(5, 3).Font.Bold);  // the row's format before the column's
  EXPECT_FALSE(painter.EffectiveFormat(4, 2).Font.Bold);
}

}  // namespace
}  // namespace ulvek
