// Checks against LibreOffice (label "reference"): our output converted by
// soffice must show the same texts, and the header pictures must still be
// there when LibreOffice saves the file again. The workbooks of all checks
// are converted together, one soffice run per target format, in a folder of
// the build. Skipped, visibly, when LibreOffice is not installed
// (tools/install-deps.sh --with-reference).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <map>

#include "reports/workbook/FormulaEvaluator.h"
#include "tests/support/Soffice.h"
#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek {
namespace {

// The fields of one CSV line; quoted fields may hold commas and doubled quotes.
QStringList CsvFields(const QString& line) {
  QStringList out;
  QString cur;
  bool quoted = false;
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') cur += '"', ++i;
      else if (c == '"') quoted = false;
      else cur += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  out << cur;
  return out;
}

// CSV as the cells show: comma, double quote, UTF-8 (76), from line 1, no
// column types, English (1033), text cells unquoted, special numbers
// detected, and the ninth token: the cell contents as shown, not their raw
// values (the export's default when no options are given).
const QString kCsvAsShown = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true");

const char* const kCodes[] = {"General", "0",        "0.00",         "#,##0.00",       "0%",
                              "0.00%",   "0.00E+00", "dd.mm.yyyy",   "d-mmm-yy",       "hh:mm:ss",
                              "[h]:mm",  "0.0,",     "#,##0 \"kg\"", "0;(0);\"zero\"", "yyyy-mm-dd hh:mm",
                              "?.??",    "000"};
const double kValues[] = {0, 1234.5678, -0.5, 45000.75, 0.125, 2.675, 1e7, -1234567.891, 61.5, 44927.25};
const char* const kFormulas[] = {"1+2*3",
                                 "ROUND(2.675,2)",
                                 "MOD(-3,2)",
                                 "IF(A2>100,\"big\",\"small\")",
                                 "CONCATENATE(\"a\",1/4)",
                                 "SUM(A1:A8)",
                                 "AVERAGE(A1:A8)",
                                 "COUNTIF(A1:A8,\">0\")",
                                 "TEXT(45000,\"dd.mm.yyyy\")",
                                 "YEAR(45000)&\"/\"&MONTH(45000)",
                                 "LEN(TRIM(\"  a  b \"))",
                                 "SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)",
                                 "VLOOKUP(2.675,A1:A8,1,FALSE)",
                                 "MATCH(0.125,A1:A8,0)",
                                 "ROUNDUP(-3.21,1)",
                                 "INT(-2.5)",
                                 "UPPER(LEFT(\"ulvek\",3))"};

// Where LibreOffice shows a number otherwise than the spreadsheet rules our
// display texts follow: those cells are left out of the comparison.
bool LibreOfficeShowsOtherwise(const QString& code, double v) {
  if (!CompiledNumberFormat(code)->IsDate()) return false;
  // a negative date or time, or a day after 31.12.9999, fills the cell
  // with hashes; LibreOffice shows a time or a date
  if (v < 0 || v >= 2958466) return true;
  // its days count from 30.12.1899 without the spreadsheet's 29.2.1900:
  // the days before 1.3.1900 show one or two days off
  if ((code.contains('d') || code.contains('y')) && v < 61) return true;
  // it cuts the seconds off where the spreadsheet rounds them
  const double seconds = v * 86400;
  return code.contains('s') && seconds - std::floor(seconds) >= 0.5;
}

// The workbooks of the checks, written and converted once for all of them.
struct TConverted {
  bool Done = false;
  QString Work;
  TWorkbook Values, Formulas, Pictures;
  QStringList FormatRows;  // the code of each formatted value in column A of Formulas
  std::map<QString, QString> Csv;   // workbook name -> its CSV
  QString PicturesAgain;            // the pictures workbook saved again by LibreOffice
  qint64 CsvMs = 0, XlsxMs = 0;
};

void BuildValues(TWorkbook& wb) {
  TWorksheet& s = *wb.Sheet(0);
  s.SetText(1, 1, "Name");
  s.SetNumber(1, 2, 12.5);
  s.SetText(2, 1, "Acetone");
  s.SetValue(2, 2, TCellValue::FromBoolean(true));
  s.SetText(3, 1, QStringLiteral("Kyselina sírová 96 %"));
}

// Formats in column A, formulas recalculated by us in column C; the codes row by row.
QStringList BuildFormulas(TWorkbook& wb) {
  TWorksheet& s = *wb.Sheet(0);
  QStringList rows;
  int row = 1;
  for (const char* code : kCodes)
    for (double v : kValues) {
      if (LibreOfficeShowsOtherwise(code, v)) continue;
      TCellFormat f;
      f.NumberFormat = NumberFormatFromCode(code);
      s.SetValue(row++, 1, TCellValue::FromNumber(v), wb.AddFormat(f));
      rows << code;
    }
  int frow = 1;
  for (const char* f : kFormulas) s.SetFormula(frow++, 3, f);
  EXPECT_TRUE(Recalculate(wb).Errors.isEmpty());
  return rows;
}

void BuildPictures(TWorkbook& wb) {
  THeaderFooter& hf = wb.Sheet(0)->HeaderFooter;
  wb.Sheet(0)->SetText(1, 1, QStringLiteral("Kyselina sírová"));
  wb.Sheet(0)->SetNumber(2, 1, 96);
  hf.DefaultHeader = "&L&G&C&GRegister of substances";
  hf.DefaultFooter = "&C&G&RPage &P of &N";
  hf.Picture(THeaderFooterSection::LeftHeader) = {test::ReadWorkbookFixture("logo.png"), "logo", 40, 20};
  hf.Picture(THeaderFooterSection::CenterHeader) = {test::ReadWorkbookFixture("watermark.png"), "watermark", 600, 410};
  hf.Picture(THeaderFooterSection::CenterFooter) = {test::ReadWorkbookFixture("table.png"), "footerimg", 771, 45};
}

QString Write(const QString& dir, const TWorkbook& wb, const QString& name) {
  const QString path = dir + "/" + name;
  QString error;
  EXPECT_TRUE(WriteXlsxFile(wb, path, &error)) << error.toStdString();
  return path;
}

const TConverted& Converted(const QString& soffice) {
  static TConverted c;
  if (c.Done) return c;
  c.Done = true;
  c.Work = test::ReferenceWorkDir("workbook");
  const QString in = c.Work + "/in";
  QDir().mkpath(in);
  BuildValues(c.Values);
  c.FormatRows = BuildFormulas(c.Formulas);
  BuildPictures(c.Pictures);
  test::TSoffice lo(soffice, c.Work);
  const QStringList csv =
      lo.Convert({Write(in, c.Values, "values.xlsx"), Write(in, c.Formulas, "formulas.xlsx")}, kCsvAsShown, "csv");
  c.CsvMs = lo.Elapsed;
  c.Csv["values"] = csv.value(0);
  c.Csv["formulas"] = csv.value(1);
  c.PicturesAgain = lo.Convert({Write(in, c.Pictures, "pictures.xlsx")}, "xlsx:Calc MS Excel 2007 XML", "xlsx").value(0);
  c.XlsxMs = lo.Elapsed;
  return c;
}

// What our display shows for LibreOffice's text of a cell: LibreOffice
// writes a General number with all its digits, where the spreadsheet (and
// our display) shows at most 11 characters of it; such a number is taken by
// its value.
QString OursFor(const QString& theirs, const TWorkbook& wb, int row, int col, const TNumberFormatSettings& st) {
  const TWorksheet& s = *wb.Sheet(0);
  bool number = false;
  const double v = theirs.toDouble(&number);
  const QString code = NumberFormatCode(wb.Format(s.CellFormat(row, col)).NumberFormat, st);
  if (number && s.Value(row, col).Kind == TCellKind::Number && code == "General") return GeneralNumberText(v, st);
  return theirs;
}

QStringList CsvLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return {};
  }
  return QString::fromUtf8(f.readAll()).replace("\r\n", "\n").split('\n');
}

class Reference : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString soffice = test::SofficeProgram(QStringLiteral(ULVEK_SOFFICE));
    if (soffice.isEmpty())
      GTEST_SKIP() << "LibreOffice (soffice) is not installed: tools/install-deps.sh --with-reference";
    c = &Converted(soffice);
  }
  const TConverted* c = nullptr;
};

TEST_F(Reference, ValuesConvertToTheSameCsv) {
  EXPECT_EQ(CsvLines(c->Csv.at("values")).join('\n').trimmed(),
            QStringLiteral("Name,12.5\nAcetone,TRUE\nKyselina sírová 96 %,"));
}

// LibreOffice (7.4 at least) reads no header or footer pictures of an XLSX
// file: it leaves them and their &G codes out. A file with pictures must
// still open, with everything else kept: the cells and the texts beside the
// pictures.
TEST_F(Reference, AFileWithHeaderPicturesOpensWithItsCellsAndTexts) {
  auto back = ReadXlsxFile(c->PicturesAgain);
  ASSERT_TRUE(back.Workbook) << back.Error.toStdString();
  const TWorksheet& s = *back.Workbook->Sheet(0);
  EXPECT_EQ(s.Value(1, 1).Text, QStringLiteral("Kyselina sírová"));
  EXPECT_EQ(s.Value(2, 1).Number, 96);
  const THeaderFooter& b = s.HeaderFooter;
  EXPECT_TRUE(b.DefaultHeader.contains("&CRegister of substances")) << b.DefaultHeader.toStdString();
  EXPECT_TRUE(b.DefaultFooter.contains("&RPage &P of &N")) << b.DefaultFooter.toStdString();
  RecordProperty("xlsx_ms", int(c->XlsxMs));
}

// Formulas recalculated by us and formats shown by DisplayText: LibreOffice
// recalculates the file itself and writes the shown texts to CSV.
TEST_F(Reference, FormulasAndDisplayedTextsAgree) {
  const QStringList lines = CsvLines(c->Csv.at("formulas"));
  const TWorksheet& s = *c->Formulas.Sheet(0);
  const TNumberFormatSettings st;
  const int frows = int(std::size(kFormulas));
  const int vrows = int(c->FormatRows.size());
  for (int r = 1; r <= vrows || r <= frows; ++r) {
    const QStringList cols = r - 1 < lines.size() ? CsvFields(lines[r - 1]) : QStringList();
    auto field = [&](int col) { return col < cols.size() ? cols[col] : QString(); };
    if (r <= vrows) {
      EXPECT_EQ(OursFor(field(0), c->Formulas, r, 1, st).toStdString(), DisplayText(s, r, 1, st).toStdString())
          << c->FormatRows[r - 1].toStdString() << " of " << s.Value(r, 1).Number;
    }
    if (r <= frows) {
      EXPECT_EQ(OursFor(field(2), c->Formulas, r, 3, st).toStdString(), DisplayText(s, r, 3, st).toStdString())
          << kFormulas[r - 1] << ": LibreOffice shows " << field(2).toStdString();
    }
  }
  RecordProperty("csv_ms", int(c->CsvMs));
}

}  // namespace
}  // namespace ulvek
