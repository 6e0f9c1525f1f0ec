// Checks against LibreOffice (label "reference"): our output converted by
// soffice must show the same values, and the header pictures must still be
// there when LibreOffice saves the file again. Skipped, visibly, when
// LibreOffice is not installed (tools/install-deps.sh --with-reference).

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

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

}  // namespace
}  // namespace ulvek
