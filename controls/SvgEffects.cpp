/*
 * Turns SVG text into images and keeps finished ones for reuse. DrawSvg works out the device
 * pixels a target needs and asks SvgImage, which looks in one process-wide cache and on a miss
 * runs RenderSvg, the tint and the pixel ratio in that order before storing the result. A mutex
 * guards the cache but is not held while rendering, so a slow document does not block other
 * threads. TSvgImageList stands apart and holds the named SVG texts.
 */
#include "controls/SvgEffects.h"

#include <QCache>
#include <QHashFunctions>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <atomic>
#include <mutex>

namespace ulvek {

namespace {

// One rendered picture: what it was drawn from and how.
struct TSvgImageKey {
  QByteArray Svg;
  QSize Size;
  double Ratio = 1.0;
  double Saturation = 1.0;
  double Opacity = 1.0;
  // Kept beside Tint because a valid, fully transparent black tint also has the value 0 and must
  // not match an untinted picture.
  bool Tinted = false;
  QRgb Tint = 0;

  bool operator==(const TSvgImageKey& o) const {
    // The short fields are compared first, so the long SVG text is read only when everything else
    // agrees.
    return Size == o.Size && Ratio == o.Ratio && Saturation == o.Saturation && Opacity == o.Opacity &&
           Tinted == o.Tinted && Tint == o.Tint && Svg == o.Svg;
  }
};

size_t qHash(const TSvgImageKey& k, size_t seed = 0) {
  return qHashMulti(seed, k.Svg, k.Size.width(), k.Size.height(), k.Ratio, k.Saturation, k.Opacity, k.Tinted, k.Tint);
}

// The pictures of the buttons, menus and glyphs of a few windows fit with
// room to spare; the cost is counted in kilobytes.
constexpr qsizetype kSvgCacheKilobytes = 16 * 1024;

struct TSvgImageCache {
  std::mutex Lock;
  QCache<TSvgImageKey, QImage> Images{kSvgCacheKilobytes};
  std::atomic<int> Renders{0};
};

TSvgImageCache& SvgCache() {
  static TSvgImageCache* cache = new TSvgImageCache;  // outlives the widgets painting at exit
  return *cache;
}

}  // namespace

QImage RenderSvg(const QByteArray& svg, const QSize& size, double saturation, double opacity) {
  if (size.isEmpty() || svg.isEmpty()) return QImage();
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return QImage();
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    // The painter's scope ends before the effects run: they convert the image to another format,
    // which must not happen while a painter is active on it.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size.width(), size.height()));
  }
  if (saturation != 1.0) ApplySaturation(img, saturation);
  if (opacity != 1.0) ApplyOpacity(img, opacity);
  return img;
}

void ApplySaturation(QImage& image, double s) {
  if (image.isNull()) return;
  // The matrix needs the plain colours; in the premultiplied format translucent pixels would be
  // computed from darkened values.
  image.convertTo(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = line[x];
      const double r = qRed(c), g = qGreen(c), b = qBlue(c);
      const auto clamp = [](double v) { return std::clamp(static_cast<int>(v + 0.5), 0, 255); };
      // The weights of each row add up to 1, so greys stay as they are. With s = 0.1, pure red
      // (255, 0, 0) becomes (74, 49, 49).
      const double nr = (0.213 + 0.787 * s) * r + (0.715 - 0.715 * s) * g + (0.072 - 0.072 * s) * b;
      const double ng = (0.213 - 0.213 * s) * r + (0.715 + 0.285 * s) * g + (0.072 - 0.072 * s) * b;
      const double nb = (0.213 - 0.213 * s) * r + (0.715 - 0.715 * s) * g + (0.072 + 0.928 * s) * b;
      line[x] = qRgba(clamp(nr), clamp(ng), clamp(nb), qAlpha(c));
    }
  }
  image.convertTo(QImage::Format_ARGB32_Premultiplied);
}

void ApplyOpacity(QImage& image, double opacity) {
  if (image.isNull()) return;
  image.convertTo(QImage::Format_ARGB32);
  const double o = std::clamp(opacity, 0.0, 1.0);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Only the alpha changes: 255 at opacity 0.6 gives 153.
    for (int x = 0; x < image.width(); ++x)
      line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), static_cast<int>(qAlpha(line[x]) * o + 0.5));
  }
  image.convertTo(QImage::Format_ARGB32_Premultiplied);
}

QImage Tinted(const QImage& image, const QColor& color) {
  if (image.isNull()) return image;
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  // SourceIn multiplies the fill by the alpha already in the image, so the shape stays and only
  // its colour is replaced.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(out.rect(), color);
  return out;
}

QImage SvgImage(const QByteArray& svg, const QSize& pixelSize, double saturation, double opacity, const QColor& tint,
                double devicePixelRatio) {
  if (pixelSize.isEmpty() || svg.isEmpty()) return QImage();
  TSvgImageKey key{svg, pixelSize, devicePixelRatio, saturation, opacity, tint.isValid(), tint.isValid() ? tint.rgba() : 0};
  TSvgImageCache& cache = SvgCache();
  {
    std::lock_guard<std::mutex> hold(cache.Lock);
    // The copy is taken under the lock because another thread's insert may evict the entry the
    // pointer refers to.
    if (const QImage* kept = cache.Images.object(key)) return *kept;
  }
  // Two threads missing the same key may both render it; the later insert simply replaces the
  // earlier one.
  QImage img = RenderSvg(svg, pixelSize, saturation, opacity);
  // Counted before the null check: an unreadable document is not stored, so each request for it
  // renders and counts again.
  cache.Renders.fetch_add(1, std::memory_order_relaxed);
  if (img.isNull()) return img;
  if (tint.isValid()) img = Tinted(img, tint);
  img.setDevicePixelRatio(devicePixelRatio);
  // At least 1, so that tiny pictures count towards the limit too; 32 x 32 pixels take 4096 bytes
  // and cost 4.
  const qsizetype cost = std::max<qsizetype>(1, img.sizeInBytes() / 1024);
  std::lock_guard<std::mutex> hold(cache.Lock);
  cache.Images.insert(std::move(key), new QImage(img), cost);
  return img;
}

void ClearSvgImageCache() {
  TSvgImageCache& cache = SvgCache();
  std::lock_guard<std::mutex> hold(cache.Lock);
  cache.Images.clear();
}

int SvgImageRenderCount() { return SvgCache().Renders.load(std::memory_order_relaxed); }

void DrawSvg(QPainter& p, const QRect& target, const QByteArray& svg, double saturation, double opacity,
             const QColor& tint) {
  if (target.isEmpty()) return;
  // A 16 x 16 target at ratio 1.5 is rendered as 24 x 24 pixels; marked with that ratio, the image
  // again covers 16 x 16 when drawn.
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QImage img = SvgImage(svg, (QSizeF(target.size()) * dpr).toSize(), saturation, opacity, tint, dpr);
  if (img.isNull()) return;
  p.drawImage(target.topLeft(), img);
}

int TSvgImageList::Add(const QString& name, const QByteArray& svg) {
  items_.push_back({name, svg});
  return Count() - 1;
}

QByteArray TSvgImageList::SvgText(int index) const {
  if (index < 0 || index >= Count()) return {};
  return items_[static_cast<size_t>(index)].SVGText;
}

// Add accepts repeated names, so a later duplicate can be reached by its index only. The -1 may go
// straight to SvgText, which answers with an empty text.
int TSvgImageList::IndexOfName(const QString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].SVGName.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

}  // namespace ulvek
