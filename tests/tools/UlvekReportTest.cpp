/*
 * Starts the built report tool as a child process over fixture templates and JSON data, then
 * judges it by its exit code and by the files it leaves in a temporary folder. A workbook it
 * writes is read back through the workbook model and compared cell by cell, while PDF, HTML and
 * text outputs must merely exist with some content, the PDF's printed text being checked as well.
 * The error cases separate exit code 1, a report that failed but left an error workbook, from 2, a
 * call that could not be run.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "reports/workbook/Xlsx.h"
#include "tests/support/PrintedText.h"
#include "tests/support/TestSupport.h"

namespace {

ulvek::test::TProgramRun RunReport(const QStringList& arguments) {
  return ulvek::test::RunProgram(ulvek::test::BuiltTool(QStringLiteral("ulvek-report")), arguments);
}

// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value. The
// path therefore comes back even when the file is missing, and the test goes on to fail a second
// time in the tool.
QString Fixture(const char* name) {
  const QString path = ulvek::test::SourcePath(QStringLiteral("tests/engine/fixtures/") + name);
  EXPECT_TRUE(QFile::exists(path)) << "missing fixture " << path.toStdString()
                                   << " (made by tests/engine/fixtures/make_fixtures.py)";
  return path;
}

TEST(UlvekReportTest, RunsATemplateOverJsonDataIntoEachOutput) {
  if (ulvek::test::kThreadSanitizerBuild) GTEST_SKIP() << "the thread sanitizer's runtime aborts in the child process";
  QTemporaryDir dir;
  const QString xlsx = dir.filePath("list.xlsx");
  const auto run = RunReport({Fixture("list_images.xlsx"), Fixture("list_images.json"), xlsx, "--lang", "EN"});
  ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
  const ulvek::TXlsxReadResult read = ulvek::ReadXlsxFile(xlsx);
  // Has to stop the test here, since the lines below dereference the workbook.
  ASSERT_TRUE(read.Workbook) << read.Error.toStdString();
  ASSERT_EQ(read.Workbook->SheetCount(), 1);
  const ulvek::TWorksheet& sheet = *read.Workbook->Sheet(0);
  EXPECT_EQ(sheet.Value(1, 1).Text, QStringLiteral("Substances of the store"));
  EXPECT_EQ(sheet.Value(3, 1).Text, QStringLiteral("Substance 01"));
  // The first record stands in row 3, so the 30th lands in row 3 + 29 = 32.
  EXPECT_EQ(sheet.Value(32, 1).Text, QStringLiteral("Substance 30"));
  EXPECT_EQ(sheet.Pictures.size(), 30u);  // every "#image" cell became a picture
  EXPECT_TRUE(sheet.HeaderFooter.DefaultFooter.contains(QStringLiteral("Substances: Substance 01")))
      << sheet.HeaderFooter.DefaultFooter.toStdString();

  for (const char* name : {"list.pdf", "list.html", "list.txt"}) {
    const QString out = dir.filePath(name);
    const auto r = RunReport({Fixture("list_images.xlsx"), Fixture("list_images.json"), out});
    EXPECT_EQ(r.Code, 0) << name << ": " << r.Err.toStdString();
    EXPECT_GT(QFile(out).size(), 0) << name;
  }
  EXPECT_TRUE(ulvek::test::PrintedTextIsClean(dir.filePath("list.pdf")));
}

TEST(UlvekReportTest, ATemplateErrorWritesTheErrorWorkbookAndFails) {
  if (ulvek::test::kThreadSanitizerBuild) GTEST_SKIP() << "the thread sanitizer's runtime aborts in the child process";
  QTemporaryDir dir;
  const QString xlsx = dir.filePath("error.xlsx");
  const auto run = RunReport({Fixture("broken.xlsx"), Fixture("list_images.json"), xlsx});
  EXPECT_EQ(run.Code, 1);
  const ulvek::TXlsxReadResult read = ulvek::ReadXlsxFile(xlsx);
  ASSERT_TRUE(read.Workbook) << read.Error.toStdString();
  EXPECT_EQ(read.Workbook->Sheet(0)->Name(), QStringLiteral("Error"));
  EXPECT_TRUE(read.Workbook->Sheet(0)->Value(4, 2).Text.contains(QStringLiteral("NotHandedOver")));

  // The folder is fresh, so this template cannot exist. The output path is the one of the run
  // before.
  const auto missing = RunReport({dir.filePath("none.xlsx"), Fixture("list_images.json"), xlsx});
  EXPECT_EQ(missing.Code, 1);
  // One argument where the tool wants three: it stops before it opens a file.
  const auto badArgs = RunReport({Fixture("broken.xlsx")});
  EXPECT_EQ(badArgs.Code, 2);
}

}  // namespace
