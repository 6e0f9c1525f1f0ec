#pragma once
// Colour values as the forms store them, and the colour arithmetic every
// control uses to derive its shades from one base colour.
//
// A TColor of zero or more is 0x00BBGGRR; a negative value is a system colour
// whose low byte indexes the system palette (SetSysColor lets a theme remap it).

#include <QColor>
#include <QString>
#include <cstdint>
#include <initializer_list>

#include "data/base/UlvekTypes.h"

class QPalette;

namespace ulvek {

constexpr TColor SysColor(int index) { return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(index & 0xFF)); }

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clYellow = 0x00FFFF;

// System palette indexes (the Windows COLOR_* numbers).
enum TSysColorIndex : int {
  COLOR_SCROLLBAR = 0,
  COLOR_BACKGROUND = 1,
  COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7,
  COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9,
  COLOR_ACTIVEBORDER = 10,
  COLOR_INACTIVEBORDER = 11,
  COLOR_APPWORKSPACE = 12,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_INACTIVECAPTIONTEXT = 19,
  COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21,
  COLOR_3DLIGHT = 22,
  COLOR_INFOTEXT = 23,
  COLOR_INFOBK = 24,
  COLOR_HOTLIGHT = 26,
  COLOR_GRADIENTACTIVECAPTION = 27,
  COLOR_GRADIENTINACTIVECAPTION = 28,
  COLOR_MENUHILIGHT = 29,
  COLOR_MENUBAR = 30,
  SYS_COLOR_COUNT = 31
};

constexpr TColor clWindow = SysColor(COLOR_WINDOW);
constexpr TColor clWindowText = SysColor(COLOR_WINDOWTEXT);
constexpr TColor clHighlight = SysColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SysColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SysColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SysColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SysColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SysColor(COLOR_BTNTEXT);
constexpr TColor clBtnHighlight = SysColor(COLOR_BTNHIGHLIGHT);

// The system palette: the value of a system colour index (0 for an unknown index).
TColor GetSysColor(int index);
// Remaps one system colour (themes do this); ignored for an unknown index.
void SetSysColor(int index, TColor value);
// Restores the built-in system palette.
void ResetSysColors();
// Maps the system palette from a Qt palette (window, text, highlight, button).
void MapSysColorsFromPalette(const QPalette& palette);

// A negative value resolved through the system palette; others (clNone too) unchanged.
TColor ResolveSysColor(TColor color);
// As ResolveSysColor, but clNone becomes black (the VCL ColorToRGB).
TColor ColorToRGB(TColor color);

inline int RedOf(TColor c) { return c & 0xFF; }
inline int GreenOf(TColor c) { return (c >> 8) & 0xFF; }
inline int BlueOf(TColor c) { return (c >> 16) & 0xFF; }
inline TColor RGBColor(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// Qt colour of a TColor (system colours resolved; clNone gives a transparent colour).
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// HLS on the 0..240 scale.
void ColorToHLS(TColor color, uint16_t& hue, uint16_t& luminance, uint16_t& saturation);
TColor HLSToRGB(uint16_t hue, uint16_t luminance, uint16_t saturation);
int HueToRGB(double n1, double n2, double hue);

TColor ChangeLuminance(TColor color, int percent);
TColor DarkenColor(TColor color, uint8_t percent);
TColor LightenColor(TColor color, uint8_t percent);
bool IsLightColor(TColor color);
TColor ContrastColor(TColor color, uint8_t percent);
TColor BlendColors(TColor color1, TColor color2, int percent);
// The look of a disabled control's ink: the colour faded towards its background.
TColor GreyedColor(TColor color, TColor background);
// The luminance contrast of two colours, 1 (none) to 21 (black on white), as
// the usual readability rules measure it; text wants about 4.5 or more.
double ContrastRatio(TColor a, TColor b);
// The first of the candidates on which text in the colour reads well
// (contrast 4.5 or more), else the one with the best contrast.
TColor ReadableBackground(TColor text, std::initializer_list<TColor> candidates);

QString ColorToHTML(TColor color);
QString ColorToHexBGR(TColor color);
// HTML-label markup that shows one glyph of the "Segoe MDL2 Assets" icon font.
QString FormatGlyphHTML(const QString& glyph, TColor color, const QString& fontSize);

}  // namespace ulvek
