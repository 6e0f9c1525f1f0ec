// Row bands filled on a sheet built with the workbook model: blocks per
// record, formulas that grow with the band, the X, FIXED and FIXEDn
// modifiers, empty bands, partial bands beside fixed columns and a row
// deleted inside a block.

#include "reports/template/BandFill.h"

#include <gtest/gtest.h>

#include "tests/template/TemplateTestSupport.h"

namespace ulvek::test {
namespace {

// Each test lays out template cells with Put, marks bands with Name, supplies rows with Records,
// calls Fill once and reads the result back with Column. Fill rewrites the sheet in place, so the
// template is gone afterwards and all input has to be there before it.
class BandFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wb.RenameSheet(0, QStringLiteral("List"));
    sheet = wb.Sheet(0);
  }
  void Put(const char* cell, const char* text) {
    int row = 0, col = 0;
    // A failed assertion leaves only this helper, not the test that called it, so the cell is
    // named in the message.
    ASSERT_TRUE(ParseCellReference(cell, row, col)) << cell;
    // The "=" only selects a formula and is not stored; Column puts it back when it prints one.
    if (text[0] == '=') sheet->SetFormula(row, col, QString::fromUtf8(text + 1));
    else sheet->SetText(row, col, QString::fromUtf8(text));
  }
  void Name(const char* name, const char* formula) {
    // The -1 makes the name global to the workbook rather than local to one sheet.
    wb.DefinedNames.push_back({QString::fromUtf8(name), -1, QString::fromUtf8(formula), false, {}});
  }
  // A table "record" with columns c0, c1 and the given rows.
  void Records(std::vector<std::pair<const char*, const char*>> rows, const char* name = "record") {
    // Both columns are always present, so a test that needs only c0 passes "" for c1. An empty
    // list still registers the table, which is what the empty-band tests rely on.
    auto t = std::make_shared<TDataTable>(QStringList{"c0", "c1"});
    for (const auto& [a, b] : rows)
      t->AddRow(TTemplateValues{TTemplateValue::FromText(QString::fromUtf8(a)),
                                TTemplateValue::FromText(QString::fromUtf8(b))});
    report.AddTable(QString::fromUtf8(name), t);
  }
  void Fill() {
    // The tree is built here from the defined names, and a band whose table is not yet in the
    // report would be refused, so Records has to run first.
    const TBand root = BuildBandTree(wb, 0, [this](const QString& t) { return report.HasTable(t); });
    TSheetFill(report, *sheet).FillSheet(root);
  }
  QString Error() {
    try {
      Fill();
    } catch (const ETemplateError& e) {
      return e.Message();
    }
    return {};
  }
  // Column `col` from row 1 to `last`, rows joined by "|"; formulas as "=text".
  QString Column(int col, int last) {
    QStringList out;
    for (int row = 1; row <= last; ++row) {
      const TCell* c = sheet->Cell(row, col);
      // A missing cell and a cell with empty text both print as nothing between two bars.
      out << (!c ? QString() : c->Formula ? "=" + c->Formula->Text : c->Value.Text);
    }
    return out.join('|');
  }
  TWorkbook wb;
  TWorksheet* sheet = nullptr;
  // Keeps a pointer to wb, so wb has to stay declared above it.
  TTemplateReport report{&wb};
};

// Three records in a one-row band insert two rows, which would move "Count" from row 6 to row 8. X
// also takes away the blank row below the band, so it lands on row 7, and B4:B5 ends as B4:B6.
TEST_F(BandFillTest, ListWithXBandAndTotals) {
  report.SetValue(QStringLiteral("Title"), "Substances");
  Put("A1", "<#Title;Report>");
  Put("A3", "Name");
  Put("A4", "<#record.c0>");
  Put("B4", "<#record.c1>");
  Put("C4", "=B4&\"!\"");
  Put("A6", "Count");
  Put("B6", "=COUNTA(B4:B5)");
  sheet->SetRowHeight(4, 400);
  sheet->MergeCells({4, 4, 4, 5});
  // A whole-row band written as a range still copies its row's height.
  Name("__record__X", "List!$A$4:$E$4");
  Records({{"Acetone", "H225"}, {"Ethanol", "H319"}, {"Toluene", "H361d"}});
  Fill();
  EXPECT_EQ(Column(1, 8), "Substances||Name|Acetone|Ethanol|Toluene|Count|");
  EXPECT_EQ(Column(2, 8), "|||H225|H319|H361d|=COUNTA(B4:B6)|");
  EXPECT_EQ(Column(3, 7), "|||=B4&\"!\"|=B5&\"!\"|=B6&\"!\"|");
  for (int row = 4; row <= 6; ++row) EXPECT_EQ(sheet->RowHeight(row), 400) << row;
  // Row 7 is the "Count" row, where the copied height has to stop.
  EXPECT_NE(sheet->RowHeight(7), 400);
  const std::vector<TCellRange> merged{{4, 4, 4, 5}, {5, 4, 5, 5}, {6, 4, 6, 5}};
  EXPECT_EQ(sheet->MergedCells, merged);
}

// Every record takes a block of two rows: 2-3, 4-5 and 6-7. The two extra blocks push "end" from
// row 5 to row 9, and #RowPos counts from 0.
TEST_F(BandFillTest, MultiRowBlocksInRecordOrder) {
  Put("A2", "<#record.c0>");
  Put("B3", "<#record.c1> (<#record.#RowPos>)");
  Put("A5", "end");
  Name("__record__", "List!$2:$3");
  Records({{"a", "1"}, {"b", "2"}, {"c", "3"}});
  Fill();
  EXPECT_EQ(Column(1, 9), "|a||b||c|||end");
  EXPECT_EQ(Column(2, 7), "||1 (0)||2 (1)||3 (2)");
}

TEST_F(BandFillTest, EmptyBandRemovesItsRows) {
  Put("A2", "Before");
  Put("A3", "<#record.c0>");
  Put("A4", "<#record.c1>");
  Put("A5", "Total");
  Put("B5", "=COUNTA(A2:A4)");
  Name("__record__X", "List!$3:$4");
  Records({});
  Fill();
  // The band's rows go, and X removes nothing more for an empty band.
  EXPECT_EQ(Column(1, 4), "|Before|Total|");
  // With rows 3 and 4 gone, the formula moves from row 5 to row 3 and its range shrinks to the one
  // row left.
  EXPECT_EQ(Column(2, 3), "||=COUNTA(A2:A2)");
}

// FIXED inserts nothing: the records are written over rows 3 to 5, "below" stays in row 7, and B5
// is untouched because the band covers column A only.
TEST_F(BandFillTest, FixedBandOverwritesTheRowsBelow) {
  Put("A3", "<#record.c0>");
  Put("B5", "kept");
  Put("A7", "below");
  Name("_record_FIXED", "List!$A$3:$A$3");
  Records({{"a", ""}, {"b", ""}, {"c", ""}});
  Fill();
  EXPECT_EQ(Column(1, 7), "||a|b|c||below");
  EXPECT_EQ(Column(2, 5), "||||kept");
}

// Unlike a plain empty band, a FIXED one keeps its row: the tag's text is cleared, but the format
// and the rows below stay in place.
TEST_F(BandFillTest, EmptyFixedBandKeepsItsFormats) {
  Put("A3", "<#record.c0>");
  TCellFormat bold;
  bold.Font.Bold = true;
  const int format = wb.AddFormat(bold);
  sheet->SetCellFormat(3, 1, format);
  Put("A4", "below");
  Name("__record__FIXED", "List!$3:$3");
  Records({});
  Fill();
  EXPECT_EQ(Column(1, 4), "|||below");
  EXPECT_EQ(sheet->CellFormat(3, 1), format);
}

// The first two of four records use rows 3 and 4, replacing "spare". The other two insert rows
// after them, so "below" moves from 5 to 7 and the formula from 6 to 8, while its range A3:A4 lies
// above the insertion and does not grow.
TEST_F(BandFillTest, FixedNOverwritesNBlocksAndInsertsTheRest) {
  Put("A3", "<#record.c0>");
  Put("A4", "spare");
  Put("A5", "below");
  Put("B6", "=COUNTA(A3:A4)");
  Name("__record__FIXED2", "List!$3:$3");
  Records({{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}});
  Fill();
  EXPECT_EQ(Column(1, 7), "||a|b|c|d|below");
  EXPECT_EQ(Column(2, 8), "|||||||=COUNTA(A3:A4)");
}

// The two new rows shift cells in columns B and C only: "after" goes from B3 to B5, while A3 and
// D3 stay where they were.
TEST_F(BandFillTest, PartialBandMovesOnlyItsColumns) {
  Put("A2", "fixed 1");
  Put("A3", "fixed 2");
  Put("B2", "<#record.c0>");
  Put("B3", "after");
  Put("D3", "right");
  Name("_record_", "List!$B$2:$C$2");
  Records({{"a", ""}, {"b", ""}, {"c", ""}});
  Fill();
  EXPECT_EQ(Column(1, 5), "|fixed 1|fixed 2||");
  EXPECT_EQ(Column(2, 5), "|a|b|c|after");
  EXPECT_EQ(Column(4, 5), "||right||");
}

// Aliases let one table fill two bands. The header adds two rows, so the first record band starts
// at row 5 instead of 3; its own extra row puts the second at row 7, and "end" goes from 6 to 10.
TEST_F(BandFillTest, SiblingBandsFollowTheRowsAboveThem) {
  Put("A1", "<#header.c0>");
  Put("A3", "<#record.c0>");
  Put("A4", "<#record.c1>");
  Put("A6", "end");
  Name("__header__", "List!$1:$1");
  Name("__record__..ALIAS..first", "List!$3:$3");
  Name("__record__..ALIAS..second", "List!$4:$4");
  Records({{"H1", ""}, {"H2", ""}, {"H3", ""}}, "header");
  Records({{"a", "x"}, {"b", "y"}});
  Fill();
  EXPECT_EQ(Column(1, 10), "H1|H2|H3||a|b|x|y||end");
}

// The text would not do as a tag, yet it survives unread; its row still moves from 4 to 5 when the
// band above grows.
TEST_F(BandFillTest, IgnoredRangesAreLeftAsWritten) {
  Put("A2", "<#record.c0>");
  Put("A4", "<#not evaluated>");
  Name("__record__", "List!$2:$2");
  Name("__.notes__", "List!$4:$4");
  Records({{"a", ""}, {"b", ""}});
  Fill();
  EXPECT_EQ(Column(1, 5), "|a|b||<#not evaluated>");
}

TEST_F(BandFillTest, DeleteRowInsideABandRemovesThatBlocksRow) {
  Put("A2", "<#record.c0>");
  Put("B2", "<#if(<#record.c1>=\"\";<#delete row>;)>");
  Put("A4", "=COUNTA(A2:A3)");
  Name("__record__X", "List!$2:$2");
  Records({{"a", "1"}, {"b", ""}, {"c", "3"}});
  Fill();
  // The deleted row and the X band's empty row are gone; the total counts the rest.
  EXPECT_EQ(Column(1, 5), "|a|c|=COUNTA(A2:A3)|");
}

// The first record fits exactly in the sheet's last two rows and the second does not. The message
// names the band's first cell, not the row that is out of reach.
TEST_F(BandFillTest, BandBeyondTheLastRowIsALimitError) {
  Put("A2", "<#record.c0>");
  Name("__record__", "List!$1048575:$1048576");
  Records({{"a", ""}, {"b", ""}});
  EXPECT_EQ(Error(), "List!A1048575: band \"__record__\" needs more than 1048576 rows");
}

}  // namespace
}  // namespace ulvek::test
