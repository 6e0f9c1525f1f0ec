// Checks against LibreOffice (label "reference"): the same XLSX converted to
// PDF by soffice (a fresh profile per call, a time-out) and rasterised by
// pdftoppm must give as many pages as we draw, and each page must differ in
// under 2 % of its pixels, the header and footer bands left out. Skipped,
// visibly, when LibreOffice or pdftoppm is not installed
// (tools/install-deps.sh --with-reference).

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "reports/workbook/Xlsx.h"
#include "tests/render/RenderTestSupport.h"

namespace ulvek {
namespace {

QString Tool(const char* built, std::initializer_list<const char*> fallbacks) {
  const QString b = QString::fromUtf8(built);
  if (!b.isEmpty() && QFileInfo(b).isExecutable()) return b;
  for (const char* p : fallbacks)
    if (QFileInfo(p).isExecutable()) return p;
  return {};
}

bool RunTool(const QString& program, const QStringList& args, int timeoutMs) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << program.toStdString() << " did not finish in time";
    return false;
  }
  if (p.exitCode() != 0) ADD_FAILURE() << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  return p.exitCode() == 0;
}

class Reference : public ::testing::Test {
 protected:
  void SetUp() override {
    soffice = Tool(ULVEK_SOFFICE, {"/usr/bin/soffice", "/usr/bin/libreoffice"});
    pdftoppm = Tool(ULVEK_PDFTOPPM, {"/usr/bin/pdftoppm"});
    if (soffice.isEmpty() || pdftoppm.isEmpty())
      GTEST_SKIP() << "LibreOffice (soffice) or pdftoppm is not installed: tools/install-deps.sh --with-reference";
    ASSERT_TRUE(test::ReportFontsReady());
  }
  QString soffice, pdftoppm;
};

TEST_F(Reference, ListReportPrintsTheSamePagesAsLibreOffice) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  test::FillList(wb, s, 200, 5);
  wb.SetPrintTitles(0, 1, 1);
  s.HeaderFooter.DefaultFooter = "&Rpage &P of &N";
  QTemporaryDir dir;
  const QString xlsx = dir.filePath("list.xlsx");
  QString error;
  ASSERT_TRUE(WriteXlsxFile(wb, xlsx, &error)) << error.toStdString();
  const QString profile = QUrl::fromLocalFile(dir.filePath("profile")).toString();
  ASSERT_TRUE(RunTool(
      soffice, {"-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf", "--outdir", dir.path(), xlsx},
      180000));
  constexpr int dpi = 60;
  ASSERT_TRUE(
      RunTool(pdftoppm, {"-r", QString::number(dpi), "-png", dir.filePath("list.pdf"), dir.filePath("lo")}, 60000));
  QStringList theirs = QDir(dir.path()).entryList({"lo-*.png"}, QDir::Files, QDir::Name);
  TWorkbookPages ours(wb, TPageScope::ActiveSheet);
  ASSERT_EQ(ours.PageCount(), theirs.size());
  const TSheetPages& sp = ours.SheetOf(0);
  for (int i = 0; i < ours.PageCount(); ++i) {
    const QImage a = RenderPage(ours, i, dpi / 96.0).convertToFormat(QImage::Format_Grayscale8);
    QImage b = QImage(dir.filePath(theirs[i])).convertToFormat(QImage::Format_Grayscale8);
    b = b.scaled(a.size());
    test::SaveArtefact(b, QStringLiteral("render-reference-lo-%1").arg(i + 1));
    // the header and footer bands stay out of the comparison
    const int top = int(sp.TopMargin * dpi / 96), bottom = a.height() - int(sp.BottomMargin * dpi / 96);
    long long differing = 0, total = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < a.width(); ++x) {
        ++total;
        if (std::abs(a.constScanLine(y)[x] - b.constScanLine(y)[x]) > 96) ++differing;
      }
    EXPECT_LT(double(differing) / double(total), 0.02) << "page " << i + 1;
  }
}

}  // namespace
}  // namespace ulvek
