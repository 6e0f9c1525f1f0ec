#pragma once
// Fonts as the program names them, and text measuring that needs no window:
// the message table of ordinary pages, the report engine and the forms
// measure alike.
//
// Text widths are measured at 96 PPI whatever the screen: a size in points
// becomes size x 96 / 72 pixels (rounded), so a width means the same on
// every machine. "Segoe UI", "Segoe WP" and "Tahoma" are drawn in the
// desktop's sans-serif and "Calibri" in Carlito.

#include <QString>

namespace ulvek {

// The font family that stands for a Windows font name here.
QString DesktopFontFamily(const QString& fontName);

// Font style flags of TextWidthInFont.
enum TFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
// The width in pixels of the text in that font: size in points applied when
// not below -499, then height (pixels; the sign is ignored) when not below
// -499; with neither the default size of 8 points.
int TextWidthInFont(const QString& text, const QString& fontName, int style, int size, int height);

}  // namespace ulvek
