#pragma once
// Helpers of the renderer's tests: the report fonts (a missing file fails
// the test with its name), sample workbooks, and golden page images.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "reports/render/FontSubstitution.h"
#include "reports/render/RenderPage.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {

// Registers the report fonts; the test fails naming every missing file.
inline bool ReportFontsReady() {
  const TFontRegistration& r = RegisterReportFonts();
  for (const QString& file : r.Missing) ADD_FAILURE() << "report font missing: " << file.toStdString();
  return r.Missing.isEmpty();
}

// A PNG drawn here: a blue frame with a yellow disc, w × h pixels.
inline QByteArray LogoPng(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(QColor(30, 80, 160));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(3, 3, w - 6, h - 6, Qt::white);
  p.setBrush(QColor(240, 190, 20));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRect(w / 4, h / 4, h / 2, h / 2));
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A list report: a bold header row with a fill and borders, then `rows`
// rows of `cols` columns (numbers, texts, dates), thin borders all round.
inline void FillList(TWorkbook& wb, TWorksheet& s, int rows, int cols) {
  TCellFormat head = wb.DefaultFormat();
  head.Font.Bold = true;
  head.Fill.Pattern = TFillPattern::Solid;
  head.Fill.FgColor = TCellColor::FromRgb(0xFFD9E1F2);
  head.Alignment.Horizontal = THorizAlign::Center;
  for (auto* b : {&head.Border.Left, &head.Border.Right, &head.Border.Top, &head.Border.Bottom})
    b->Style = TBorderStyle::Thin;
  head.Border.Bottom.Style = TBorderStyle::Medium;
  const int headFormat = wb.AddFormat(head);
  TCellFormat body = wb.DefaultFormat();
  for (auto* b : {&body.Border.Left, &body.Border.Right, &body.Border.Top, &body.Border.Bottom})
    b->Style = TBorderStyle::Thin;
  const int textFormat = wb.AddFormat(body);
  body.NumberFormat = NumberFormatFromCode("#,##0.00");
  const int numberFormat = wb.AddFormat(body);
  for (int c = 1; c <= cols; ++c)
    s.SetValue(1, c, TCellValue::FromText(QStringLiteral("Column %1").arg(c)), headFormat);
  for (int r = 2; r <= rows + 1; ++r)
    for (int c = 1; c <= cols; ++c) {
      if (c % 3 == 2) s.SetValue(r, c, TCellValue::FromNumber(r * 12.5 + c), numberFormat);
      else s.SetValue(r, c, TCellValue::FromText(QStringLiteral("Item %1-%2").arg(r - 1).arg(c)), textFormat);
    }
  s.PageSetup.PaperSize = 9;
}

inline QString GoldenPath(const QString& name) { return SourcePath(QStringLiteral("tests/render/golden/") + name + ".png"); }

// Compares a page with its golden image: the same size and at most
// `tolerance` of the pixels differing by more than a little in a channel.
// The page is always written into the artefacts; on a failure the golden
// image and a difference image go beside it. ULVEK_UPDATE_GOLDEN=1 writes
// the golden image instead.
inline void ExpectMatchesGolden(const QImage& page, const QString& name, double tolerance = 0.003) {
  SaveArtefact(page, "render-" + name);
  if (qEnvironmentVariableIsSet("ULVEK_UPDATE_GOLDEN")) {
    ASSERT_TRUE(page.save(GoldenPath(name), "PNG")) << GoldenPath(name).toStdString();
    return;
  }
  QImage golden(GoldenPath(name));
  ASSERT_FALSE(golden.isNull()) << "golden image missing: " << GoldenPath(name).toStdString();
  const QImage a = page.convertToFormat(QImage::Format_RGB32), b = golden.convertToFormat(QImage::Format_RGB32);
  if (a.size() != b.size()) {
    SaveArtefact(b, "render-" + name + "-golden");
    FAIL() << name.toStdString() << ": size " << a.width() << "x" << a.height() << " against the golden " << b.width()
           << "x" << b.height();
  }
  QImage diff(a.size(), QImage::Format_RGB32);
  diff.fill(Qt::white);
  long long differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
      if (d > 40) {
        ++differing;
        diff.setPixel(x, y, qRgb(255, 0, 0));
      }
    }
  }
  const double share = double(differing) / (double(a.width()) * a.height());
  if (share > tolerance) {
    SaveArtefact(b, "render-" + name + "-golden");
    SaveArtefact(diff, "render-" + name + "-diff");
    ADD_FAILURE() << name.toStdString() << ": " << differing << " pixels (" << share * 100
                  << " %) differ from the golden image; see render-" << name.toStdString() << "*.png in the artefacts";
  }
}

}  // namespace ulvek::test
