#pragma once
// The icon-font glyphs the toolkit draws ("Segoe MDL2 Assets", "IcoMoon",
// and "applefont" for the Mac-style check box)
// come from one table: font and code point -> an SVG icon that we ship,
// drawn in the colour of the control.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

class QPainter;
class QRect;
class QFont;

namespace ulvek {

inline const QString kMDL2Font = QStringLiteral("Segoe MDL2 Assets");
inline const QString kIcoMoonFont = QStringLiteral("IcoMoon");
inline const QString kAppleFont = QStringLiteral("applefont");

struct TGlyphEntry {
  const char* Font;  // icon-font family
  char32_t CodePoint;
  const char* Icon;  // file name in the icon resources, without ".svg"
};

// The table itself (for tests and for listing).
const TGlyphEntry* GlyphTable(int& count);
// True for the icon-font families of the table.
bool IsIconFont(const QString& family);
// Resource path of a glyph's icon (":/icons/close.svg"); empty when not in the table.
QString GlyphIconPath(const QString& family, char32_t codePoint);
// The icon's SVG text; empty when not in the table.
QByteArray GlyphSvg(const QString& family, char32_t codePoint);
// An icon of the resources by name ("app", "help"); empty when missing.
QByteArray IconSvg(const QString& name);

// Pixel size of a font point size at a PPI (rounded).
int PointsToPixels(double points, int ppi);
// The glyph as a square image of size pixels in the colour (transparent when unknown).
QImage RenderGlyph(const QString& family, char32_t codePoint, const QColor& color, int size);
// Draws a glyph of size pixels into the rectangle, placed by the alignment flags.
void DrawGlyph(QPainter& p, const QRect& rect, const QString& family, char32_t codePoint, const QColor& color, int size,
               int alignment);
// Draws a text in a font: icon-font texts as glyph icons (font pixel size), others as text.
void DrawFontText(QPainter& p, const QRect& rect, const QFont& font, const QString& text, const QColor& color,
                  int flags);
// Width of such a text in pixels.
int FontTextWidth(const QFont& font, const QString& text);

}  // namespace ulvek
