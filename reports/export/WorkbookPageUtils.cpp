/*
 * Brings a picture to PNG and hangs it in, or takes it out of, the centre header of the active
 * sheet, where the picture data and the "&G" in the header text have to change together.
 */
#include "reports/export/WorkbookPageUtils.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace ulvek {

QByteArray PictureFileAsPng(const QString& imageFile) {
  QFile file(imageFile);
  if (imageFile.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  int width = 0, height = 0;
  // PngSize serves only as the test for PNG here; the measured size is not used.
  if (PngSize(bytes, width, height)) return bytes;
  const QImage image = QImage::fromData(bytes);
  if (image.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return png;
}

bool SetWorkbookWatermark(TWorkbook& workbook, const QString& imageFile) {
  TWorksheet* sheet = workbook.Active();
  if (!sheet) return false;
  THeaderFooter& hf = sheet->HeaderFooter;
  THeaderFooterPicture& picture = hf.Picture(THeaderFooterSection::CenterHeader);
  if (imageFile.isEmpty()) {
    picture = {};
    hf.DefaultHeader.remove(QStringLiteral("\n&G"));
    return true;
  }
  // The conversion comes before the first change to the sheet, so an unreadable picture leaves
  // header and picture as they were.
  const QByteArray png = PictureFileAsPng(imageFile);
  if (png.isEmpty()) return false;
  picture.Data = png;
  picture.FileName = QStringLiteral("watermark");
  picture.Width = kWatermarkWidth;
  picture.Height = kWatermarkHeight;
  hf.DefaultHeader += QStringLiteral("\n&G");
  return true;
}

}  // namespace ulvek
