#pragma once
// Hazard pictograms, ADR label images and the PNG routines that grids,
// editors, labels and reports share.

#include <QImage>
#include <QString>

#include "data/UlvekTypes.h"

namespace ulvek {

// Replaces the image by a copy scaled to the size (bilinear).
void ScalePngImage(QImage& image, int newWidth, int newHeight);
// An img tag (or only its data address) with the image bytes embedded as Base64.
QString ImageTag(const RawUTF8& imageBytes, const QString& width, const QString& height, const QString& imageType,
                 bool addressOnly = false);

}  // namespace ulvek
