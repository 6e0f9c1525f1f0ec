// Checks against LibreOffice (label "reference"): our output converted by
// soffice must show the same values, and the header pictures must still be
// there when LibreOffice saves the file again. Skipped, visibly, when
// LibreOffice is not installed (tools/install-deps.sh --with-reference).

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "reports/workbook/FormulaEvaluator.h"
#include "tests/workbook/WorkbookTestSupport.h"

namespace ulvek {
namespace {

QString Soffice() {
  const QString built = QStringLiteral(ULVEK_SOFFICE);
  if (!built.isEmpty() && QFileInfo(built).isExecutable()) return built;
  for (const char* p : {"/usr/bin/soffice", "/usr/bin/libreoffice"})
    if (QFileInfo(p).isExecutable()) return p;
  return {};
}

// Converts a file with a fresh profile and a time-out; the converted file's path.
QString Convert(const QString& soffice, const QString& file, const QString& to, const QTemporaryDir& dir) {
  QProcess p;
  const QString profile = QUrl::fromLocalFile(dir.filePath("profile-" + to)).toString();
  p.start(soffice, {"-env:UserInstallation=" + profile, "--headless", "--convert-to", to, "--outdir",
                    dir.filePath("out-" + to), file});
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << "soffice did not finish in time";
    return {};
  }
  const QString out =
      dir.filePath("out-" + to + "/" + QFileInfo(file).completeBaseName() + "." + to.section(':', 0, 0));
  EXPECT_TRUE(QFileInfo::exists(out)) << p.readAllStandardError().toStdString();
  return out;
}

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

class Reference : public ::testing::Test {
 protected:
  void SetUp() override {
    SofficePath = Soffice();
    if (SofficePath.isEmpty())
      GTEST_SKIP() << "LibreOffice (soffice) is not installed: tools/install-deps.sh --with-reference";
  }
  QString SofficePath;
};

TEST_F(Reference, ValuesConvertToTheSameCsv) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  s.SetText(1, 1, "Name");
  s.SetNumber(1, 2, 12.5);
  s.SetText(2, 1, "Acetone");
  s.SetValue(2, 2, TCellValue::FromBoolean(true));
  QTemporaryDir dir;
  const QString path = test::WriteTemp(dir, wb, "values.xlsx");
  const QString csv = Convert(SofficePath, path, "csv", dir);
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed().replace("\r\n", "\n"), "Name,12.5\nAcetone,TRUE");
}

TEST_F(Reference, HeaderPicturesSurviveLibreOffice) {
  TWorkbook wb;
  THeaderFooter& hf = wb.Sheet(0)->HeaderFooter;
  wb.Sheet(0)->SetText(1, 1, "x");
  hf.DefaultHeader = "&L&G&C&G";
  hf.DefaultFooter = "&C&G";
  hf.Picture(THeaderFooterSection::LeftHeader) = {test::ReadWorkbookFixture("logo.png"), "logo", 40, 20};
  hf.Picture(THeaderFooterSection::CenterHeader) = {test::ReadWorkbookFixture("watermark.png"), "watermark", 600, 410};
  hf.Picture(THeaderFooterSection::CenterFooter) = {test::ReadWorkbookFixture("table.png"), "footerimg", 771, 45};
  QTemporaryDir dir;
  const QString path = test::WriteTemp(dir, wb, "pictures.xlsx");
  const QString again = Convert(SofficePath, path, "xlsx:Calc MS Excel 2007 XML", dir);
  auto back = ReadXlsxFile(again);
  ASSERT_TRUE(back.Workbook) << back.Error.toStdString();
  const THeaderFooter& b = back.Workbook->Sheet(0)->HeaderFooter;
  for (auto section :
       {THeaderFooterSection::LeftHeader, THeaderFooterSection::CenterHeader, THeaderFooterSection::CenterFooter})
    EXPECT_FALSE(b.Picture(section).Data.isEmpty()) << int(section);
}

// Formulas recalculated by us and formats shown by DisplayText: LibreOffice
// recalculates the file itself and writes the shown texts to CSV.
TEST_F(Reference, FormulasAndDisplayedTextsAgree) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  const char* const codes[] = {"General", "0",        "0.00",         "#,##0.00",       "0%",
                               "0.00%",   "0.00E+00", "dd.mm.yyyy",   "d-mmm-yy",       "hh:mm:ss",
                               "[h]:mm",  "0.0,",     "#,##0 \"kg\"", "0;(0);\"zero\"", "yyyy-mm-dd hh:mm",
                               "?.??",    "000"};
  const double values[] = {0, 1234.5678, -0.5, 45000.75, 0.125, 2.675, 1e7, -1234567.891};
  int row = 1;
  for (const char* code : codes)
    for (double v : values) {
      if (v < 0 && QString(code).contains('d')) continue;  // negative dates show hashes of the cell width
      TCellFormat f;
      f.NumberFormat = NumberFormatFromCode(code);
      s.SetValue(row++, 1, TCellValue::FromNumber(v), wb.AddFormat(f));
    }
  const char* const formulas[] = {"1+2*3",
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
  int frow = 1;
  for (const char* f : formulas) s.SetFormula(frow++, 3, f);
  const TNumberFormatSettings st;
  ASSERT_TRUE(Recalculate(wb).Errors.isEmpty());
  QTemporaryDir dir;
  const QString path = test::WriteTemp(dir, wb, "formulas.xlsx");
  const QString csv = Convert(SofficePath, path, "csv", dir);
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  for (int r = 1; r < row || r < frow; ++r) {
    const QStringList cols = r - 1 < lines.size() ? CsvFields(lines[r - 1].trimmed()) : QStringList();
    auto field = [&](int c) { return c < cols.size() ? cols[c] : QString(); };
    if (r < row) {
      EXPECT_EQ(field(0), DisplayText(s, r, 1, st)) << "row " << r;
    }
    if (r < frow) {
      EXPECT_EQ(field(2), DisplayText(s, r, 3, st)) << formulas[r - 1];
    }
  }
}

}  // namespace
}  // namespace ulvek
