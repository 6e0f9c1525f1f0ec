#pragma once
// Hazard pictograms, ADR label images and the PNG routines that grids,
// editors, labels and reports share.
//
// PNG images are QImage: RGB (RGB32) or RGB with alpha (ARGB32, not
// premultiplied, so the channel values are those a PNG file stores). The
// images we ship are SVG resources named "GHS01".."GHS09" and "ADR_" + code,
// rendered at the size asked.

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"

class QPainter;

namespace ulvek {

class TAllData;

// Raised for a PNG colour type that the routines cannot handle.
class EPngError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// --- the images we ship ---
// "GHS01".."GHS09".
const QStringList& GhsPictogramNames();
// The 28 ADR label and mark images ("ADR_1" .. "ADR_ZP").
const QStringList& AdrImageNames();
// True when an image of that name is shipped.
bool HasImageResource(const QString& name);
// The image rendered at the size (ARGB32, transparent around the drawing);
// a null image for an unknown name or an empty size.
QImage RenderImageResource(const QString& name, int width, int height);
// The same as PNG file bytes; empty for an unknown name.
QByteArray ImageResourcePng(const QString& name, int width, int height);

// --- ADR marks ---
// The image names of the ";"-separated label codes, in their order; "P",
// codes that are not numbers and codes without an image drop out.
QStringList AdrLabelImageNames(const QString& codes);
// Whether an item gets the environmentally hazardous mark: its label codes
// hold "P", or above 5 kg (litres) one of its hazard statements or (class
// "9") its UN number is in the info table's "adrfish" row.
bool IsAdrEnvironmentallyHazardous(TAllData* allData, std::string_view unit, const QString& adrClass,
                                   std::string_view hazardCodesJson, const QString& labelCodes, const QString& unNumber,
                                   double quantity);

// --- pictogram rows ---
// Named images of one list, as grids and labels draw them.
class TPictogramImageList {
 public:
  void Add(const QString& name, const QImage& image) { images_.insert(name, image); }
  // Nullptr when the list has no image of that name.
  const QImage* Find(const QString& name) const;
  int Count() const { return static_cast<int>(images_.size()); }
  // Adds every shipped image, rendered at size x size.
  void AddShippedImages(int size);

 private:
  QHash<QString, QImage> images_;
};

// Lays out the named pictograms in rows inside a cell and draws them with
// the painter; answers the number of rows (at most 3; all names are drawn).
int PictogramRowCount(QPainter& canvas, int left, int top, bool centreVertically, int gap, int cellHeight,
                      int cellWidth, const TPictogramImageList& images, const QStringList& names);

// --- PNG routines ---
// 2 for an RGB image, 6 for RGB with alpha (8 bits a channel), 0 otherwise.
int PngColorType(const QImage& image);
// Draws the source into the target at the rectangle. An image with alpha is
// laid over the target (source-over on premultiplied colours), so its
// colours keep their hue and its alpha joins the target's: over a blank
// target a pixel keeps its colour and alpha.
void DrawPngAddingAlpha(const QImage& source, QImage& target, const QRect& rect);
// The images placed left to right, perRow to a row, on a new blank image of
// the first image's colour type; a null image when there are none.
QImage CombinePngImages(const std::vector<QImage>& images, int perRow);
// Replaces the image by a copy scaled to the size (bilinear). Raises
// EPngError for an image that is neither RGB nor RGB with alpha.
void ScalePngImage(QImage& image, int newWidth, int newHeight);
// An img tag (or only its data address) with the image bytes embedded as Base64.
QString ImageTag(const RawUTF8& imageBytes, const QString& width, const QString& height, const QString& imageType,
                 bool addressOnly = false);

// The base kind of a transport form type (-1 gives 0; 3 and 5 give 2, 4 gives 0).
int BaseTransportType(int type);

// The program's icon, at the usual sizes (needs the GUI application).
QIcon LoadMainIcon();
// The program's icon as an image of size x size.
QImage LoadMainIconImage(int size);

}  // namespace ulvek
