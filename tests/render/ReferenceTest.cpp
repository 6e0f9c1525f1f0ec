// Checks against LibreOffice (label "reference"): the same XLSX converted to
// PDF by soffice must give as many pages as we draw, and each page must
// differ in under 2 % of its pixels, the header and footer bands left out.
// Our pages are drawn into a PDF too and both files are rasterised by
// pdftoppm: one rasteriser for both, so that what is compared is where
// things stand on the page, not how two rasterisers round a glyph's
// baseline (Qt rounds it to the nearest pixel, poppler down; at 60 per inch
// that moves the text of every other row by a pixel). All workbooks go through one soffice run, in a
// folder of the build. Skipped, visibly, when LibreOffice or pdftoppm is not
// installed (tools/install-deps.sh --with-reference).

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <map>

#include "reports/workbook/Xlsx.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/Soffice.h"

namespace ulvek {
namespace {

constexpr int kDpi = 60;

struct TReferenceCase {
  std::unique_ptr<TWorkbook> Workbook;
  QString Xlsx, Pdf;
};

// The workbooks of the comparison, written and converted once for all tests.
struct TConverted {
  bool Done = false;
  QString Work;
  std::map<QString, TReferenceCase> Cases;
  qint64 Ms = 0;
};

std::unique_ptr<TWorkbook> ListReport() {
  auto wb = std::make_unique<TWorkbook>();
  TWorksheet& s = *wb->Sheet(0);
  test::FillList(*wb, s, 200, 5);
  wb->SetPrintTitles(0, 1, 1);
  s.HeaderFooter.DefaultFooter = "&Rpage &P of &N";
  return wb;
}

const TConverted& Converted(const QString& soffice) {
  static TConverted c;
  if (c.Done) return c;
  c.Done = true;
  c.Work = test::ReferenceWorkDir("render");
  const QString in = c.Work + "/in";
  QDir().mkpath(in);
  c.Cases["list"].Workbook = ListReport();
  QStringList files;
  for (auto& [name, rc] : c.Cases) {
    rc.Xlsx = in + "/" + name + ".xlsx";
    QString error;
    EXPECT_TRUE(WriteXlsxFile(*rc.Workbook, rc.Xlsx, &error)) << error.toStdString();
    files << rc.Xlsx;
  }
  test::TSoffice lo(soffice, c.Work);
  const QStringList pdfs = lo.Convert(files, "pdf", "pdf");
  c.Ms = lo.Elapsed;
  int i = 0;
  for (auto& [name, rc] : c.Cases) rc.Pdf = pdfs.value(i++);
  return c;
}

// Our pages of a workbook as a PDF, each page on its own paper.
bool WriteOurPdf(TWorkbookPages& pages, const QString& path) {
  QPdfWriter writer(path);
  constexpr int resolution = 1200;
  writer.setResolution(resolution);
  auto layout = [&](int page) {
    return QPageLayout(QPageSize(pages.PageSize(page) * 25.4 / 96.0, QPageSize::Millimeter), QPageLayout::Portrait,
                       QMarginsF());
  };
  writer.setPageLayout(layout(0));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  for (int page = 0; page < pages.PageCount(); ++page) {
    if (page > 0) {
      writer.setPageLayout(layout(page));
      writer.newPage();
    }
    painter.save();
    painter.scale(resolution / 96.0, resolution / 96.0);
    pages.DrawPage(painter, page);
    painter.restore();
  }
  return painter.end();
}

class Reference : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString soffice = test::SofficeProgram(QStringLiteral(ULVEK_SOFFICE));
    pdftoppm = test::InstalledTool(QStringLiteral(ULVEK_PDFTOPPM), {"/usr/bin/pdftoppm"});
    if (soffice.isEmpty() || pdftoppm.isEmpty())
      GTEST_SKIP() << "LibreOffice (soffice) or pdftoppm is not installed: tools/install-deps.sh --with-reference";
    ASSERT_TRUE(test::ReportFontsReady());
    c = &Converted(soffice);
  }

  // Rasterises a PDF into <work>/png/<name>-<page>.png; the pages' files.
  QStringList Rasterise(const QString& pdf, const QString& name) {
    QDir().mkpath(c->Work + "/png");
    const test::TGroupRun run = test::RunInOwnGroup(
        pdftoppm, {"-r", QString::number(kDpi), "-gray", "-png", pdf, c->Work + "/png/" + name}, 60000);
    EXPECT_TRUE(run.Finished && run.Code == 0) << run.Err.toStdString();
    QStringList files;
    for (const QString& f : QDir(c->Work + "/png").entryList({name + "-*.png"}, QDir::Files, QDir::Name))
      files << c->Work + "/png/" + f;
    return files;
  }

  // LibreOffice's pages of a case against ours, page by page.
  void ComparePages(const QString& name) {
    const TReferenceCase& rc = c->Cases.at(name);
    ASSERT_TRUE(QFileInfo::exists(rc.Pdf));
    TWorkbookPages pages(*rc.Workbook, TPageScope::AllVisibleSheets);
    const QString ourPdf = c->Work + "/pdf/" + name + "-ours.pdf";
    ASSERT_TRUE(WriteOurPdf(pages, ourPdf));
    const QStringList theirs = Rasterise(rc.Pdf, name + "-lo"), ours = Rasterise(ourPdf, name + "-ours");
    ASSERT_EQ(ours.size(), pages.PageCount());
    ASSERT_EQ(theirs.size(), ours.size()) << name.toStdString() << ": LibreOffice prints another number of pages";
    for (int i = 0; i < pages.PageCount(); ++i) {
      const TSheetPages& sp = pages.SheetOf(i);
      const QImage a = QImage(ours[i]).convertToFormat(QImage::Format_Grayscale8);
      const QImage b = QImage(theirs[i]).convertToFormat(QImage::Format_Grayscale8);
      // Qt's PDF states its paper in whole points: a pixel more or less
      ASSERT_LE(std::abs(a.width() - b.width()) + std::abs(a.height() - b.height()), 2)
          << name.toStdString() << " page " << i + 1 << ": another paper";
      const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
      // the header and footer bands stay out of the comparison
      const int top = int(sp.TopMargin * kDpi / 96), bottom = h - int(sp.BottomMargin * kDpi / 96);
      QImage diff(w, h, QImage::Format_RGB32);
      diff.fill(Qt::white);
      long long differing = 0, total = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int pa = a.constScanLine(y)[x], pb = b.constScanLine(y)[x];
          const bool counted = y >= top && y < bottom;
          const bool differs = std::abs(pa - pb) > 96;
          if (counted) ++total, differing += differs;
          diff.setPixel(x, y, differs ? (counted ? qRgb(220, 0, 0) : qRgb(240, 170, 170))
                                      : (pa < 128 ? qRgb(150, 150, 150) : qRgb(255, 255, 255)));
        }
      const QString page = QStringLiteral("render-reference-%1-%2").arg(name).arg(i + 1);
      test::SaveArtefact(a, page + "-ours");
      test::SaveArtefact(b, page + "-lo");
      test::SaveArtefact(diff, page + "-diff");
      EXPECT_LT(double(differing) / double(total), 0.02)
          << name.toStdString() << " page " << i + 1 << ": see " << page.toStdString() << "-*.png in the artefacts";
      RecordProperty(QStringLiteral("%1_page_%2_permille").arg(name).arg(i + 1).toStdString(),
                     int(1000.0 * double(differing) / double(total)));
    }
  }
  QString pdftoppm;
  const TConverted* c = nullptr;
};

TEST_F(Reference, ListReportPrintsTheSamePagesAsLibreOffice) { ComparePages("list"); }

}  // namespace
}  // namespace ulvek
