// The tab-separated text output, byte for byte.

#include "reports/export/TextExport.h"

#include <gtest/gtest.h>

#include <QFile>

#include "reports/export/ExportError.h"
#include "tests/export/ExportTestSupport.h"

namespace ulvek {
namespace {

using test::ReadAll;

// Every case runs on the same sheet, so each expected text depends on ClearCells being called
// before fill. Together the cases fix the layout: the byte order mark comes even for an empty
// sheet, tabs part the columns, CRLF parts the rows, and neither follows the last cell or the last
// row.
TEST(TextExportTest, RowsAsDisplayedTextsWithTheirLastCells) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  TCellFormat money = wb.DefaultFormat();
  money.NumberFormat = NumberFormatFromCode("#,##0.00");
  const int moneyFormat = wb.AddFormat(money);

  struct Case {
    const char* name;
    std::function<void()> fill;
    QByteArray expected;
  } cases[] = {
      {"empty sheet", [] {}, "\xEF\xBB\xBF"},
      {"one cell", [&] { s.SetText(1, 1, "a"); },
       "\xEF\xBB\xBF"
       "a"},
      {"sparse row keeps its last cell",
       [&] {
         // The empty columns 2 to 4 still hold their places, so four tabs lie between column 1 and
         // column 5.
         s.SetText(1, 1, "first");
         s.SetText(1, 5, "fifth");
       },
       "\xEF\xBB\xBF"
       "first\t\t\t\tfifth"},
      {"row starting late, empty rows between, none after the last",
       [&] {
         // Two tabs stand for the empty columns 1 and 2, and row 2, which has no cells, still
         // gives an empty line, hence the two CRLF in a row.
         s.SetText(1, 3, "c1");
         s.SetText(3, 1, "a3");
         s.SetText(3, 2, "b3");
       },
       "\xEF\xBB\xBF"
       "\t\tc1\r\n\r\na3\tb3"},
      {"numbers as their format shows them",
       [&] {
         s.SetValue(1, 1, TCellValue::FromNumber(1234.5), moneyFormat);
         s.SetNumber(1, 2, 0.25);
       },
       "\xEF\xBB\xBF"
       "1,234.50\t0.25"},
      {"texts as they stand",
       [&] {
         // Nothing is quoted or escaped: the line feed inside a cell goes out bare, unlike the
         // CRLF that ends a row.
         s.SetText(1, 1, QString::fromUtf8("<b>Žluťoučký</b> & \"kůň\""));
         s.SetText(1, 2, QStringLiteral("line\nbreak"));
       },
       "\xEF\xBB\xBF"
       "<b>\xC5\xBD"
       "lu\xC5\xA5ou\xC4\x8Dk\xC3\xBD</b> & \"k\xC5\xAF\xC5\x88\"\tline\nbreak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.ClearCells();
    c.fill();
    EXPECT_EQ(TabSeparatedText(s).toStdString(), c.expected.toStdString());
  }
}

TEST(TextExportTest, WritesTheActiveSheetOverAnEarlierFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TWorkbook wb;
  wb.Sheet(0)->SetText(1, 1, "first sheet");
  wb.AddSheet("Second")->SetText(1, 2, "second sheet");
  // Sheets are counted from 0, so this picks the added one; its text in column 2 gives the leading
  // tab.
  wb.ActiveSheet = 1;
  const QString file = dir.filePath("out.json");
  QFile old(file);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // These 24 bytes are longer than the 16 written next, so a write that did not cut the old file
  // short would leave a tail.
  old.write("an older and longer file");
  old.close();
  WriteTabSeparatedText(wb, file);
  EXPECT_EQ(ReadAll(file), QByteArray("\xEF\xBB\xBF\tsecond sheet"));
  EXPECT_EQ(test::FolderEntries(dir.path()), QStringList{"out.json"});
}

TEST(TextExportTest, FailureNamesTheFileAndLeavesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A folder already holds this name, so no file can be written there; the other path fails
  // because its parent folder does not exist.
  ASSERT_TRUE(QDir(dir.path()).mkdir("taken.txt"));
  TWorkbook wb;
  wb.Sheet(0)->SetText(1, 1, "x");
  for (const QString& file : {dir.filePath("missing/out.txt"), dir.filePath("taken.txt")}) {
    SCOPED_TRACE(file.toStdString());
    try {
      WriteTabSeparatedText(wb, file);
      ADD_FAILURE() << "no failure";
    } catch (const EExportFailed& e) {
      EXPECT_TRUE(e.Message.contains(file)) << e.Message.toStdString();
    }
    // Checked after each failure: neither a partial file nor a newly made "missing" folder may
    // remain.
    EXPECT_EQ(test::FolderEntries(dir.path()), QStringList{"taken.txt"});
  }
}

}  // namespace
}  // namespace ulvek
