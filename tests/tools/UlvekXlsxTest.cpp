/*
 * Drives the workbook tool from outside: it dumps a fixture as JSON, checks chosen entries of the
 * dump, has the tool copy the workbook and dumps the copy. Comparing the two dumps shows whether
 * what the model reads also survives being written. Calls that must fail come last, with 1 for a
 * file that cannot be read and 2 for an unknown command.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "tests/support/TestSupport.h"

namespace {

ulvek::test::TProgramRun RunXlsx(const QStringList& arguments) {
  return ulvek::test::RunProgram(ulvek::test::BuiltTool(QStringLiteral("ulvek-xlsx")), arguments);
}

TEST(UlvekXlsxTest, DumpsWhatTheModelReadsAndCopiesAWorkbook) {
  if (ulvek::test::kThreadSanitizerBuild) GTEST_SKIP() << "the thread sanitizer's runtime aborts in the child process";
  const QString fixture = ulvek::test::SourcePath(QStringLiteral("tests/workbook/fixtures/features.xlsx"));
  ASSERT_TRUE(QFile::exists(fixture)) << "missing fixture " << fixture.toStdString();
  const ulvek::test::TProgramRun dump = RunXlsx({"dump", fixture});
  ASSERT_EQ(dump.Code, 0) << dump.Err.toStdString();
  // The ordered type keeps members as they stand in the text. The plain json type would sort them
  // by name, and the check of the key order would test nothing.
  const auto j = nlohmann::ordered_json::parse(dump.Out.toStdString());
  // Keys in a fixed order.
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"author", "lastSavedBy", "date1904", "activeSheet", "sheets", "definedNames"}));
  const auto& data = j["sheets"][0];
  EXPECT_EQ(data["name"], "Data");
  EXPECT_EQ(j["sheets"][1]["state"], "hidden");
  EXPECT_EQ(data["cells"][0]["ref"], "A1");
  EXPECT_EQ(data["cells"][0]["value"], "Name");
  // The checks in the loop run only if the dump holds B2 at all, so without this flag a lost cell
  // would pass unnoticed.
  bool formula = false;
  for (const auto& c : data["cells"])
    if (c["ref"] == "B2") {
      formula = true;
      EXPECT_EQ(c["formula"], "B1*2");
      EXPECT_EQ(c["cached"], 2469.1356);
    }
  EXPECT_TRUE(formula);
  EXPECT_EQ(data["merged"][0], "E1:G2");
  EXPECT_EQ(data["rowHeights"]["2"], 600);
  EXPECT_EQ(data["printArea"], "Data!$A$1:$G$30");
  EXPECT_EQ(data["pageSetup"]["paperSize"], 9);
  EXPECT_EQ(data["headerFooter"]["footer"], "&C&G");
  EXPECT_EQ(data["headerFooter"]["pictures"]["leftHeader"]["fileName"], "logo");
  EXPECT_EQ(data["pictures"].size(), 2u);

  QTemporaryDir dir;
  const QString copy = dir.filePath("copy.xlsx");
  const ulvek::test::TProgramRun c = RunXlsx({"copy", fixture, copy});
  ASSERT_EQ(c.Code, 0) << c.Err.toStdString();
  const ulvek::test::TProgramRun again = RunXlsx({"dump", copy});
  ASSERT_EQ(again.Code, 0) << again.Err.toStdString();
  auto j2 = nlohmann::ordered_json::parse(again.Out.toStdString());
  // Sheets and defined names are compared whole, while the author, the last saver and the other
  // top-level members are left out of the comparison.
  EXPECT_EQ(j2["sheets"], j["sheets"]);
  EXPECT_EQ(j2["definedNames"], j["definedNames"]);

  const ulvek::test::TProgramRun bad = RunXlsx({"dump", dir.filePath("missing.xlsx")});
  EXPECT_EQ(bad.Code, 1);
  EXPECT_TRUE(bad.Err.contains("missing.xlsx")) << bad.Err.toStdString();
  EXPECT_EQ(RunXlsx({"frobnicate", fixture}).Code, 2);
}

}  // namespace
