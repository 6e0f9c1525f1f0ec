// Pages of a sheet: page counts and break positions for the scale and fit
// settings, manual breaks, print titles, page order, hidden rows, print
// areas and sheets that are almost empty.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "reports/render/Paginator.h"
#include "reports/render/QtTextMeasurer.h"
#include "tests/render/RenderTestSupport.h"

namespace ulvek {
namespace {

class PaginatorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::ReportFontsReady()); }
  TSheetPages Pages(int sheet = 0) { return TPaginator(wb, measurer).Paginate(sheet); }
  std::vector<int> RowStarts(const TSheetPages& p) {
    std::vector<int> v;
    for (const TPageBand& b : p.RowBands) v.push_back(b.First);
    return v;
  }
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  TQtTextMeasurer measurer;
};

// A4 portrait with the default margins: 1123 - 2 x 72 page pixels of rows
// at 20 pixels = 48 rows a page; 794 - 2 x 67.2 of 64-pixel columns = 10.
TEST_F(PaginatorTest, A4AtFullScaleTakes48RowsAndTenColumnsAPage) {
  s.SetText(100, 12, "x");
  s.PageSetup.PaperSize = 9;
  const TSheetPages p = Pages();
  EXPECT_NEAR(p.Paper.width(), 793.7, 0.1);
  EXPECT_NEAR(p.Paper.height(), 1122.5, 0.1);
  ASSERT_EQ(p.RowBands.size(), 3u);
  EXPECT_EQ(p.RowBands[0], (TPageBand{1, 48}));
  EXPECT_EQ(p.RowBands[1], (TPageBand{49, 96}));
  EXPECT_EQ(p.RowBands[2], (TPageBand{97, 100}));
  ASSERT_EQ(p.ColBands.size(), 2u);
  EXPECT_EQ(p.ColBands[0], (TPageBand{1, 10}));
  EXPECT_EQ(p.ColBands[1], (TPageBand{11, 12}));
  EXPECT_EQ(p.PageCount(), 6);
}

TEST_F(PaginatorTest, ScaleAndFitSettingsGiveTheirPageCounts) {
  const struct {
    int scale;
    bool fit;
    int wide, tall;
    size_t rowPages, colPages;
    double effective;
  } cases[] = {
      {100, false, 1, 1, 5, 2, 1.0},  // 200 rows, 15 columns
      {50, false, 1, 1, 3, 1, 0.5},   {200, false, 1, 1, 9, 3, 2.0},
      {5, false, 1, 1, 1, 1, 0.1},     // clamped to 10 %
      {900, false, 1, 1, 17, 8, 4.0},  // clamped to 400 %
      {100, true, 1, 0, 0, 1, 0.68},   // one page wide, as tall as needed
      {100, true, 1, 1, 1, 1, 0.24},  {100, true, 0, 2, 2, 0, 0.48},
      {100, true, 0, 0, 5, 2, 1.0},  // fit to 0 x 0: no fitting
      {100, true, 5, 5, 5, 2, 1.0},  // fitting never enlarges
  };
  for (int r = 1; r <= 200; ++r) s.SetNumber(r, 15, r);
  for (const auto& c : cases) {
    s.PageSetup.Scale = c.scale;
    s.PageSetup.FitToPage = c.fit;
    s.PageSetup.FitWidth = c.wide;
    s.PageSetup.FitHeight = c.tall;
    const TSheetPages p = Pages();
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " fit " << c.fit << " " << c.wide << "x" << c.tall);
    EXPECT_NEAR(p.Scale, c.effective, 0.005);
    if (c.rowPages) {
      EXPECT_EQ(p.RowBands.size(), c.rowPages);
    }
    if (c.colPages) {
      EXPECT_EQ(p.ColBands.size(), c.colPages);
    }
    if (c.fit && c.wide) {
      EXPECT_LE(p.ColBands.size(), size_t(c.wide));
    }
    if (c.fit && c.tall) {
      EXPECT_LE(p.RowBands.size(), size_t(c.tall));
    }
  }
}

TEST_F(PaginatorTest, LandscapeLetterAndLegalAndA3AndA5) {
  s.SetText(1, 1, "x");
  const struct {
    int code;
    TOrientation o;
    double w, h;  // inches as printed
  } cases[] = {
      {1, TOrientation::Portrait, 8.5, 11},      {5, TOrientation::Portrait, 8.5, 14},
      {8, TOrientation::Portrait, 11.69, 16.54}, {11, TOrientation::Landscape, 8.27, 5.83},
      {9, TOrientation::Landscape, 11.69, 8.27}, {0, TOrientation::Default, 8.27, 11.69},
      {77, TOrientation::Default, 8.27, 11.69},
  };
  for (const auto& c : cases) {
    s.PageSetup.PaperSize = c.code;
    s.PageSetup.Orientation = c.o;
    const TSheetPages p = Pages();
    EXPECT_NEAR(p.Paper.width() / 96, c.w, 0.01) << c.code;
    EXPECT_NEAR(p.Paper.height() / 96, c.h, 0.01) << c.code;
  }
}

TEST_F(PaginatorTest, ManualBreaksEndPagesAndTallRowsMoveOn) {
  for (int r = 1; r <= 100; ++r) s.SetNumber(r, 1, r);
  s.PageSetup.RowBreaks = {10, 25, 25};
  s.SetRowHeight(30, 40 * 15);  // 40 pixels
  s.PageSetup.ColBreaks = {};
  const TSheetPages p = Pages();
  ASSERT_EQ(p.RowBands.size(), 4u);
  EXPECT_EQ(p.RowBands[0], (TPageBand{1, 10}));
  EXPECT_EQ(p.RowBands[1], (TPageBand{11, 25}));
  // from row 26: room for 48 rows of 20 pixels, row 30 takes two of them
  EXPECT_EQ(p.RowBands[2], (TPageBand{26, 72}));
  EXPECT_EQ(p.RowBands[3], (TPageBand{73, 100}));

  // a row taller than the page gets a page of its own
  TWorkbook wb2;
  wb2.Sheet(0)->SetText(3, 1, "tall");
  wb2.Sheet(0)->SetRowHeight(2, 409 * 20 * 2);
  const TSheetPages q = TPaginator(wb2, measurer).Paginate(0);
  ASSERT_EQ(q.RowBands.size(), 3u);
  EXPECT_EQ(q.RowBands[1], (TPageBand{2, 2}));
}

TEST_F(PaginatorTest, ColumnBreaksAndPageOrder) {
  s.SetText(60, 6, "x");
  s.PageSetup.ColBreaks = {3};
  TSheetPages p = Pages();
  ASSERT_EQ(p.ColBands.size(), 2u);
  ASSERT_EQ(p.RowBands.size(), 2u);
  // down, then over
  EXPECT_EQ(p.RowBand(1), (TPageBand{49, 60}));
  EXPECT_EQ(p.ColBand(1), (TPageBand{1, 3}));
  EXPECT_EQ(p.ColBand(2), (TPageBand{4, 6}));
  s.PageSetup.PageOrder = TPageOrder::OverThenDown;
  p = Pages();
  EXPECT_EQ(p.RowBand(1), (TPageBand{1, 48}));
  EXPECT_EQ(p.ColBand(1), (TPageBand{4, 6}));
  EXPECT_EQ(p.RowBand(2), (TPageBand{49, 60}));
}

TEST_F(PaginatorTest, PrintTitlesRepeatOnEveryLaterPageAndTakeTheirRoom) {
  for (int r = 1; r <= 150; ++r) s.SetNumber(r, 20, r);
  wb.SetPrintTitles(0, 1, 2, 1, 1);
  const TSheetPages p = Pages();
  EXPECT_EQ(p.TitleTop, 1);
  EXPECT_EQ(p.TitleBottom, 2);
  EXPECT_EQ(p.TitleLeft, 1);
  EXPECT_EQ(p.TitleRight, 1);
  ASSERT_GE(p.RowBands.size(), 3u);
  // the first page holds the titles as its own rows; later pages lose two rows to them
  EXPECT_EQ(p.RowBands[0], (TPageBand{1, 48}));
  EXPECT_EQ(p.RowBands[1], (TPageBand{49, 94}));
  EXPECT_FALSE(p.ShowsTitleRows(p.RowBands[0]));
  EXPECT_TRUE(p.ShowsTitleRows(p.RowBands[1]));
  EXPECT_EQ(p.ColBands[0], (TPageBand{1, 10}));
  EXPECT_EQ(p.ColBands[1], (TPageBand{11, 19}));
  EXPECT_TRUE(p.ShowsTitleColumns(p.ColBands[1]));
}

TEST_F(PaginatorTest, HiddenRowsAndColumnsTakeNoRoom) {
  for (int r = 1; r <= 60; ++r) s.SetNumber(r, 12, r);
  for (int r = 5; r <= 14; ++r) s.SetRowHidden(r, true);
  s.SetColumnHidden(2, true);
  s.SetColumnWidth(3, 0);
  const TSheetPages p = Pages();
  EXPECT_EQ(p.RowBands[0], (TPageBand{1, 58}));
  EXPECT_EQ(p.ColBands[0], (TPageBand{1, 12}));
}

TEST_F(PaginatorTest, PrintAreaWinsAndMayLieOutsideTheUsedRange) {
  s.SetText(1, 1, "a");
  wb.SetPrintArea(0, {200, 30, 250, 31});
  TSheetPages p = Pages();
  EXPECT_FALSE(p.Empty);
  EXPECT_EQ(p.Area, (TCellRange{200, 30, 250, 31}));
  EXPECT_EQ(p.RowBands.front().First, 200);
  EXPECT_EQ(p.RowBands.back().Last, 250);
  // whole columns print down to the last row
  s.SetText(70, 2, "b");
  wb.SetName({"_xlnm.Print_Area", 0, "Sheet1!$B:$C", false, {}});
  p = Pages();
  EXPECT_EQ(p.Area, (TCellRange{1, 2, 70, 3}));
  // an unreadable print area falls back to the used range
  wb.SetName({"_xlnm.Print_Area", 0, "Sheet1!#REF!", false, {}});
  p = Pages();
  EXPECT_EQ(p.Area, (TCellRange{1, 1, 70, 2}));
}

TEST_F(PaginatorTest, EmptySheetHasNoPagesAndMergedCellsAndPicturesWidenTheRange) {
  EXPECT_TRUE(Pages().Empty);
  EXPECT_EQ(Pages().PageCount(), 0);
  s.MergeCells({2, 2, 3, 14});
  ASSERT_TRUE(s.AddPicture(test::LogoPng(40, 20), 70, 4, 0, 0));
  const TSheetPages p = Pages();
  EXPECT_EQ(p.Area, (TCellRange{1, 1, 70, 14}));
}

TEST_F(PaginatorTest, OnlyCellInTheLastRowPaginatesWithoutWalkingRows) {
  s.SetText(MaxRows, 1, "end");
  s.SetRowHeight(500000, 600);  // one row of 40 pixels on the way
  QElapsedTimer t;
  t.start();
  const TSheetPages p = Pages();
  const qint64 ms = t.elapsed();
  EXPECT_EQ(p.RowBands.back().Last, MaxRows);
  // 1,048,576 rows of 20 pixels, 48 a page; the tall row shifts one row on
  EXPECT_EQ(p.RowBands.size(), size_t((MaxRows + 1 + 47) / 48));
  for (size_t i = 1; i < p.RowBands.size(); ++i) ASSERT_EQ(p.RowBands[i].First, p.RowBands[i - 1].Last + 1);
  EXPECT_LT(ms, 500);
}

// The time of a real run is the benchmark's (render_bench); this bound only
// catches walking the rows again per page, and holds on a loaded machine.
TEST_F(PaginatorTest, HundredThousandRowsPaginateWithinASecond) {
  for (int r = 1; r <= 100000; ++r) {
    s.SetNumber(r, 1, r);
    s.SetText(r, 8, "text");
  }
  for (int r = 10; r <= 100000; r += 97) s.SetRowHeight(r, 450);
  s.PageSetup.FitToPage = true;
  s.PageSetup.FitWidth = 1;
  s.PageSetup.FitHeight = 0;
  QElapsedTimer t;
  t.start();
  const TSheetPages p = Pages();
  const qint64 ms = t.elapsed();
  EXPECT_GT(p.RowBands.size(), 2000u);
  EXPECT_EQ(p.ColBands.size(), 1u);
  EXPECT_LT(ms, 1000) << "pagination of 100,000 rows took " << ms << " ms";
}

}  // namespace
}  // namespace ulvek
