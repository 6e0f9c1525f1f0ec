// The watermark in the page header of a workbook's active sheet.

#include "reports/export/WorkbookPageUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace ulvek {
namespace {

TEST(WorkbookPageUtilsTest, WatermarkGoesIntoTheCentreHeaderAndComesOutAgain) {
  QTemporaryDir dir;
  const QString bmp = dir.filePath("mark.bmp");
  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(Qt::green);
  // Saved as BMP on purpose, so that the PNG check further down proves a conversion and not a
  // plain copy of the file.
  ASSERT_TRUE(image.save(bmp, "BMP"));

  TWorkbook wb;
  wb.AddSheet("Second");
  wb.ActiveSheet = 1;
  TWorksheet& s = *wb.Sheet(1);
  s.HeaderFooter.DefaultHeader = "&LLeft&CCentre";
  ASSERT_TRUE(SetWorkbookWatermark(wb, bmp));
  // The text already in the centre section stays; the picture code &G is added on a line of its
  // own.
  EXPECT_EQ(s.HeaderFooter.DefaultHeader, "&LLeft&CCentre\n&G");
  const THeaderFooterPicture& pic = s.HeaderFooter.Picture(THeaderFooterSection::CenterHeader);
  int w = 0, h = 0;
  EXPECT_TRUE(PngSize(pic.Data, w, h)) << "a BMP is put in as PNG";
  EXPECT_EQ(w, 30);
  EXPECT_EQ(pic.Width, 600);
  EXPECT_EQ(pic.Height, 410);
  EXPECT_TRUE(wb.Sheet(0)->HeaderFooter.DefaultHeader.isEmpty()) << "only the active sheet";

  // An empty path takes the watermark out: the added line break and &G go along with the picture
  // data, and the header's own text is left as it was.
  ASSERT_TRUE(SetWorkbookWatermark(wb, {}));
  EXPECT_EQ(s.HeaderFooter.DefaultHeader, "&LLeft&CCentre");
  EXPECT_TRUE(s.HeaderFooter.Picture(THeaderFooterSection::CenterHeader).Data.isEmpty());

  // The name says PNG but the content is plain text, so this fails on reading the picture, while
  // the next path fails because there is no file.
  const QString junk = dir.filePath("junk.png");
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("no picture");
  f.close();
  EXPECT_FALSE(SetWorkbookWatermark(wb, junk));
  EXPECT_FALSE(SetWorkbookWatermark(wb, dir.filePath("missing.png")));
  EXPECT_EQ(s.HeaderFooter.DefaultHeader, "&LLeft&CCentre") << "unchanged when the picture cannot be read";
}

}  // namespace
}  // namespace ulvek
