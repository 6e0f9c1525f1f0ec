/*
 * Turns stored colour values into plain RGB through one process-wide palette table and computes
 * shades, contrasts and HTML text from them. Darkening and lightening go through hue, luminance
 * and saturation, while blending mixes the channels directly. Remapping the table affects later
 * calls only; shades already derived keep their value.
 */
#include "controls/Colors.h"

#include <QPalette>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/Rounding.h"

namespace ulvek {

namespace {

// The built-in system palette (the usual light desktop colours).
constexpr std::array<TColor, SYS_COLOR_COUNT> kDefaultSysColors = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
    0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969,
    0xE3E3E3, 0x000000, 0xE1FFFF, 0xB5B5B5, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xD77800, 0xF0F0F0};

// Built on first use, so colours can be asked for even while other static objects are being
// constructed.
std::array<TColor, SYS_COLOR_COUNT>& SysColors() {
  static std::array<TColor, SYS_COLOR_COUNT> colors = kDefaultSysColors;
  return colors;
}

constexpr double kHlsMax = 240, kRgbMax = 255;

}  // namespace

TColor GetSysColor(int index) {
  if (index < 0 || index >= SYS_COLOR_COUNT) return 0;
  return SysColors()[static_cast<size_t>(index)];
}

// A negative value is refused because it would itself be a system reference, and resolving takes a
// single step. The mask keeps 24 bits, so clNone would be stored as white.
void SetSysColor(int index, TColor value) {
  if (index < 0 || index >= SYS_COLOR_COUNT || value < 0) return;
  SysColors()[static_cast<size_t>(index)] = value & 0xFFFFFF;
}

void ResetSysColors() { SysColors() = kDefaultSysColors; }

// Entries not listed here, such as the scroll bar and menu colours, keep the value they had.
void MapSysColorsFromPalette(const QPalette& p) {
  const auto set = [](int index, const QColor& c) { SetSysColor(index, FromQColor(c)); };
  set(COLOR_WINDOW, p.color(QPalette::Base));
  set(COLOR_WINDOWTEXT, p.color(QPalette::Text));
  set(COLOR_BTNFACE, p.color(QPalette::Window));
  set(COLOR_BTNTEXT, p.color(QPalette::ButtonText));
  set(COLOR_BTNSHADOW, p.color(QPalette::Mid));
  set(COLOR_BTNHIGHLIGHT, p.color(QPalette::Light));
  set(COLOR_3DDKSHADOW, p.color(QPalette::Shadow));
  set(COLOR_HIGHLIGHT, p.color(QPalette::Highlight));
  set(COLOR_HIGHLIGHTTEXT, p.color(QPalette::HighlightedText));
  set(COLOR_GRAYTEXT, p.color(QPalette::Disabled, QPalette::Text));
  set(COLOR_INFOBK, p.color(QPalette::ToolTipBase));
  set(COLOR_INFOTEXT, p.color(QPalette::ToolTipText));
}

// Only the low byte selects the entry: 0xFF000005 reads entry 5. An index of 31 or more gives 0,
// which is black.
TColor ResolveSysColor(TColor color) { return color < 0 ? GetSysColor(color & 0xFF) : color; }

TColor ColorToRGB(TColor color) {
  if (color == clNone) return clBlack;
  return ResolveSysColor(color);
}

QColor ToQColor(TColor color) {
  // Caught before the channels are read, since the low 24 bits of clNone would come out as opaque
  // white.
  if (color == clNone) return QColor(0, 0, 0, 0);
  const TColor c = ResolveSysColor(color);
  return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// Alpha is dropped: a transparent QColor does not turn back into clNone.
TColor FromQColor(const QColor& color) { return RGBColor(color.red(), color.green(), color.blue()); }

// Expects a resolved colour. Each quotient gets half its divisor added and is then truncated,
// which rounds it to a whole number. Pure red gives luminance 61455 / 510 = 120, saturation 240
// and hue 0.
void ColorToHLS(TColor color, uint16_t& hue, uint16_t& luminance, uint16_t& saturation) {
  const double r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double l = std::trunc(((mx + mn) * kHlsMax + kRgbMax) / (2 * kRgbMax));
  luminance = static_cast<uint16_t>(l);
  // A grey has no hue, so 160 is only a filler that HLSToRGB ignores at saturation 0. Returning
  // here also avoids dividing by zero below.
  if (mx == mn) {
    saturation = 0;
    hue = 160;
    return;
  }
  double s;
  if (l <= kHlsMax / 2) s = std::trunc(((mx - mn) * kHlsMax + (mx + mn) / 2) / (mx + mn));
  else s = std::trunc(((mx - mn) * kHlsMax + (2 * kRgbMax - mx - mn) / 2) / (2 * kRgbMax - mx - mn));
  saturation = static_cast<uint16_t>(s);
  const double d = mx - mn;
  const double rd = std::trunc(((mx - r) * 40 + d / 2) / d);
  const double gd = std::trunc(((mx - g) * 40 + d / 2) / d);
  const double bd = std::trunc(((mx - b) * 40 + d / 2) / d);
  double h;
  // The strongest channel picks the base, 0 for red, 80 for green and 160 for blue; the other two
  // shift it by up to 40 either way.
  if (r == mx) h = bd - gd;
  else if (g == mx) h = 80 + rd - bd;
  else h = 160 + gd - rd;
  // Red with more blue than green falls below zero: (255, 0, 128) gives 20 - 40 = -20, which wraps
  // to 220.
  if (h < 0) h += kHlsMax;
  if (h > kHlsMax) h -= kHlsMax;
  hue = static_cast<uint16_t>(h);
}

// Gives one channel on the 0..240 scale: it climbs from n1 to n2 up to hue 40, stays there to 120,
// falls back by 160 and then rests at n1. HLSToRGB calls it with the hue shifted by 80 for red and
// blue.
int HueToRGB(double n1, double n2, double hue) {
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  double v;
  if (hue < 40) v = n1 + ((n2 - n1) * hue + 20) / 40;
  else if (hue < 120) v = n2;
  else if (hue < 160) v = n1 + ((n2 - n1) * (160 - hue) + 20) / 40;
  else v = n1;
  return static_cast<int>(RoundHalfEven(v));
}

TColor HLSToRGB(uint16_t hue, uint16_t luminance, uint16_t saturation) {
  const double h = hue, l = luminance, s = saturation;
  double r, g, b;
  if (saturation == 0) {
    r = g = b = l * kRgbMax / kHlsMax;
  } else {
    const double m2 =
        l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax : l + s - (l * s + kHlsMax / 2) / kHlsMax;
    const double m1 = 2 * l - m2;
    r = (HueToRGB(m1, m2, h + 80) * kRgbMax + kHlsMax / 2) / kHlsMax;
    g = (HueToRGB(m1, m2, h) * kRgbMax + kHlsMax / 2) / kHlsMax;
    b = (HueToRGB(m1, m2, h - 80) * kRgbMax + kHlsMax / 2) / kHlsMax;
  }
  // The cap is needed because pure red comes back as 255.5; rounded to 256, it would be masked to
  // 0 by RGBColor.
  const auto channel = [](double v) { return v > 255 ? 255 : static_cast<int>(RoundHalfEven(v)); };
  return RGBColor(channel(r), channel(g), channel(b));
}

TColor ChangeLuminance(TColor color, int percent) {
  uint16_t h, l, s;
  ColorToHLS(color, h, l, s);
  // Scales the present luminance, so black stays black. White at 120 percent reaches 288, beyond
  // the scale, and the cap in HLSToRGB brings it back to 255.
  l = static_cast<uint16_t>((static_cast<int>(l) * percent) / 100);
  return HLSToRGB(h, l, s);
}

TColor DarkenColor(TColor color, uint8_t percent) { return ChangeLuminance(ResolveSysColor(color), 100 - percent); }

TColor LightenColor(TColor color, uint8_t percent) { return ChangeLuminance(ResolveSysColor(color), 100 + percent); }

bool IsLightColor(TColor color) {
  const TColor c = ResolveSysColor(color);
  // 384 is three times 128, so mid grey 0x808080 just counts as light.
  return RedOf(c) + GreenOf(c) + BlueOf(c) >= 384;
}

TColor ContrastColor(TColor color, uint8_t percent) {
  return IsLightColor(color) ? DarkenColor(color, percent) : LightenColor(color, percent);
}

// percent is the share of color1. At either end the input comes back unresolved, so a system
// colour or clNone can be returned; in between, clNone counts as black.
TColor BlendColors(TColor color1, TColor color2, int percent) {
  if (percent >= 100) return color1;
  if (percent <= 0) return color2;
  const TColor a = ColorToRGB(color1), b = ColorToRGB(color2);
  const double x = percent / 100.0;
  const auto mix = [x](int ca, int cb) { return static_cast<int>(RoundHalfEven(x * ca + (1 - x) * cb)); };
  return RGBColor(mix(RedOf(a), RedOf(b)), mix(GreenOf(a), GreenOf(b)), mix(BlueOf(a), BlueOf(b)));
}

namespace {

// Channels are made linear before they are weighted. The weights add up to 1, so black gives 0 and
// white 1.
double RelativeLuminance(TColor color) {
  const TColor c = ResolveSysColor(color);
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(RedOf(c)) + 0.7152 * channel(GreenOf(c)) + 0.0722 * channel(BlueOf(c));
}

}  // namespace

// Black on white becomes 0.55 * 255 = 140 in each channel.
TColor GreyedColor(TColor color, TColor background) { return BlendColors(color, background, 45); }

double ContrastRatio(TColor a, TColor b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A ratio is at least 1, so a list with candidates always yields one of them, the earlier on a
// tie. An empty list gives clNone.
TColor ReadableBackground(TColor text, std::initializer_list<TColor> candidates) {
  TColor best = clNone;
  double bestRatio = 0;
  for (TColor c : candidates) {
    const double r = ContrastRatio(text, c);
    if (r >= 4.5) return c;
    if (r > bestRatio) {
      bestRatio = r;
      best = c;
    }
  }
  return best;
}

// Red sits in the low byte and is written first: clNavy, 0x800000, gives "#000080". A system
// colour must be resolved beforehand, as only the low 24 bits are read.
QString ColorToHTML(TColor color) {
  // written in place: labels ask for their colours on every rebuild
  static const char* digits = "0123456789ABCDEF";
  QString out(7, QLatin1Char('#'));
  QChar* d = out.data();
  for (int k = 0; k < 3; ++k) {
    const int value = (color >> (8 * k)) & 0xFF;
    d[1 + 2 * k] = QLatin1Char(digits[(value >> 4) & 0xF]);
    d[2 + 2 * k] = QLatin1Char(digits[value & 0xF]);
  }
  return out;
}

QString ColorToHexBGR(TColor color) {
  const QString s = ColorToHTML(color);
  return "#" + s.mid(5, 2) + s.mid(3, 2) + s.mid(1, 2);
}

QString FormatGlyphHTML(const QString& glyph, TColor color, const QString& fontSize) {
  return "<FN:Segoe MDL2 Assets><FS:" + fontSize + "><FC:" + ColorToHTML(color) + ">" + glyph + "</FC></FS></FN>";
}

}  // namespace ulvek
