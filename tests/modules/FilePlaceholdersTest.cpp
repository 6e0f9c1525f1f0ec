// The "#file#" cells of a report workbook: filled with the output file name
// before an export (column B, rows 40 to 200 only, cut to 30 characters) and
// every one of them put back afterwards.

#include "modules/reportdata/FilePlaceholders.h"

#include <gtest/gtest.h>

#include "reports/workbook/Workbook.h"

namespace ulvek {
namespace {

struct TCellCase {
  const char* Name;
  int Row;
  int Col;
  const char* Text;
  bool Filled;
};
// Where the placeholder counts and where it does not.
const TCellCase kCells[] = {
    {"B39, above the range", 39, 2, "#file#", false},
    {"B40, first row", 40, 2, "#file#", true},
    {"B120 with text around", 120, 2, "Soubor: #file#", true},
    {"B200, last row", 200, 2, "#file#", true},
    {"B201, below the range", 201, 2, "#file#", false},
    {"A50, column A", 50, 1, "#file#", false},
    {"C50, column C", 50, 3, "#file#", false},
    {"B60 without placeholder", 60, 2, "file", false},
};

std::unique_ptr<TWorkbook> Book(const QStringList& sheets) {
  auto wb = std::make_unique<TWorkbook>();
  wb->RenameSheet(0, sheets.value(0));
  for (int s = 1; s < sheets.size(); ++s) wb->AddSheet(sheets[s]);
  for (int s = 0; s < wb->SheetCount(); ++s)
    for (const TCellCase& c : kCells) wb->Sheet(s)->SetText(c.Row, c.Col, QString::fromLatin1(c.Text));
  wb->ActiveSheet = wb->SheetCount() - 1;
  return wb;
}

QString Text(const TWorkbook& wb, int sheet, int row, int col) { return wb.Sheet(sheet)->Value(row, col).Text; }

TEST(FilePlaceholders, FilledInColumnBRows40To200AndPutBack) {
  struct Case {
    const char* Name;
    QString OutputFile;
    bool PerSheet;
    QStringList Sheets;
    QStringList Names;  // what each sheet's cells receive
  };
  const QString longName = QStringLiteral("Seznam nebezpecnych latek skladu 2026.pdf");  // 41 characters
  const Case cases[] = {
      {"one file", "/out/Seznam.pdf", false, {"List1", "List2"}, {"Seznam.pdf", "Seznam.pdf"}},
      {"a long name", "/out/" + longName, false, {"List1"}, {longName}},
      {"one file per sheet", "/out/Seznam.xlsx", true, {"Sklad", "Dilna"}, {"Sklad.xlsx", "Dilna.xlsx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto wb = Book(c.Sheets);
    TPreviewOptions options;
    options.OutputFile = c.OutputFile;
    options.FilePerSheet = c.PerSheet;
    options.Title = QStringLiteral("kept");
    TPreviewOptions filled;
    ReplaceFilePlaceholder(*wb, options, filled);
    EXPECT_EQ(filled.Title, "kept");
    EXPECT_EQ(wb->ActiveSheet, int(c.Sheets.size()) - 1);
    size_t expectedCells = 0;
    for (int s = 0; s < wb->SheetCount(); ++s) {
      for (const TCellCase& cell : kCells) {
        SCOPED_TRACE(cell.Name);
        const QString text = QString::fromLatin1(cell.Text);
        const QString expected = cell.Filled ? QString(text).replace("#file#", c.Names[s]).left(30) : text;
        EXPECT_EQ(Text(*wb, s, cell.Row, cell.Col), expected);
        EXPECT_LE(Text(*wb, s, cell.Row, cell.Col).size(), cell.Filled ? 30 : 100);
        if (cell.Filled) ++expectedCells;
      }
    }
    // every cell is kept, and the texts of the last one as before
    ASSERT_EQ(filled.FilledCells.size(), expectedCells);
    EXPECT_EQ(filled.Texts, (QStringList{"#file#", c.Names.back().left(30)}));
    EXPECT_TRUE(options.FilledCells.empty());

    RestoreFilePlaceholder(*wb, filled);
    for (int s = 0; s < wb->SheetCount(); ++s)
      for (const TCellCase& cell : kCells) EXPECT_EQ(Text(*wb, s, cell.Row, cell.Col), cell.Text) << cell.Name;
    EXPECT_EQ(wb->ActiveSheet, int(c.Sheets.size()) - 1);
  }
}

TEST(FilePlaceholders, ACellChangedMeanwhileStaysAsItIs) {
  auto wb = Book({"List1"});
  wb->Sheet(0)->SetFormula(100, 2, QStringLiteral("\"#file#\""), TCellValue::FromText("#file#"));
  TPreviewOptions options, filled;
  options.OutputFile = "/out/a.pdf";
  ReplaceFilePlaceholder(*wb, options, filled);
  EXPECT_EQ(Text(*wb, 0, 100, 2), "#file#");  // a formula is no placeholder
  // the user's reload put other text into one of the cells
  wb->Sheet(0)->SetText(40, 2, "edited");
  RestoreFilePlaceholder(*wb, filled);
  EXPECT_EQ(Text(*wb, 0, 40, 2), "edited");
  EXPECT_EQ(Text(*wb, 0, 120, 2), "Soubor: #file#");
  // a workbook without placeholders keeps nothing
  TWorkbook plain;
  TPreviewOptions none;
  ReplaceFilePlaceholder(plain, options, none);
  EXPECT_TRUE(none.FilledCells.empty());
  EXPECT_TRUE(none.Texts.isEmpty());
}

TEST(FilePlaceholders, TheSeamObjectGoesThroughTheSameRoutines) {
  auto wb = Book({"List1"});
  TFilePlaceholders seam;
  TPreviewOptions options, filled;
  options.OutputFile = "/out/b.txt";
  seam.ReplaceFilePlaceholder(wb.get(), options, filled);
  EXPECT_EQ(Text(*wb, 0, 40, 2), "b.txt");
  seam.RestoreFilePlaceholder(wb.get(), filled);
  EXPECT_EQ(Text(*wb, 0, 40, 2), "#file#");
  // no workbook: the options as they came
  TPreviewOptions same;
  seam.ReplaceFilePlaceholder(nullptr, options, same);
  EXPECT_EQ(same.OutputFile, options.OutputFile);
}

}  // namespace
}  // namespace ulvek
