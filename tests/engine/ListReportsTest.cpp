// The list reports over the stand-in server's list template (read from the
// repository): the column layout and widths, wide lists split into parts and
// joined into one sheet, pictogram cells, the message table's document and
// bad input. Every output is written and read back with the workbook reader.

#include <gtest/gtest.h>

#include <QFileInfo>

#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "reports/engine/ListReports.h"
#include "reports/workbook/Xlsx.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {
namespace {

// Runs ReportList and its layout helpers over generated tables whose cells name their own row and
// column, so a misplaced cell shows where it came from. Rows and Captions build the input,
// ListTemplate finds the template on disk, and the preview collects the result. WrittenAndRead
// then passes the workbook through an XLSX file before the checks, except where bad input is tried
// and the workbook in memory is enough. Two tests without a fixture cover the choice of columns
// per part and the sharing out of widths, on which the wide lists depend.
QString ListTemplate() {
  const QString path = QString::fromStdString(SourceDir()) + "/tests/peer/templates/report.xlsx";
  // A non-fatal check, because the fatal kind needs a function that returns void. The path is
  // returned even when the file is missing.
  EXPECT_TRUE(QFileInfo::exists(path)) << "list template missing: " << path.toStdString()
                                       << " (made by tests/peer/templates/make_templates.py)";
  return path;
}

// A result of rows x columns whose cells read "r<row>c<column>"; a column
// listed in pictures holds pictogram tags instead.
std::unique_ptr<TSQLUlvekTableDB> Rows(int rows, int columns, const std::vector<int>& pictures = {}) {
  // Columns are named from f0 on, and the cells follow row after row in one flat list, which must
  // hold rows times columns entries.
  std::vector<std::string> names;
  for (int c = 0; c < columns; ++c) names.push_back("f" + std::to_string(c));
  std::vector<std::optional<std::string>> cells;
  for (int r = 1; r <= rows; ++r)
    for (int c = 0; c < columns; ++c) {
      // The numbers in pictures count from 0, like the c in the cell texts.
      const bool picture = std::find(pictures.begin(), pictures.end(), c) != pictures.end();
      // Rows count from 1 and columns from 0: r5c11 is the fifth record's twelfth cell. On a sheet
      // with captions in row 3 it is expected at row 5 + 3, column 11 + 1.
      cells.emplace_back(picture ? std::string("#imageGHS02;GHS07")
                                 : "r" + std::to_string(r) + "c" + std::to_string(c));
    }
  return TSQLUlvekTableDB::FromCells(names, cells);
}

QStringList Captions(int columns) {
  // Numbered from 0 to match the cell texts of Rows, so "Sloupec 8" heads the cells ending in c8.
  QStringList out;
  for (int c = 0; c < columns; ++c) out << QStringLiteral("Sloupec %1").arg(c);
  return out;
}

// Adds the round trip through a file and the search for a caption to the engine fixture, which
// supplies dir, the previews and the message count.
class ListReportsTest : public EngineFixture {
 protected:
  // The output written as XLSX and read back.
  std::unique_ptr<TWorkbook> WrittenAndRead(TReportPreview& p, const QString& name) {
    const QString path = dir.path() + '/' + name;
    QString error;
    // Failures are recorded without ending the test, since the function returns a value. A failed
    // read gives a null pointer, so callers assert the result before using it.
    EXPECT_TRUE(WriteXlsxFile(*p.Workbook, path, &error)) << error.toStdString();
    TXlsxReadResult back = ReadXlsxFile(path);
    EXPECT_TRUE(back.Workbook) << back.Error.toStdString();
    // The move is needed: a member of a local object is not moved from by itself on return, and a
    // unique_ptr cannot be copied.
    return std::move(back.Workbook);
  }
  // The 1-based column of a text in a row, 0 when none.
  static int ColumnOf(const TWorksheet& sheet, int row, const QString& text) {
    // The leftmost match wins, so a search text should occur once in its row.
    for (int c = 1; c <= sheet.LastColumn(); ++c)
      if (sheet.Value(row, c).Text == text) return c;
    return 0;
  }
};

TEST(ColumnLayoutTest, ColumnsPerPartAndOrientationFollowTheTable) {
  struct Case {
    int Count;
    bool Fixed;
    int PerPart;
    bool Landscape;
  };
  // Up to ten columns stay in one part, which turns landscape from six on. Wider lists are split:
  // 11 and 12 into portrait parts of 6, 13 into 7 + 6, 15 into 8 + 7, 17 into 9 + 8 and 19 into 10
  // + 9, the last four in landscape. 41 and 201 also use parts of 6, but in landscape. With Fixed
  // set, 8 columns stay together while 9 go to parts of 6.
  const Case cases[] = {{0, false, 0, false},  {3, false, 3, false},   {5, false, 5, false},  {6, false, 6, true},
                        {7, false, 7, true},   {10, false, 10, true},  {11, false, 6, false}, {12, false, 6, false},
                        {21, false, 6, false}, {23, false, 6, false},  {13, false, 7, true},  {14, false, 7, true},
                        {15, false, 8, true},  {24, false, 8, true},   {31, false, 8, true},  {48, false, 8, true},
                        {17, false, 9, true},  {27, false, 9, true},   {45, false, 9, true},  {19, false, 10, true},
                        {30, false, 10, true}, {49, false, 10, true},  {200, false, 10, true}, {41, false, 6, true},
                        {201, false, 6, true}, {8, true, 8, true},     {9, true, 6, true},    {3, true, 3, true}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a layout that forgets to write its output
    // argument fails in every case.
    bool landscape = !c.Landscape;
    EXPECT_EQ(ColumnLayout(c.Count, landscape, c.Fixed, 8), c.PerPart) << c.Count << (c.Fixed ? " fixed" : "");
    EXPECT_EQ(landscape, c.Landscape) << c.Count << (c.Fixed ? " fixed" : "");
  }
}

TEST(NormalizeColumnWidthsTest, WidthsBecomeSharesThatAddUpToAHundred) {
  struct Case {
    std::vector<int> Widths;
    int PerPart;
    std::vector<int> Expected;
  };
  // Each part is scaled by its own sum: 100, 100, 300 add up to 500 and give 20, 20, 60. In the
  // third case 1000 of 2001 rounds to 50 and 1 of 2001 to 0; the empty column then takes 2 from
  // both others, giving 48, 48, 4. The total stays 100 per part, except where all widths are 0 and
  // nothing is divided.
  const Case cases[] = {
      {{100, 100, 300}, 3, {20, 20, 60}},
      {{1, 1, 1}, 3, {33, 33, 34}},                                // the last column takes the rounding
      {{1000, 1000, 1}, 3, {48, 48, 4}},                           // a column with no share gets 2 of each other's
      {{100, 100, 300, 50, 50}, 3, {20, 20, 60, 50, 50}},          // per part, the remainder on its own
      {{200, 200, 200, 200, 200, 200, 200, 1}, 8, {14, 14, 14, 14, 14, 14, 14, 2}},  // 98: the last takes 2
      {{1, 1000, 1000, 1000}, 4, {6, 31, 31, 32}},  // 0+33+33+34: the first gets 2 of each other's
      {{0, 0}, 2, {0, 0}},                                          // nothing to share
  };
  for (const Case& c : cases) {
    // The function changes the vector in place, so it works on a copy of the constant case.
    std::vector<int> widths = c.Widths;
    NormalizeColumnWidthsByParts(widths, c.PerPart);
    EXPECT_EQ(widths, c.Expected);
  }
}

TEST_F(ListReportsTest, PictureColumnsOnlyForRegisterTablesWithSymbolsSwitchedOn) {
  // The first flag goes with a column keyed ghs and the second with one keyed adr. A matching
  // column counts only with its flag on.
  TBasicData register0(all.get(), false, ldtable0);
  register0.Columns = std::make_shared<TColumnsInfo>();
  TColumnInfo ghs;
  ghs.Key = "ghs";
  register0.Columns->push_back(ghs);
  EXPECT_TRUE(HasPictureColumns(&register0, true, false));
  EXPECT_FALSE(HasPictureColumns(&register0, false, false));
  TBasicData other(all.get(), false, ldEccs);
  // Both tables share one column list, so the kind of the table is the sole difference behind the
  // opposite answer.
  other.Columns = register0.Columns;
  EXPECT_FALSE(HasPictureColumns(&other, true, true));
  TColumnInfo adr;
  adr.Key = "adr";
  TBasicData register1(all.get(), false, ldtable1);
  register1.Columns = std::make_shared<TColumnsInfo>();
  register1.Columns->push_back(adr);
  EXPECT_TRUE(HasPictureColumns(&register1, false, true));
  // A null table is accepted and has no picture columns, even with both flags on.
  EXPECT_FALSE(HasPictureColumns(nullptr, true, true));
}

TEST_F(ListReportsTest, TwelveColumnsArePrintedInTwoPortraitPartsJoinedIntoOneSheet) {
  auto p = NewPreview();
  // Column 8 falls in the second part, which holds columns 6 to 11, so the pictures have to
  // survive the joining of the parts.
  auto rows = Rows(5, 12, {8});
  auto sums = Rows(1, 12);
  p->ReplaceImageTags = true;
  // Both halves already add up to 100, 10+10+20+20+20+20 and 30+10+20+20+10+10, so sharing out per
  // part has nothing to change.
  p->ColumnWidths = {10, 10, 20, 20, 20, 20, 30, 10, 20, 20, 10, 10};
  // One alignment per column of the whole list, not per part.
  p->ColumnAligns = std::vector<int>(12, 0);
  ReportList(*p, {rows.get(), sums.get()}, QStringLiteral("Látky"), QStringLiteral("Sklad"),
             {QStringLiteral("Látky: sklad")}, Captions(12), ListTemplate());
  EXPECT_FALSE(p->HasError);
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
  EXPECT_EQ(p->ColumnsPerPage, 6);
  auto wb = WrittenAndRead(*p, "twelve.xlsx");
  ASSERT_TRUE(wb);
  ASSERT_EQ(wb->SheetCount(), 1);
  const TWorksheet& s = *wb->Sheet(0);
  EXPECT_EQ(s.Name(), QStringLiteral("Látky_ sklad"));
  // captions and rows side by side: part 2's columns follow part 1's
  for (int c = 0; c < 12; ++c) {
    EXPECT_EQ(ColumnOf(s, 3, QStringLiteral("Sloupec %1").arg(c)), c + 1) << c;
    // Column 8 is left out because its cells hold pictogram tags in place of the usual text.
    if (c != 8) EXPECT_EQ(s.Value(4, c + 1).Text, QStringLiteral("r1c%1").arg(c)) << c;
    EXPECT_GT(s.ColumnWidth(c + 1), 0) << "column " << c + 1 << " hidden";
  }
  EXPECT_EQ(s.Value(8, 12).Text, QStringLiteral("r5c11"));
  // the summary row below the records
  int sumRow = 0;
  // The summary is built by Rows too, so its first cell reads r1c0 just like the first record's.
  // The search therefore starts at row 9, below the five records in rows 4 to 8.
  for (int r = 9; r <= s.LastRow() && !sumRow; ++r)
    if (s.Value(r, 1).Text == QStringLiteral("r1c0")) sumRow = r;
  ASSERT_GT(sumRow, 0) << "no summary row";
  // Read from the same row as r1c0: the summaries of both parts must meet in one row.
  EXPECT_EQ(s.Value(sumRow, 12).Text, QStringLiteral("r1c11")) << "the summary row of the second part";
  // portrait, two pages wide
  EXPECT_EQ(s.PageSetup.Orientation, TOrientation::Portrait);
  EXPECT_TRUE(s.PageSetup.FitToPage);
  // One page for each of the two parts.
  EXPECT_EQ(s.PageSetup.FitWidth, 2);
  EXPECT_NEAR(s.PageSetup.TopMargin, 0.9055118110237, 1e-6);
  // the pictogram cells of the second part became pictures
  EXPECT_EQ(p->Workbook->Sheet(0)->Pictures.size(), size_t(5));
  for (int r = 4; r <= 8; ++r) EXPECT_FALSE(s.Value(r, 9).Text.contains("#image")) << r;
}

TEST_F(ListReportsTest, SevenColumnsAreOneLandscapePartAndFixedNineArePartsOfSix) {
  {
    auto p = NewPreview();
    auto rows = Rows(3, 7);
    ReportList(*p, {rows.get()}, QStringLiteral("Sedm"), {}, {QStringLiteral("Sedm")}, Captions(7), ListTemplate());
    EXPECT_EQ(p->ColumnsPerPage, 7);
    auto wb = WrittenAndRead(*p, "seven.xlsx");
    ASSERT_TRUE(wb);
    const TWorksheet& s = *wb->Sheet(0);
    EXPECT_EQ(s.PageSetup.Orientation, TOrientation::Landscape);
    // Landscape goes with a top margin of 1.0, where the portrait list above has about 0.9055.
    EXPECT_NEAR(s.PageSetup.TopMargin, 1.0, 1e-6);
    EXPECT_EQ(ColumnOf(s, 3, QStringLiteral("Sloupec 6")), 7);
    EXPECT_EQ(s.Value(6, 7).Text, QStringLiteral("r3c6"));
    EXPECT_EQ(s.ColumnWidth(8), 0) << "the template's unused columns stay hidden";
  }
  {
    auto p = NewPreview();
    auto rows = Rows(2, 9);
    // The final argument keeps the parts fixed. Nine columns split into 6 + 3, where without it
    // they would fit in one landscape part.
    ReportList(*p, {rows.get()}, QStringLiteral("Devět"), {}, {QStringLiteral("Devět")}, Captions(9), ListTemplate(),
               true);
    EXPECT_EQ(p->ColumnsPerPage, 6);
    auto wb = WrittenAndRead(*p, "nine.xlsx");
    ASSERT_TRUE(wb);
    const TWorksheet& s = *wb->Sheet(0);
    EXPECT_EQ(s.PageSetup.FitWidth, 2);
    // The ninth column is the third of the second part and has to follow directly after the six of
    // the first.
    EXPECT_EQ(ColumnOf(s, 3, QStringLiteral("Sloupec 8")), 9);
    EXPECT_EQ(s.Value(5, 9).Text, QStringLiteral("r2c8"));
    EXPECT_EQ(s.ColumnWidth(10), 0);
  }
}

TEST_F(ListReportsTest, BadInputEndsWithAReportOrTheErrorWorkbookAndNeverCrashes) {
  // more than twenty columns in one part: the columns beyond the twentieth are dropped
  {
    auto p = NewPreview();
    // A preset of 30 puts all 25 columns in one part, which is what brings the limit of twenty
    // into play.
    p->ColumnsPerPage = 30;
    auto rows = Rows(2, 25);
    ReportList(*p, {rows.get()}, QStringLiteral("Široký"), {}, {QStringLiteral("Široký")}, Captions(25),
               ListTemplate(), true);
    EXPECT_FALSE(p->HasError);
    ASSERT_EQ(p->Workbook->SheetCount(), 1);
    const TWorksheet& s = *p->Workbook->Sheet(0);
    // Columns in the cell texts count from 0, so r1c9 is the tenth and stays, while r1c20 is the
    // twenty-first and must be gone.
    EXPECT_EQ(ColumnOf(s, 4, QStringLiteral("r1c9")), 10);
    EXPECT_EQ(ColumnOf(s, 4, QStringLiteral("r1c20")), 0);
  }
  // no captions: an empty list, still a report
  {
    auto p = NewPreview();
    auto rows = Rows(2, 3);
    ReportList(*p, {rows.get()}, QStringLiteral("Prázdné"), {}, {QStringLiteral("Prázdné")}, {}, ListTemplate());
    EXPECT_FALSE(p->HasError);
    EXPECT_EQ(p->Workbook->SheetCount(), 1);
  }
  // no rows at all
  {
    auto p = NewPreview();
    // The list of results itself is empty here, which goes further than a result without rows.
    ReportList(*p, {}, QStringLiteral("Nic"), {}, {QStringLiteral("Nic")}, Captions(2), ListTemplate());
    EXPECT_FALSE(p->HasError);
  }
  // Checked before the missing template is tried, so it proves that the three cases above raised
  // no message.
  EXPECT_EQ(shown, 0) << lastShown.join(" | ").toStdString();
  // a missing template: the error workbook names it, shown once
  {
    auto p = NewPreview();
    auto rows = Rows(2, 3);
    const QString missing = dir.path() + "/no_report.xlsx";
    ReportList(*p, {rows.get()}, QStringLiteral("Chyba"), {}, {}, Captions(3), missing);
    EXPECT_EQ(shown, 1);
    ASSERT_GE(p->Workbook->SheetCount(), 1);
    bool named = false;
    const TWorksheet& s = *p->Workbook->Sheet(0);
    // Searches the whole sheet, because the test asks that the path is named but not in which
    // cell.
    for (int r = 1; r <= s.LastRow(); ++r)
      for (int c = 1; c <= s.LastColumn(); ++c)
        if (s.Value(r, c).Text.contains(missing)) named = true;
    EXPECT_TRUE(named);
  }
}

}  // namespace
}  // namespace ulvek::test
