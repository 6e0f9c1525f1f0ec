// Placeholder until the pictogram work lands.
#include "server/Pictograms.h"

namespace ulvek {

void ScalePngImage(QImage& image, int newWidth, int newHeight) {
  image = image.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString ImageTag(const RawUTF8&, const QString&, const QString&, const QString&, bool) { return {}; }

}  // namespace ulvek
