/*
 * Measures text for the layout in pixels at 96 per inch, against a one-pixel image that only
 * supplies the resolution. Widths and line heights come from metrics cached per font; the digit
 * width behind the column widths takes a separate path without the cache.
 */
#include "reports/render/QtTextMeasurer.h"

#include <QFontMetrics>
#include <cmath>

#include "reports/render/FontSubstitution.h"

namespace ulvek {

namespace {

constexpr int kDotsPerMeter96 = 3780;  // 96 per inch

// The key uses the substituted family, so names that map to one family share their metrics. Strike
// and underline are left out because Metrics builds its font without them.
size_t FontKey(const TFont& f) {
  size_t h = qHash(TFontSubstitution::Family(f.Name));
  h = h * 31 + std::hash<double>()(f.Size);
  h = h * 31 + (f.Bold ? 1 : 0) + (f.Italic ? 2 : 0);
  return h;
}

}  // namespace

QFont ReportFont(const TFont& font, double deviceDpi) {
  QFont f = ReportFont(font.Name, font.Size > 0 ? font.Size : 11, font.Bold, font.Italic, deviceDpi);
  f.setStrikeOut(font.Strike);
  f.setUnderline(font.Underline != TUnderline::None);
  return f;
}

TQtTextMeasurer::TQtTextMeasurer() : device_(1, 1, QImage::Format_ARGB32_Premultiplied) {
  device_.setDotsPerMeterX(kDotsPerMeter96);
  device_.setDotsPerMeterY(kDotsPerMeter96);
}

const QFontMetricsF& TQtTextMeasurer::Metrics(const TFont& font) const {
  auto& slot = cache_[FontKey(font)];
  if (!slot)
    slot = std::make_unique<QFontMetricsF>(
        ReportFont(font.Name, font.Size, font.Bold, font.Italic, 96 / kReportFontScale), &device_);
  return *slot;
}

double TQtTextMeasurer::TextWidth(const QString& text, const TFont& font) const {
  return Metrics(font).horizontalAdvance(text) / kReportFontScale;
}

double TQtTextMeasurer::LineHeight(const TFont& font) const { return Metrics(font).height() / kReportFontScale; }

int TQtTextMeasurer::MaxDigitWidth(const TFont& font) const {
  // as the spreadsheet measures it: the font at a whole pixel height, the
  // design advance of the widest digit, whole pixels cut off
  QFont f = ReportFont(font.Name, font.Size, font.Bold, font.Italic);
  // 11 points are 14.67 pixels, set as 15; a widest digit of 7.6 pixels would then give 7.
  f.setPixelSize(std::max(1, int(std::lround((font.Size > 0 ? font.Size : 11) * 96 / 72.0))));
  f.setHintingPreference(QFont::PreferNoHinting);
  const QFontMetricsF m(f, &device_);
  double widest = 0;
  for (char c = '0'; c <= '9'; ++c) widest = std::max(widest, m.horizontalAdvance(QChar(c)));
  // Kept at 1 or more, as ColumnWidthToPixels returns 0 for a digit width of 0.
  return std::max(1, int(std::floor(widest + 1e-6)));
}

}  // namespace ulvek
