#pragma once
// Page utilities of report workbooks that the outputs need.

#include <QString>

#include "reports/workbook/Workbook.h"

namespace ulvek {

// The display size of a watermark in the page header, in pixels.
constexpr double kWatermarkWidth = 600;
constexpr double kWatermarkHeight = 410;

// With a picture file: the picture (as PNG) becomes the centre header
// picture of the active sheet at 600 by 410, and a line break and "&G" are
// appended to its default header. Without one: the centre header picture is
// removed and every line break followed by "&G" is taken out of the default
// header. False, with the sheet unchanged, when the picture cannot be read.
bool SetWorkbookWatermark(TWorkbook& workbook, const QString& imageFile);

// The bytes of a picture file as PNG (a PNG file as it stands, any other
// picture Qt reads converted); empty when it cannot be read.
QByteArray PictureFileAsPng(const QString& imageFile);

}  // namespace ulvek
