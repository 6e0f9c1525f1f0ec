#include "reports/render/Colors.h"

#include <algorithm>
#include <array>

namespace ulvek {

namespace {

// The default Office theme (dk1, lt1, dk2, lt2, accent1..6, hlink, folHlink).
constexpr std::array<uint32_t, 12> kOfficeTheme = {0xFF000000, 0xFFFFFFFF, 0xFF44546A, 0xFFE7E6E6,
                                                   0xFF4472C4, 0xFFED7D31, 0xFFA5A5A5, 0xFFFFC000,
                                                   0xFF5B9BD5, 0xFF70AD47, 0xFF0563C1, 0xFF954F72};

QColor FromArgb(uint32_t argb) {
  // a colour stated with alpha 0 is drawn opaque, as the spreadsheet does
  return QColor::fromRgb((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

}  // namespace

QColor ApplyTint(const QColor& color, double tint) {
  if (tint == 0) return color;
  tint = std::clamp(tint, -1.0, 1.0);
  float h = 0, s = 0, l = 0, a = 0;
  color.getHslF(&h, &s, &l, &a);
  l = tint < 0 ? float(l * (1 + tint)) : float(l * (1 - tint) + tint);
  return QColor::fromHslF(h, s, std::clamp(l, 0.0f, 1.0f));
}

QColor ResolveColor(const TWorkbook& wb, const TCellColor& c, const QColor& automatic) {
  switch (c.Kind) {
    case TCellColor::None:
    case TCellColor::Auto: return automatic;
    case TCellColor::Rgb: return ApplyTint(FromArgb(c.Argb), c.Tint);
    case TCellColor::Indexed:
      // 64 and 65 are the system's foreground and background
      if (c.Index == 64 || c.Index == 65 || c.Index < 0) return automatic;
      return ApplyTint(FromArgb(wb.PaletteColor(c.Index)), c.Tint);
    case TCellColor::Theme: {
      // the file counts lt1, dk1, lt2, dk2 first: the theme lists dark before light
      int i = c.Index;
      if (i >= 0 && i < 4) i ^= 1;
      if (i < 0 || i >= 12) return automatic;
      const uint32_t argb = size_t(i) < wb.ThemeColors.size() ? wb.ThemeColors[size_t(i)] : kOfficeTheme[size_t(i)];
      return ApplyTint(FromArgb(argb), c.Tint);
    }
  }
  return automatic;
}

}  // namespace ulvek
