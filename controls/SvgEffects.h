#pragma once
// Rendering of SVG images with the effects that Qt's SVG renderer lacks
// (saturation, opacity), applied once to the rendered image; and the list
// of named SVG images that buttons take their pictures from.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

class QPainter;

namespace ulvek {

// The saturation of a disabled picture and the opacity of a pressed one.
constexpr double kDisabledSaturation = 0.10;
constexpr double kPressedOpacity = 0.6;

// Renders an SVG document into a transparent image of the size (null when the
// document cannot be read), then applies the saturation (1 = unchanged, as the
// SVG "saturate" colour matrix) and the opacity (1 = unchanged).
QImage RenderSvg(const QByteArray& svg, const QSize& size, double saturation = 1.0, double opacity = 1.0);
void ApplySaturation(QImage& image, double saturation);
void ApplyOpacity(QImage& image, double opacity);
// Every pixel takes the colour, keeping its alpha (icons drawn in one colour).
QImage Tinted(const QImage& image, const QColor& color);

// Draws an SVG document into a rectangle of the painter, rendered at the
// painter's device pixel ratio so it stays sharp on dense screens. The
// rendered image is kept (see SvgImage), so repainting a control does not
// read its SVG again.
void DrawSvg(QPainter& p, const QRect& target, const QByteArray& svg, double saturation = 1.0, double opacity = 1.0,
             const QColor& tint = QColor());

// The image RenderSvg makes of the document, tinted when the colour is
// valid and marked with the device pixel ratio, taken from a bounded store
// of the images drawn lately (keyed by the document's text, the size, the
// ratio, the effects and the tint). Safe from any thread.
QImage SvgImage(const QByteArray& svg, const QSize& pixelSize, double saturation = 1.0, double opacity = 1.0,
                const QColor& tint = QColor(), double devicePixelRatio = 1.0);
// Forgets the kept images (a new colour theme: the old colours are not
// drawn again).
void ClearSvgImageCache();
// How often SvgImage rendered a document (a miss of the store), for tests.
int SvgImageRenderCount();

class TSvgImageList {
 public:
  struct Item {
    QString SVGName;
    QByteArray SVGText;
  };
  int Add(const QString& name, const QByteArray& svg);
  int Count() const { return static_cast<int>(items_.size()); }
  // Empty for an index out of range.
  QByteArray SvgText(int index) const;
  // Index of the first item named so, ignoring case; -1 when none.
  int IndexOfName(const QString& name) const;

 private:
  std::vector<Item> items_;
};

}  // namespace ulvek
