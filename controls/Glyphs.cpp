/*
 * Maps a font family and code point to a shipped SVG icon and draws it where text in an icon font
 * would stand. Lookups go through Find to an icon name, and IconSvg loads the file once and keeps
 * it in a cache shared by all callers. RenderGlyph makes an image, DrawGlyph paints directly, and
 * DrawFontText lays a string out as a row of square cells, one per code point. FontTextWidth
 * measures with the same cell size, so both must change together.
 */
#include "controls/Glyphs.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>

#include "controls/SvgEffects.h"
#include "platform/Rounding.h"

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must be found in
// the global namespace.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace ulvek {

namespace {

// Family and code point form the key together: 0xE900 is "range" in IcoMoon but "checkbox-checked"
// in applefont. Two code points may share an icon, as "view" does.
constexpr TGlyphEntry kGlyphs[] = {
    {"Segoe MDL2 Assets", 0xE003, "maximize"},
    {"Segoe MDL2 Assets", 0xE923, "restore"},
    {"Segoe MDL2 Assets", 0xE108, "minimize"},
    {"Segoe MDL2 Assets", 0xE10A, "close"},
    {"Segoe MDL2 Assets", 0xEB90, "close-small"},
    {"Segoe MDL2 Assets", 0xE10C, "more"},
    {"Segoe MDL2 Assets", 0xE112, "back"},
    {"Segoe MDL2 Assets", 0xE14C, "globe"},
    {"Segoe MDL2 Assets", 0xE1E0, "lock"},
    {"Segoe MDL2 Assets", 0xE700, "menu"},
    {"Segoe MDL2 Assets", 0xE710, "add"},
    {"Segoe MDL2 Assets", 0xE738, "minus"},
    {"Segoe MDL2 Assets", 0xE71B, "link"},
    {"Segoe MDL2 Assets", 0xE739, "checkbox"},
    {"Segoe MDL2 Assets", 0xE73A, "checkbox-checked"},
    {"Segoe MDL2 Assets", 0xE73E, "check"},
    {"Segoe MDL2 Assets", 0xE751, "send"},
    {"Segoe MDL2 Assets", 0xE785, "unlock"},
    {"Segoe MDL2 Assets", 0xE936, "chevron-down"},
    {"Segoe MDL2 Assets", 0xE937, "chevron-right"},
    {"Segoe MDL2 Assets", 0xEDD9, "caret-left"},
    {"Segoe MDL2 Assets", 0xEDDA, "caret-right"},
    {"Segoe MDL2 Assets", 0xEDDC, "caret-down"},
    {"Segoe MDL2 Assets", 0xEDAB, "sync"},
    {"Segoe MDL2 Assets", 0xEC16, "cloud-check"},
    {"Segoe MDL2 Assets", 0xE7BA, "warning"},
    {"Segoe MDL2 Assets", 0xEA39, "blocked"},
    {"IcoMoon", 0xE900, "range"},
    {"IcoMoon", 0xE901, "view"},
    {"IcoMoon", 0xE902, "calculator"},
    {"IcoMoon", 0xE903, "calendar"},
    {"IcoMoon", 0xE905, "tool"},
    {"IcoMoon", 0xE907, "folder"},
    {"IcoMoon", 0xE908, "translate"},
    {"IcoMoon", 0xE910, "view"},
    {"IcoMoon", 0xE915, "search"},
    {"IcoMoon", 0xE9CE, "question"},
    {"applefont", 0xE900, "checkbox-checked"},
    {"applefont", 0xE901, "checkbox"},
};

// Returns a pointer into the static table, so it stays valid for the whole run; null when the pair
// is not listed.
const TGlyphEntry* Find(const QString& family, char32_t cp) {
  for (const auto& g : kGlyphs)
    if (g.CodePoint == cp && family.compare(QLatin1String(g.Font), Qt::CaseInsensitive) == 0) return &g;
  return nullptr;
}

}  // namespace

const TGlyphEntry* GlyphTable(int& count) {
  count = static_cast<int>(std::size(kGlyphs));
  return kGlyphs;
}

bool IsIconFont(const QString& family) {
  for (const QString& icons : {kMDL2Font, kIcoMoonFont, kAppleFont})
    if (family.compare(icons, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString GlyphIconPath(const QString& family, char32_t codePoint) {
  const TGlyphEntry* g = Find(family, codePoint);
  return g ? QStringLiteral(":/icons/%1.svg").arg(QLatin1String(g->Icon)) : QString();
}

QByteArray IconSvg(const QString& name) {
  // The static initializer registers the icon resources once, before the first file is opened.
  static const bool init = (InitIconResources(), true);
  (void)init;
  static QHash<QString, QByteArray> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return *it;
  QFile f(QStringLiteral(":/icons/%1.svg").arg(name));
  QByteArray data = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  // A missing file is cached as empty data too, so it is not looked for again.
  cache.insert(name, data);
  return data;
}

QByteArray GlyphSvg(const QString& family, char32_t codePoint) {
  const TGlyphEntry* g = Find(family, codePoint);
  return g ? IconSvg(QLatin1String(g->Icon)) : QByteArray();
}

// A point is 1/72 inch: 9 points at 96 PPI give 12 pixels. Halves go to the even number, so 9
// points at 100 PPI (12.5) also give 12.
int PointsToPixels(double points, int ppi) { return static_cast<int>(RoundHalfEven(points * ppi / 72.0)); }

QImage RenderGlyph(const QString& family, char32_t codePoint, const QColor& color, int size) {
  if (size <= 0) return QImage();
  const QByteArray svg = GlyphSvg(family, codePoint);
  if (svg.isEmpty()) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the blank placeholder must be cleared.
    img.fill(Qt::transparent);
    return img;
  }
  if (!color.isValid()) return Tinted(RenderSvg(svg, QSize(size, size)), color);
  return SvgImage(svg, QSize(size, size), 1.0, 1.0, color);
}

void DrawGlyph(QPainter& p, const QRect& rect, const QString& family, char32_t codePoint, const QColor& color, int size,
               int alignment) {
  const QByteArray svg = GlyphSvg(family, codePoint);
  if (svg.isEmpty() || size <= 0) return;
  int x = rect.left(), y = rect.top();
  // Left and top are the defaults. With left 10, width 40 and size 16, right alignment gives x =
  // 34 and centring gives x = 22. A glyph larger than the rectangle sticks out; nothing is clipped
  // here.
  if (alignment & Qt::AlignRight) x = rect.left() + rect.width() - size;
  else if (alignment & Qt::AlignHCenter) x = rect.left() + (rect.width() - size) / 2;
  if (alignment & Qt::AlignBottom) y = rect.top() + rect.height() - size;
  else if (alignment & Qt::AlignVCenter) y = rect.top() + (rect.height() - size) / 2;
  DrawSvg(p, QRect(x, y, size, size), svg, 1.0, 1.0, color);
}

// pixelSize() is -1 for a font set in points; QFontInfo then supplies the resolved size, and 12 is
// the last resort that keeps the cells from collapsing.
static int FontPixels(const QFont& font) {
  if (font.pixelSize() > 0) return font.pixelSize();
  const int px = QFontInfo(font).pixelSize();
  return px > 0 ? px : 12;
}

int FontTextWidth(const QFont& font, const QString& text) {
  if (!IsIconFont(font.family())) return QFontMetrics(font).horizontalAdvance(text);
  // Counts code points, not UTF-16 units, so a surrogate pair takes one cell: two glyphs at 16
  // pixels are 32 wide.
  return FontPixels(font) * static_cast<int>(text.toUcs4().size());
}

void DrawFontText(QPainter& p, const QRect& rect, const QFont& font, const QString& text, const QColor& color,
                  int flags) {
  if (!IsIconFont(font.family())) {
    // The caller's font and pen must come back unchanged.
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, flags, text);
    p.restore();
    return;
  }
  const int size = FontPixels(font);
  const auto cps = text.toUcs4();
  const int total = size * static_cast<int>(cps.size());
  int x = rect.left();
  if (flags & Qt::AlignRight) x = rect.left() + rect.width() - total;
  else if (flags & Qt::AlignHCenter) x = rect.left() + (rect.width() - total) / 2;
  for (char32_t cp : cps) {
    // The row is already aligned horizontally through x, so each cell gets left alignment and only
    // the vertical flags are passed on. A code point without an icon draws nothing but still takes
    // its cell.
    DrawGlyph(p, QRect(x, rect.top(), size, rect.height()), font.family(), cp, color, size,
              Qt::AlignLeft | (flags & Qt::AlignVertical_Mask));
    x += size;
  }
}

}  // namespace ulvek
