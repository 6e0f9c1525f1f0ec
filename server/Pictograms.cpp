/*
 * Turns compiled-in SVG resources into images, picks and lays out the labels for transported
 * goods, and blends, tiles and scales images pixel by pixel. A name becomes a resource path, is
 * checked for existence and is then rendered at the wanted size; failures come back as null
 * images, which callers leave out. The label list returned for a set of codes can be fed to the
 * row drawing through an image list filled beforehand. The pixel routines first bring images to 32
 * bits per pixel, because they read whole scan lines as QRgb values.
 */
#include "server/Pictograms.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/text/JsonArrays.h"
#include "data/text/TextUtils.h"
#include "platform/Rounding.h"

// The compiled-in resources of a static library are registered on first use.
static void InitPictogramResources() { Q_INIT_RESOURCE(pictograms); }

namespace ulvek {
namespace {

const QString ResourceFolder = QStringLiteral(":/pictograms/");
const QString MainIconResource = QStringLiteral(":/pictograms/mainicon.svg");

// Must run before a resource is looked up, or the lookup finds nothing. With several threads
// arriving at once, one registers and the others wait until it has finished.
void EnsureResources() {
  static std::once_flag once;
  std::call_once(once, [] { InitPictogramResources(); });
}

QString ResourcePath(const QString& name) { return ResourceFolder + name + QStringLiteral(".svg"); }

QImage RenderSvg(const QString& path, int width, int height) {
  // A null image is the answer both for a size that is not positive and for a file that does not
  // parse as SVG.
  if (width <= 0 || height <= 0) return {};
  EnsureResources();
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds arbitrary memory, so the parts the drawing leaves untouched must be cleared
  // first.
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is converted; painting has to be finished
    // before the pixels are read.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
  }
  return image.convertToFormat(QImage::Format_ARGB32);
}

// The channels of a pixel that the blends and the scaling read.
inline int Channel(QRgb c, int i) {
  // The order blue, green, red, alpha is shared with ScalePngImage, which reassembles its results
  // from the same indexes; change both together.
  switch (i) {
    case 0: return qBlue(c);
    case 1: return qGreen(c);
    case 2: return qRed(c);
    default: return qAlpha(c);
  }
}

// A copy in the layout the PNG routines work on (RGB32 or ARGB32).
QImage InPngLayout(const QImage& image, int colorType) {
  return image.convertToFormat(colorType == 6 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

}  // namespace

// --- the images we ship ---

const QStringList& GhsPictogramNames() {
  static const QStringList names{"GHS01", "GHS02", "GHS03", "GHS04", "GHS05", "GHS06", "GHS07", "GHS08", "GHS09"};
  return names;
}

const QStringList& AdrImageNames() {
  static const QStringList names{"ADR_1",  "ADR_14", "ADR_15",     "ADR_16",   "ADR_21", "ADR_22", "ADR_23",
                                 "ADR_3",  "ADR_41", "ADR_42",     "ADR_43",   "ADR_51", "ADR_52", "ADR_61",
                                 "ADR_62", "ADR_7A", "ADR_7B",     "ADR_7C",   "ADR_7D", "ADR_7E", "ADR_8",
                                 "ADR_9",  "ADR_NV", "ADR_NV_AIR", "ADR_SMER", "ADR_VM", "ADR_Z",  "ADR_ZP"};
  return names;
}

bool HasImageResource(const QString& name) {
  // A slash is refused so that a name stays a plain file name inside the pictogram folder.
  if (name.isEmpty() || name.contains('/')) return false;
  EnsureResources();
  return QFile::exists(ResourcePath(name));
}

QImage RenderImageResource(const QString& name, int width, int height) {
  if (!HasImageResource(name)) return {};
  return RenderSvg(ResourcePath(name), width, height);
}

QByteArray ImageResourcePng(const QString& name, int width, int height) {
  QImage image = RenderImageResource(name, width, height);
  // An unknown name or a bad size ends here as empty bytes instead of an encoded empty picture.
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// --- ADR marks ---

QStringList AdrLabelImageNames(const QString& codes) {
  // Keeps the order of the codes and drops those without a shipped image. For example "1.4;6.1;P"
  // gives ADR_1 and ADR_61. Repeated labels stay repeated.
  QStringList result;
  const QStringList parts = codes.trimmed().split(';');
  for (const QString& part : parts) {
    const QString code = part.trimmed();
    // "P" has no label image here; IsAdrEnvironmentallyHazardous evaluates it.
    if (code.isEmpty() || code == QStringLiteral("P")) continue;
    QString name;
    if (code.contains('7')) {
      // class 7 codes carry their category letter ("7a" gives ADR_7A)
      name = QStringLiteral("ADR_") + code.toUpper();
    } else {
      // NaN marks text that is not a number. A default such as 0 would fall under the limit below
      // and show up as an explosive label.
      double value = StringToFloatDef(code, std::numeric_limits<double>::quiet_NaN());
      if (std::isnan(value)) continue;
      // every explosive division shares the bomb label
      if (value < 2) value = 1;
      QString text = QString::fromStdString(FloatToEnglishText(value));
      text.remove('.');
      name = QStringLiteral("ADR_") + text;
    }
    if (HasImageResource(name)) result << name;
  }
  return result;
}

bool IsAdrEnvironmentallyHazardous(TAllData* allData, std::string_view unit, const QString& adrClass,
                                   std::string_view hazardCodesJson, const QString& labelCodes, const QString& unNumber,
                                   double quantity) {
  // This comes first because a P among the labels decides the matter whatever the quantity, and
  // without needing the data tables.
  if (labelCodes.contains('P')) return true;
  // small quantities are exempt from the mark
  if (!(QuantityToBaseUnit(unit, quantity) > 5)) return false;
  if (!allData) return false;
  auto info = allData->GetShared(ldInfo);
  if (!info) return false;
  RawUTF8 unList, hList;
  try {
    auto r = info->Select({"n"}, "", qfLimit1, {"un", "h"}, {"adrfish"});
    if (!r || !r->HasRows()) return false;
    unList = RawUTF8(r->GetU(1, "un"));
    hList = RawUTF8(r->GetU(1, "h"));
  } catch (const std::exception&) {
    // A failed read counts as no mark, the same as a missing table or row.
    return false;
  }
  const TRawUTF8Array limits = JSONArrayToRawUTF8Array(hList);
  for (const RawUTF8& code : JSONArrayToRawUTF8Array(hazardCodesJson)) {
    const RawUTF8 c = TrimUTF8(code);
    if (!c.empty() && std::find(limits.begin(), limits.end(), c) != limits.end()) return true;
  }
  // The hazard codes above count for every class; the UN number is compared only when the class is
  // exactly "9".
  if (adrClass != QStringLiteral("9")) return false;
  const RawUTF8 un = TrimUTF8(unNumber.toStdString());
  if (un.empty()) return false;
  for (const RawUTF8& item : JSONArrayToRawUTF8Array(unList))
    if (TrimUTF8(item) == un) return true;
  return false;
}

// --- pictogram rows ---

const QImage* TPictogramImageList::Find(const QString& name) const {
  // A stored null image counts as missing, so callers need one test only. The pointer refers into
  // the list: use it before the list changes.
  auto it = images_.constFind(name);
  return it == images_.constEnd() || it->isNull() ? nullptr : &*it;
}

// An image that fails to render is added as null, which Find then reports as missing.
void TPictogramImageList::AddShippedImages(int size) {
  for (const QStringList* names : {&GhsPictogramNames(), &AdrImageNames()})
    for (const QString& name : *names) Add(name, RenderImageResource(name, size, size));
}

// Draws the images as well as returning the number of rows. The limit of three applies to the
// returned number and the centring, not to the drawing, which goes through all names.
int PictogramRowCount(QPainter& canvas, int left, int top, bool centreVertically, int gap, int cellHeight,
                      int cellWidth, const TPictogramImageList& images, const QStringList& names) {
  if (names.isEmpty()) return 0;
  const QImage* first = images.Find(names.first());
  if (!first) {
    // the step comes from the first image that the list has
    for (const QString& name : names)
      if ((first = images.Find(name))) break;
    if (!first) return 0;
  }
  const int imageHeight = first->height();
  // The height serves as the horizontal step too, so the images are expected to be square and of
  // one size.
  const int step = imageHeight + gap;
  // A negative gap could make the step zero or less, and the division below needs it positive.
  if (step <= 0) return 0;
  // At least one per row, even in a cell narrower than a step. With step 50 and width 120 two fit,
  // so five names need (5 + 1) / 2 = 3 rows.
  const int perRow = std::max(1, cellWidth / step);
  const int count = static_cast<int>(names.size());
  const int rows = std::min(3, (count + perRow - 1) / perRow);

  if (centreVertically && imageHeight < cellHeight) {
    // One row of step 50 in a cell 100 high gives offset 25: a top of 10 becomes 26, while a top
    // of 25 or more is kept.
    const int offset = (cellHeight - rows * step) / 2;
    if (top < offset) top = offset + 1;
    // the images of other sizes than 45 carry less blank margin
    if (imageHeight != 45) top += 3;
  }

  int x = left;
  int inRow = 0;
  for (const QString& name : names) {
    const QImage* image = images.Find(name);
    if (!image) continue;
    canvas.drawImage(QPoint(x, top), *image);
    x += step;
    if (++inRow == perRow) {
      inRow = 0;
      x = left;
      top += step;
    }
  }
  return rows;
}

// --- PNG routines ---

int PngColorType(const QImage& image) {
  // 2 and 6 are the PNG colour types for RGB and RGB with alpha. 0 stands for other formats, such
  // as palette images: ScalePngImage refuses them, DrawPngAddingAlpha goes by their alpha channel.
  switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_RGBX8888:
    case QImage::Format_BGR888: return 2;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: return 6;
    default: return 0;
  }
}

// Stretches the source to rect and lays it over the target, clipped to the target's bounds. The
// target may change its pixel format on the way.
void DrawPngAddingAlpha(const QImage& source, QImage& target, const QRect& rect) {
  if (source.isNull() || target.isNull() || rect.isEmpty()) return;
  const int sourceType = PngColorType(source) == 6 || source.hasAlphaChannel() ? 6 : 2;
  QImage src = source.size() == rect.size()
                   ? source
                   : source.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  src = InPngLayout(src, sourceType);
  const int targetType = PngColorType(target) == 6 || target.hasAlphaChannel() ? 6 : 2;
  if (target.format() != (targetType == 6 ? QImage::Format_ARGB32 : QImage::Format_RGB32))
    target = InPngLayout(target, targetType);

  // Source pixels are addressed relative to rect, not to the clipped area: with rect.top() at -10,
  // target row 0 reads source row 10.
  const QRect area = rect & target.rect();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(src.constScanLine(y - rect.top()));
    auto* to = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb s = from[x - rect.left()];
      const QRgb t = to[x];
      if (sourceType == 2) {
        to[x] = qRgba(qRed(s), qGreen(s), qBlue(s), 255);
        continue;
      }
      // Source-over in premultiplied terms, scaled by 255 * 255: the target's
      // colour counts only as far as it is opaque and shows through.
      const int a = qAlpha(s);
      // With a = 128 over an opaque target, under is 255 * 127 = 32385 and coverage 32640 + 32385
      // = 65025, which is alpha 255 again.
      const int under = (targetType == 6 ? qAlpha(t) : 255) * (255 - a);
      const int coverage = a * 255 + under;
      // Both pixels are fully transparent; blending would divide by zero.
      if (coverage == 0) {
        to[x] = qRgba(0, 0, 0, 0);
        continue;
      }
      // Adding half the coverage rounds to the nearest value. In the case above, 200 over 100
      // gives 150. The sums stay well within an int.
      auto blend = [&](int over, int below) { return (over * a * 255 + below * under + coverage / 2) / coverage; };
      to[x] = qRgba(blend(qRed(s), qRed(t)), blend(qGreen(s), qGreen(t)), blend(qBlue(s), qBlue(t)),
                    (coverage + 127) / 255);
    }
  }
}

// The first image sets the cell size and the colour layout, so the images should share one size.
// Five images of 45 x 45 with two per row give a canvas of 90 x 135.
QImage CombinePngImages(const std::vector<QImage>& images, int perRow) {
  if (images.empty() || images.front().isNull()) return {};
  perRow = std::max(1, perRow);
  const int count = static_cast<int>(images.size());
  const int columns = std::min(count, perRow);
  const int rows = (count + perRow - 1) / perRow;
  const QImage& first = images.front();
  const int colorType = first.hasAlphaChannel() ? 6 : 2;

  QImage result(first.width() * columns, first.height() * rows,
                colorType == 6 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // The fill also shows in the cells a short last row leaves free: transparent with alpha, black
  // without.
  result.fill(colorType == 6 ? QColor(0, 0, 0, 0) : QColor(0, 0, 0));

  int x = 0, y = 0, inRow = 0;
  for (const QImage& image : images) {
    const QRect rect(x, y, image.width(), image.height());
    if (colorType == 6) {
      DrawPngAddingAlpha(image, result, rect);
    } else if (!image.isNull()) {
      QPainter p(&result);
      p.drawImage(rect, image);
    }
    x += image.width();
    if (++inRow == perRow) {
      inRow = 0;
      x = 0;
      y += image.height();
    }
  }
  return result;
}

void ScalePngImage(QImage& image, int newWidth, int newHeight) {
  const int colorType = PngColorType(image);
  // Thrown before the size check, so a null image throws too, having no supported format. A size
  // that is not positive leaves the image as it was.
  if (colorType == 0) throw EPngError("Only COLOR_RGBALPHA and COLOR_RGB formats are supported");
  if (newWidth <= 0 || newHeight <= 0 || image.isNull()) return;
  const QImage src = InPngLayout(image, colorType);
  const int oldWidth = src.width(), oldHeight = src.height();
  QImage scaled(newWidth, newHeight, src.format());

  // Dividing by the old size less one keeps the second neighbour inside the
  // source; a side of one pixel is replicated.
  const double fx = oldWidth > 1 ? static_cast<double>(newWidth) / (oldWidth - 1) : 0;
  const double fy = oldHeight > 1 ? static_cast<double>(newHeight) / (oldHeight - 1) : 0;
  const int channels = colorType == 6 ? 4 : 3;

  for (int y = 0; y < newHeight; ++y) {
    const double sy = fy > 0 ? y / fy : 0;
    const int i = std::min(static_cast<int>(sy), oldHeight - 1);
    // In the last row the lower neighbour is the row itself, so a source one pixel high is read
    // twice instead of past its end.
    const int i2 = std::min(i + 1, oldHeight - 1);
    const double f = sy - i;
    const auto* row1 = reinterpret_cast<const QRgb*>(src.constScanLine(i));
    const auto* row2 = reinterpret_cast<const QRgb*>(src.constScanLine(i2));
    auto* out = reinterpret_cast<QRgb*>(scaled.scanLine(y));
    for (int x = 0; x < newWidth; ++x) {
      // Going from 4 to 8 pixels, fx is 8 / 3; the last x, 7, maps to 2.625 and mixes columns 2
      // and 3 with g = 0.625.
      const double sx = fx > 0 ? x / fx : 0;
      const int j = std::min(static_cast<int>(sx), oldWidth - 1);
      const int j2 = std::min(j + 1, oldWidth - 1);
      const double g = sx - j;
      // Alpha starts at 255 because the loop handles three channels for RGB and would leave it
      // unset.
      int v[4] = {0, 0, 0, 255};
      for (int c = 0; c < channels; ++c) {
        // The four weights add up to 1: f = 0.25 and g = 0.5 give 0.375 twice for the upper row
        // and 0.125 twice for the lower.
        const double sum = Channel(row1[j], c) * (1 - f) * (1 - g) + Channel(row1[j2], c) * (1 - f) * g +
                           Channel(row2[j], c) * f * (1 - g) + Channel(row2[j2], c) * f * g;
        v[c] = static_cast<int>(std::clamp<int64_t>(RoundHalfEven(sum), 0, 255));
      }
      out[x] = qRgba(v[2], v[1], v[0], v[3]);
    }
  }
  image = scaled;
}

QString ImageTag(const RawUTF8& imageBytes, const QString& width, const QString& height, const QString& imageType,
                 bool addressOnly) {
  const QString address =
      QStringLiteral("data:image/") + imageType + QStringLiteral(";base64,") +
      QString::fromLatin1(QByteArray(imageBytes.data(), static_cast<qsizetype>(imageBytes.size())).toBase64());
  // The bare data address ignores width and height; in the full tag an empty one drops its
  // attribute.
  if (addressOnly) return address;
  // attribute texts come from HTML: escaped so that they stay attribute values
  const QString widthPart =
      width.isEmpty() ? QString() : QStringLiteral("width=\"") + width.toHtmlEscaped() + QStringLiteral("\"");
  const QString heightPart =
      height.isEmpty() ? QString() : QStringLiteral("height=\"") + height.toHtmlEscaped() + QStringLiteral("\"");
  return QStringLiteral("<img src=\"") + address + QStringLiteral("\" ") + widthPart + ' ' + heightPart + '>';
}

int BaseTransportType(int type) {
  // Needed before the mask, which would turn -1 into 255 and let it fall through to the default.
  if (type == -1) return 0;
  // The low byte alone selects the case, so 0x103 gives 2. Other types come back whole, higher
  // bits included.
  switch (type & 0xFF) {
    case 3:
    case 5: return 2;
    case 4: return 0;
    default: return type;
  }
}

QImage LoadMainIconImage(int size) { return RenderSvg(MainIconResource, size, size); }

QIcon LoadMainIcon() {
  QIcon icon;
  // Each size is rendered from the SVG itself, which keeps small icons sharper than shrinking one
  // large picture. If none renders, the icon stays empty.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    QImage image = LoadMainIconImage(size);
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace ulvek
