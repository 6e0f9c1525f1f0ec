// A deep copy of a workbook: the same file when written, and nothing shared
// that one of the two could change under the other.

#include <gtest/gtest.h>

#include <QDateTime>

#include "reports/workbook/Xlsx.h"
#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek {
namespace {

TEST(WorkbookCloneTest, WritesTheSameFileAsTheOriginal) {
  for (const char* fixture : {"features.xlsx", "quirks.xlsx", "carried.xlsx"}) {
    SCOPED_TRACE(fixture);
    auto wb = test::LoadWorkbookFixture(fixture);
    ASSERT_TRUE(wb);
    wb->ActiveSheet = wb->SheetCount() - 1;
    // a workbook without dates is written with the current time: two writes
    // a second apart would differ there
    wb->Created = wb->Modified = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    auto copy = wb->Clone();
    EXPECT_EQ(WriteXlsx(*copy), WriteXlsx(*wb));
    EXPECT_EQ(copy->ActiveSheet, wb->ActiveSheet);
    for (int i = 0; i < copy->SheetCount(); ++i) EXPECT_EQ(copy->Sheet(i)->Workbook(), copy.get()) << i;
  }
}

TEST(WorkbookCloneTest, ChangesToOneLeaveTheOtherAlone) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  s.SetNumber(1, 1, 2);
  s.SetFormula(2, 1, "A1*3", TCellValue::FromNumber(6));
  s.SetValue(3, 1, TCellValue::FromRichText({{"bold", TFont{}}, {" plain", std::nullopt}}));
  s.MergeCells({4, 1, 4, 3});
  wb.AddSheet("Second")->SetText(1, 1, "second");
  wb.SetPrintArea(0, {1, 1, 4, 3});

  const TDefinedName* area = wb.FindName("_xlnm.Print_Area", 0);
  ASSERT_TRUE(area);
  const QString areaBefore = area->Formula;

  auto copy = wb.Clone();
  copy->Sheet(0)->SetNumber(1, 1, 5);
  copy->Sheet(0)->InsertRows(1, 2);
  copy->RenameSheet(1, "Renamed");
  copy->Sheet(0)->HeaderFooter.DefaultHeader = "&Cchanged";
  copy->AddFormat(TCellFormat{});

  EXPECT_EQ(s.Value(1, 1).Number, 2);
  EXPECT_EQ(s.Cell(2, 1)->Formula->Text, "A1*3");
  EXPECT_EQ(copy->Sheet(0)->Cell(4, 1)->Formula->Text, "A3*3") << "the copy's formula moved with its rows";
  EXPECT_NE(copy->Sheet(0)->Cell(4, 1)->Formula.get(), s.Cell(2, 1)->Formula.get()) << "formulas of its own";
  EXPECT_EQ(wb.Sheet(1)->Name(), "Second");
  EXPECT_TRUE(s.HeaderFooter.DefaultHeader.isEmpty());
  EXPECT_EQ(s.MergedCells.front(), (TCellRange{4, 1, 4, 3}));
  EXPECT_EQ(wb.FindName("_xlnm.Print_Area", 0)->Formula, areaBefore);
  EXPECT_NE(copy->FindName("_xlnm.Print_Area", 0)->Formula, areaBefore) << "the copy's area moved with its rows";
}

}  // namespace
}  // namespace ulvek
