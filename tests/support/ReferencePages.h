#pragma once
// Our printed pages against LibreOffice's (the tests labelled "reference"):
// workbooks are written as XLSX and converted to PDF by one soffice run;
// our pages of the same workbooks are drawn into PDFs; pdftoppm rasterises
// both at 60 per inch. Each of our pages must have its counterpart and
// differ from it in under 2 % of its pixels, the header and footer bands
// left out. One rasteriser for both, so that what is compared is where
// things stand on the page, not how two rasterisers round a glyph's
// baseline (Qt rounds it to the nearest pixel, poppler down; at 60 per inch
// that moves the text of every other row by a pixel). Pages, LibreOffice's
// pages and a difference image go to the artefacts.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "reports/render/FontSubstitution.h"
#include "reports/render/Paginator.h"
#include "reports/render/QtTextMeasurer.h"
#include "reports/render/RenderPage.h"
#include "reports/workbook/Xlsx.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Soffice.h"

namespace ulvek::test {

// Our pages of a workbook as a PDF, each page on its own paper.
inline bool WriteOurPdf(TWorkbookPages& pages, const QString& path) {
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

// The column widths of a workbook as LibreOffice must read them to draw our
// pixel widths. A width in the file counts characters of the default font's
// widest digit in whole pixels (7 for Calibri 11 at 96 per inch), as the
// spreadsheet program draws it and as our pages do; LibreOffice multiplies
// by the digit's advance in whole twips (111, 7.4 pixels) instead, 6 % wider, which also
// moves the scale of a page fitted to its width. LibreOffice's copy states
// each width as our pixels in its digits, so that this one departure from
// the file format drops out of the comparison; the workbook is left as it was.
class TLibreOfficeColumnWidths {
 public:
  explicit TLibreOfficeColumnWidths(TWorkbook& workbook) : wb_(workbook) {
    TQtTextMeasurer measurer;
    const TFont& font = wb_.DefaultFormat().Font;
    const int mdw = measurer.MaxDigitWidth(font);
    const QFontMetricsF& m = measurer.Metrics(font);  // kReportFontScale times larger, unrounded
    double digit = 0;
    for (char c = '0'; c <= '9'; ++c) digit = std::max(digit, m.horizontalAdvance(QChar(c)) / kReportFontScale);
    digit = std::floor(digit * 15 + 1e-6) / 15;  // LibreOffice takes it in whole twips (15 to a pixel)
    auto theirs = [&](int px) { return px / digit; };
    for (int i = 0; i < wb_.SheetCount(); ++i) {
      TWorksheet& sheet = *wb_.Sheet(i);
      saved_.push_back({sheet.DefaultColumnWidth, sheet.Columns()});
      const int unstated = sheet.DefaultColumnWidth >= 0
                               ? ColumnWidthToPixels(int(std::lround(sheet.DefaultColumnWidth * 256)), mdw)
                               : DefaultColumnPixels(sheet.BaseColumnWidth, mdw);
      sheet.DefaultColumnWidth = theirs(unstated);
      for (auto& [col, c] : sheet.Columns())
        if (c.Width >= 0) sheet.ColumnData(col).Width = theirs(ColumnWidthToPixels(int(std::lround(c.Width * 256)), mdw));
    }
  }
  ~TLibreOfficeColumnWidths() {
    for (int i = 0; i < wb_.SheetCount() && i < int(saved_.size()); ++i) {
      TWorksheet& sheet = *wb_.Sheet(i);
      sheet.DefaultColumnWidth = saved_[size_t(i)].first;
      for (const auto& [col, c] : saved_[size_t(i)].second) sheet.ColumnData(col) = c;
    }
  }
  TLibreOfficeColumnWidths(const TLibreOfficeColumnWidths&) = delete;
  TLibreOfficeColumnWidths& operator=(const TLibreOfficeColumnWidths&) = delete;

 private:
  TWorkbook& wb_;
  std::vector<std::pair<double, std::map<int, TSheetColumn>>> saved_;
};

// The spreadsheet program places a cell's text by the font's Windows
// metrics (ascent 0.95 of the size for Calibri), as our pages do;
// LibreOffice on Linux takes the font's hhea metrics (0.75), which puts
// top- and centre-aligned text 2 and 1 points higher. LibreOffice is given
// the metric-compatible fonts under the names they stand in for (Carlito as
// Calibri, Caladea as Cambria) with the hhea metrics set to the Windows
// ones, in its own data folder; the widths stay as they are. False when a
// font could not be written.
inline bool WriteWindowsMetricFonts(const QString& dir) {
  QDir().mkpath(dir);
  const QString crosextra = QStringLiteral("/usr/share/fonts/truetype/crosextra/");
  bool ok = true;
  for (const auto& [from, to] : {std::pair{"Carlito", "Calibri"}, std::pair{"Caladea", "Cambria"}})
    for (const char* style : {"Regular", "Bold", "Italic", "BoldItalic"}) {
      QFile in(crosextra + from + "-" + style + ".ttf");
      if (!in.open(QIODevice::ReadOnly)) continue;
      QByteArray font = in.readAll();
      auto u16 = [&](int at) { return quint16((uchar(font[at]) << 8) | uchar(font[at + 1])); };
      auto put16 = [&](int at, int v) {
        font[at] = char((v >> 8) & 0xff);
        font[at + 1] = char(v & 0xff);
      };
      auto table = [&](const char* tag) {
        for (int i = 0, n = u16(4); i < n; ++i)
          if (font.mid(12 + 16 * i, 4) == tag) {
            const int at = 12 + 16 * i + 8;
            return int((uchar(font[at]) << 24) | (uchar(font[at + 1]) << 16) | (uchar(font[at + 2]) << 8) |
                       uchar(font[at + 3]));
          }
        return -1;
      };
      const int hhea = table("hhea"), os2 = table("OS/2");
      if (hhea < 0 || os2 < 0 || os2 + 78 > font.size()) {
        ok = false;
        continue;
      }
      put16(hhea + 4, u16(os2 + 74));                       // ascender = usWinAscent
      put16(hhea + 6, -int(u16(os2 + 76)));                  // descender = -usWinDescent
      put16(hhea + 8, 0);                                    // no line gap
      // the family's name, as both encodings of the name table spell it
      // (the names have the same length)
      font.replace(QByteArray(from), QByteArray(to));
      QByteArray wideFrom, wideTo;
      for (const char* c = from; *c; ++c) wideFrom += '\0', wideFrom += *c;
      for (const char* c = to; *c; ++c) wideTo += '\0', wideTo += *c;
      font.replace(wideFrom, wideTo);
      QFile out(dir + "/" + to + "-" + style + ".ttf");
      ok = out.open(QIODevice::WriteOnly) && out.write(font) == font.size() && ok;
    }
  return ok;
}

class TReferencePages {
 public:
  static constexpr int kDpi = 60;
  static constexpr double kTolerance = 0.02;

  // Tools found (else the reason to skip) and a fresh work folder
  // <test program's folder>/reference/<work>.
  TReferencePages(const QString& builtSoffice, const QString& builtPdftoppm, const QString& work) {
    soffice_ = SofficePath(builtSoffice);
    pdftoppm_ = InstalledTool(builtPdftoppm, {"/usr/bin/pdftoppm"});
    if (!Available()) return;
    work_ = ReferenceWorkDir(work);
    QDir().mkpath(work_ + "/in");
    QDir().mkpath(work_ + "/png");
    // soffice's data folder (Soffice.h)
    EXPECT_TRUE(WriteWindowsMetricFonts(work_ + "/env/xdg_data_home/fonts"));
  }
  static QString SofficePath(const QString& built) { return SofficeProgram(built); }
  bool Available() const { return !soffice_.isEmpty() && !pdftoppm_.isEmpty(); }
  static const char* SkipReason() {
    return "LibreOffice (soffice) or pdftoppm is not installed: tools/install-deps.sh --with-reference";
  }

  // A workbook to compare under a name (distinct, a file name).
  void Add(const QString& name, std::unique_ptr<TWorkbook> workbook) {
    TCase& c = cases_[name];
    c.Workbook = std::move(workbook);
  }
  // Writes every workbook and converts them all with one soffice run.
  void Convert(int timeoutMs = 300000) {
    QStringList files;
    for (auto& [name, c] : cases_) {
      c.Xlsx = work_ + "/in/" + name + ".xlsx";
      QString error;
      std::optional<TLibreOfficeColumnWidths> widths;
      if (c.Workbook) widths.emplace(*c.Workbook);
      EXPECT_TRUE(c.Workbook && WriteXlsxFile(*c.Workbook, c.Xlsx, &error)) << name.toStdString() << ": "
                                                                           << error.toStdString();
      files << c.Xlsx;
    }
    TSoffice lo(soffice_, work_);
    const QStringList pdfs = lo.Convert(files, "pdf", "pdf", timeoutMs);
    ConversionMs = lo.Elapsed;
    int i = 0;
    for (auto& [name, c] : cases_) c.Pdf = pdfs.value(i++);
  }
  const TWorkbook* Workbook(const QString& name) const {
    auto it = cases_.find(name);
    return it == cases_.end() ? nullptr : it->second.Workbook.get();
  }

  // LibreOffice's pages of a workbook against ours, page by page, in the
  // scope LibreOffice prints (every visible sheet). The share of differing
  // pixels of each page goes into the test's properties in per mille.
  void ComparePages(const QString& name) {
    auto it = cases_.find(name);
    ASSERT_NE(it, cases_.end()) << name.toStdString();
    const TCase& c = it->second;
    ASSERT_TRUE(QFileInfo::exists(c.Pdf)) << name.toStdString() << ": LibreOffice made no PDF";
    TWorkbookPages pages(*c.Workbook, TPageScope::AllVisibleSheets);
    const QString ourPdf = work_ + "/pdf/" + name + "-ours.pdf";
    ASSERT_TRUE(WriteOurPdf(pages, ourPdf));
    const QStringList theirs = Rasterise(c.Pdf, name + "-lo"), ours = Rasterise(ourPdf, name + "-ours");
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
      const QString page = QStringLiteral("reference-%1-%2").arg(name).arg(i + 1);
      SaveArtefact(a, page + "-ours");
      SaveArtefact(b, page + "-lo");
      SaveArtefact(diff, page + "-diff");
      const double share = total > 0 ? double(differing) / double(total) : 1.0;
      EXPECT_LT(share, kTolerance) << name.toStdString() << " page " << i + 1 << ": see " << page.toStdString()
                                   << "-*.png in the artefacts";
      ::testing::Test::RecordProperty(QStringLiteral("%1_page_%2_permille").arg(name).arg(i + 1).toStdString(),
                                      int(1000 * share));
    }
  }
  qint64 ConversionMs = 0;  // the soffice run

 private:
  // Rasterises a PDF into <work>/png/<prefix>-<page>.png; the pages' files.
  QStringList Rasterise(const QString& pdf, const QString& prefix) {
    const TGroupRun run =
        RunInOwnGroup(pdftoppm_, {"-r", QString::number(kDpi), "-gray", "-png", pdf, work_ + "/png/" + prefix}, 60000);
    EXPECT_TRUE(run.Finished && run.Code == 0) << run.Err.toStdString();
    QStringList files;
    for (const QString& f : QDir(work_ + "/png").entryList({prefix + "-*.png"}, QDir::Files, QDir::Name))
      files << work_ + "/png/" + f;
    return files;
  }
  struct TCase {
    std::unique_ptr<TWorkbook> Workbook;
    QString Xlsx, Pdf;
  };
  QString soffice_, pdftoppm_, work_;
  std::map<QString, TCase> cases_;
};

}  // namespace ulvek::test
