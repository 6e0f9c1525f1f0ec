/*
 * Maps Windows font names to desktop families and measures text with Qt's font metrics at a fixed
 * 96 PPI. Later settings override earlier ones: the 8-point default, then size, then height.
 */
#include "reports/Fonts.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <cstdlib>

#include "data/settings/SystemInfo.h"
#include "platform/Rounding.h"

namespace ulvek {

namespace {

constexpr int kMeasurePPI = 96;

// 8 points give 768 / 72 = 10.67, so 11 pixels; 12 points give exactly 16.
int PointsToPixels96(int points) { return static_cast<int>(RoundHalfEven(points * kMeasurePPI / 72.0)); }

}  // namespace

QString DesktopFontFamily(const QString& fontName) {
  const QString n = fontName.trimmed();
  if (n.isEmpty() || n.compare(QStringLiteral("Segoe UI"), Qt::CaseInsensitive) == 0 ||
      n.compare(QStringLiteral("Segoe WP"), Qt::CaseInsensitive) == 0 ||
      n.compare(QStringLiteral("Tahoma"), Qt::CaseInsensitive) == 0)
    return QString::fromLatin1(DesktopSansSerif);
  if (n.compare(QStringLiteral("Calibri"), Qt::CaseInsensitive) == 0) return QStringLiteral("Carlito");
  return n;
}

int TextWidthInFont(const QString& text, const QString& fontName, int style, int size, int height) {
  QFont f(DesktopFontFamily(fontName));
  f.setPixelSize(PointsToPixels96(8));
  // A size of 0 or slightly below would give no valid pixel size, so it is raised to 1.
  if (size >= -499) f.setPixelSize(std::max(1, PointsToPixels96(size)));
  // A height of 0 leaves the earlier size in force.
  if (height >= -499 && height != 0) f.setPixelSize(std::abs(height));
  f.setBold(style & fsBold);
  f.setItalic(style & fsItalic);
  f.setUnderline(style & fsUnderline);
  f.setStrikeOut(style & fsStrikeOut);
  return QFontMetrics(f).horizontalAdvance(text);
}

}  // namespace ulvek
