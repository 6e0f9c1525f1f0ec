/*
 * Pins down by exact names, pixels and texts how ADR label codes become image names, when the
 * environmentally hazardous mark is due, and how pictograms are laid out, scaled, blended and
 * embedded in HTML. Where the layout is tested, plain coloured squares stand in for pictograms, so
 * a single pixel or a count of red ones tells where an image landed. Only the tests of the mark
 * use the local store, since its limits depend on a row of the info table. The last tests check
 * the shipped images by size, coverage and colour, because their exact pixels depend on the
 * rendering.
 */
#include "server/Pictograms.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "tests/data/StoreFixture.h"

namespace ulvek {
namespace {

// --- ADR label image names ---

struct AdrNamesCase {
  // UTF-8 text with the codes separated by semicolons.
  const char* Codes;
  // An empty list means that none of the codes has an image, which is not an error.
  QStringList Expected;
};

class AdrLabelImageNamesTest : public ::testing::TestWithParam<AdrNamesCase> {};

TEST_P(AdrLabelImageNamesTest, NamesInTheOrderOfTheCodes) {
  EXPECT_EQ(AdrLabelImageNames(QString::fromUtf8(GetParam().Codes)), GetParam().Expected) << GetParam().Codes;
}

// The first case shows the rules together. 3 gives ADR_3, P has no label image, 2.1 loses its
// point, 7b is put in upper case, 9A is unknown although 9 is not, and 1.4 gives ADR_1 because the
// divisions of class 1 share one image. Blanks around a code are ignored, and unknown codes are
// skipped without disturbing the order of the rest.
INSTANTIATE_TEST_SUITE_P(Codes, AdrLabelImageNamesTest,
                         ::testing::Values(AdrNamesCase{"3;P;2.1;7b;9A;1.4", {"ADR_3", "ADR_21", "ADR_7B", "ADR_1"}},
                                           AdrNamesCase{"2.1", {"ADR_21"}}, AdrNamesCase{"1.4", {"ADR_1"}},
                                           AdrNamesCase{"1.5", {"ADR_1"}}, AdrNamesCase{"1", {"ADR_1"}},
                                           AdrNamesCase{"7a", {"ADR_7A"}}, AdrNamesCase{"7E", {"ADR_7E"}},
                                           AdrNamesCase{"6.1;6.2;8;9", {"ADR_61", "ADR_62", "ADR_8", "ADR_9"}},
                                           AdrNamesCase{"5.1;5,2", {"ADR_51", "ADR_52"}},  // a decimal comma reads too
                                           AdrNamesCase{" 4.1 ; 4.3 ", {"ADR_41", "ADR_43"}}, AdrNamesCase{"P", {}},
                                           AdrNamesCase{"junk", {}}, AdrNamesCase{"", {}}, AdrNamesCase{";;", {}},
                                           AdrNamesCase{"2", {}},   // no image of a bare class 2
                                           AdrNamesCase{"17", {}},  // holds a 7 but has no image
                                           AdrNamesCase{"4.4", {}}));

// --- the environmentally hazardous mark ---

class AdrEnvironmentTest : public test::StoreFixture {
 protected:
  // The row holds the two lists the decision looks into: the UN numbers that count for class 9 and
  // the hazard codes that count for every class.
  void AddFishRow() { Insert(Open(ldInfo), 1, {{"n", "adrfish"}, {"un", {3077, 3082}}, {"h", {"H400", "H410"}}}); }
  bool Hazardous(std::string_view unit, const char* adrClass, const char* hCodes, const char* labels, const char* un,
                 double quantity) {
    return IsAdrEnvironmentallyHazardous(all.get(), unit, adrClass, hCodes, labels, un, quantity);
  }
};

TEST_F(AdrEnvironmentTest, LabelPAlwaysCounts) {
  // A null store and a quantity far below the limit show that label P decides before either is
  // looked at.
  EXPECT_TRUE(IsAdrEnvironmentallyHazardous(nullptr, "kg", "3", "[]", "3;P", "1203", 0.1));
  EXPECT_TRUE(Hazardous("kg", "3", "[]", "P", "", 0));
}

TEST_F(AdrEnvironmentTest, LimitsOfTheInfoTable) {
  AddFishRow();
  EXPECT_FALSE(Hazardous("kg", "3", R"(["H400"])", "3", "1203", 4));  // small quantity
  EXPECT_FALSE(Hazardous("kg", "3", R"(["H400"])", "3", "1203", 5));  // 5 is still small
  // One listed code among several is enough, and the quantity has to be above 5, not equal to it.
  EXPECT_TRUE(Hazardous("kg", "3", R"(["H225","H400"])", "3", "1203", 5.5));
  EXPECT_TRUE(Hazardous("g", "3", R"(["H410"])", "3", "1203", 6000));  // 6 kg
  EXPECT_FALSE(Hazardous("g", "3", R"(["H410"])", "3", "1203", 5000));
  // H411 is not in the row's list, so even 100 kg get no mark.
  EXPECT_FALSE(Hazardous("kg", "3", R"(["H411"])", "3", "1203", 100));
  EXPECT_TRUE(Hazardous("l", "9", R"(["H319"])", "9", "3077", 100));   // class 9 by its UN number
  EXPECT_FALSE(Hazardous("l", "3", R"(["H319"])", "3", "3077", 100));  // only class 9 looks at it
  EXPECT_FALSE(Hazardous("l", "9", R"(["H319"])", "9", "1203", 100));
}

TEST_F(AdrEnvironmentTest, NoInfoRowMeansNoMark) {
  // Creates the table but leaves it empty, so the lookup runs and finds no row.
  Open(ldInfo)->EnsureTable();
  EXPECT_FALSE(Hazardous("kg", "9", R"(["H400"])", "9", "3077", 100));
  // The same goods without a store: no limits can be read, so the answer is no and not an error.
  EXPECT_FALSE(IsAdrEnvironmentallyHazardous(nullptr, "kg", "9", R"(["H400"])", "9", "3077", 100));
}

// --- pictogram rows ---

const QRgb Red = qRgb(255, 0, 0);

// The colours passed as qRgb are fully opaque, so an image drawn at its own size puts exactly this
// colour on the canvas.
QImage Solid(int size, QRgb colour) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// Counts the pixels of a colour.
int CountPixels(const QImage& image, QRgb colour) {
  // Compares alpha as well as colour. Overlapping squares share pixels, so the total then falls
  // below the sum of their areas.
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == colour) ++n;
  return n;
}

QStringList Names(int count) {
  QStringList names;
  for (int i = 0; i < count; ++i) names << QStringLiteral("P%1").arg(i);
  return names;
}

TEST(PictogramRowCountTest, RowsAndPlacesForOneToNinePictograms) {
  TPictogramImageList list;
  for (const QString& name : Names(9)) list.Add(name, Solid(32, Red));
  for (int count = 1; count <= 9; ++count) {
    // High enough for five rows: the last of nine pictograms starts at 3 + 4 * 36 = 147 and ends
    // at 178, inside the 220 lines.
    QImage canvas(120, 220, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    int rows;
    {
      // The painter lives in its own block, so drawing has ended before the canvas is read.
      QPainter p(&canvas);
      // The cell starts at (2, 3) and is 220 high and 100 wide, with a gap of 4 after each image
      // of 32.
      rows = PictogramRowCount(p, 2, 3, false, 4, 220, 100, list, Names(count));
    }
    // a step of 36 fits twice into 100; at most 3 rows are reported
    EXPECT_EQ(rows, std::min(3, (count + 1) / 2)) << count;
    EXPECT_EQ(CountPixels(canvas, Red), count * 32 * 32) << count;  // all drawn, none overlapping
    for (int k = 0; k < count; ++k) {
      // For example, k = 5 lands in the second column of the third row, at x = 38 and y = 75.
      const int x = 2 + (k % 2) * 36, y = 3 + (k / 2) * 36;
      EXPECT_EQ(canvas.pixel(x, y), Red) << count << " " << k;
      EXPECT_EQ(canvas.pixel(x + 31, y + 31), Red) << count << " " << k;
      // The pixel diagonally after the last corner lies in the gap, which proves that the image
      // was not enlarged.
      EXPECT_NE(canvas.pixel(x + 32, y + 32), Red) << count << " " << k;
    }
  }
}

TEST(PictogramRowCountTest, EdgeCases) {
  TPictogramImageList list;
  list.Add("A", Solid(32, Red));
  list.Add("B", Solid(32, qRgb(0, 0, 255)));
  QImage canvas(200, 100, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  // An empty list of names gives no rows and leaves the canvas untouched.
  EXPECT_EQ(PictogramRowCount(p, 0, 0, false, 4, 100, 200, list, {}), 0);
  EXPECT_EQ(CountPixels(canvas, Red), 0);

  // a name without an image takes no place
  EXPECT_EQ(PictogramRowCount(p, 0, 0, false, 4, 100, 200, list, {"A", "X", "B"}), 1);
  p.end();
  // B takes the second place at 36, as if X had not been named. The third place at 72 stays white.
  EXPECT_EQ(canvas.pixel(36, 0), qRgb(0, 0, 255));
  EXPECT_EQ(canvas.pixel(72, 0), qRgb(255, 255, 255));

  // a cell narrower than one step still holds one a row
  canvas.fill(Qt::white);
  p.begin(&canvas);
  // 20 / 36 would give no place in a row at all. One is used instead, so B moves to the second row
  // at y = 36.
  EXPECT_EQ(PictogramRowCount(p, 0, 0, false, 4, 100, 20, list, {"A", "B"}), 2);
  p.end();
  EXPECT_EQ(canvas.pixel(0, 36), qRgb(0, 0, 255));
}

// Each case reads the pixel just above the expected top as well as the top itself, so an image
// placed one line too high or too low is noticed.
TEST(PictogramRowCountTest, CentredVertically) {
  TPictogramImageList list;
  list.Add("A", Solid(32, Red));
  list.Add("L", Solid(45, Red));
  QImage canvas(100, 140, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    // (100 - 36) / 2 = 32, so the top becomes 33, and 3 more below a 45 image size
    EXPECT_EQ(PictogramRowCount(p, 0, 0, true, 4, 100, 100, list, {"A", "A"}), 1);
  }
  EXPECT_NE(canvas.pixel(0, 35), Red);
  EXPECT_EQ(canvas.pixel(0, 36), Red);

  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    // images of 45 are not moved further: (100 - 49) / 2 = 25, top 26
    PictogramRowCount(p, 0, 0, true, 4, 100, 100, list, {"L"});
  }
  EXPECT_NE(canvas.pixel(0, 25), Red);
  EXPECT_EQ(canvas.pixel(0, 26), Red);

  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    // a top below the offset stays
    PictogramRowCount(p, 0, 40, true, 4, 100, 100, list, {"L"});
  }
  // The same image would be centred at 26, which is above the given offset of 40, so the offset is
  // kept.
  EXPECT_NE(canvas.pixel(0, 39), Red);
  EXPECT_EQ(canvas.pixel(0, 40), Red);
}

// --- scaling ---

TEST(ScalePngImageTest, BilinearFromTwoByTwo) {
  // Four different values in blue and green, so mixed-up columns, rows or channels would change
  // the result.
  QImage image(2, 2, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(0, 10, 0));
  image.setPixel(1, 0, qRgb(0, 20, 100));
  image.setPixel(0, 1, qRgb(0, 30, 200));
  image.setPixel(1, 1, qRgb(0, 40, 40));
  // Works in place: the image passed in takes the new size and keeps its format.
  ScalePngImage(image, 4, 4);
  ASSERT_EQ(image.size(), QSize(4, 4));
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  // A target position x reads the source at x * (2 - 1) / 4, that is 0, 0.25, 0.5 and 0.75. The
  // first pixel is therefore copied exactly, while the last source column is approached but never
  // reached.
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 10, 0));
  // factors 4 and 4: (3, 3) reads (0..1, 0..1) weighted 0.25 and 0.75;
  // blue 100 * 0.1875 + 200 * 0.1875 + 40 * 0.5625 = 78.75
  EXPECT_EQ(qBlue(image.pixel(3, 3)), 79);
  // green 10 * .0625 + 20 * .1875 + 30 * .1875 + 40 * .5625 = 32.5, a half rounded to even
  EXPECT_EQ(qGreen(image.pixel(3, 3)), 32);
  EXPECT_EQ(qBlue(image.pixel(2, 0)), 50);  // half way along the first row
}

TEST(ScalePngImageTest, HalvesRoundToEven) {
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(1, 0, 0));
  image.setPixel(1, 0, qRgb(2, 1, 0));
  ScalePngImage(image, 4, 1);
  // x = 2 reads half of each: red 1.5 -> 2, green 0.5 -> 0
  EXPECT_EQ(qRed(image.pixel(2, 0)), 2);
  // Rounding halves up would give 1 here, which is why both an odd and an even whole part are
  // tested.
  EXPECT_EQ(qGreen(image.pixel(2, 0)), 0);
}

TEST(ScalePngImageTest, AlphaIsScaledToo) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(255, 0, 0, 0));
  image.setPixel(1, 0, qRgba(255, 0, 0, 200));
  ScalePngImage(image, 4, 2);
  EXPECT_EQ(image.format(), QImage::Format_ARGB32);
  // x = 2 lies half way between alpha 0 and 200. Red is 255 on both sides and stays so, even
  // though one of them is fully transparent. The source has a single line, so the second one is a
  // copy of it.
  EXPECT_EQ(image.pixel(2, 1), qRgba(255, 0, 0, 100));
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

// A side of one pixel has no neighbour to blend with, so that direction repeats the pixel while
// the other is still interpolated.
TEST(ScalePngImageTest, OnePixelSidesAreReplicated) {
  QImage dot(1, 1, QImage::Format_ARGB32);
  dot.setPixel(0, 0, qRgba(10, 20, 30, 40));
  ScalePngImage(dot, 3, 2);
  ASSERT_EQ(dot.size(), QSize(3, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dot.pixel(x, y), qRgba(10, 20, 30, 40));

  QImage column(1, 2, QImage::Format_RGB32);
  column.setPixel(0, 0, qRgb(0, 0, 0));
  column.setPixel(0, 1, qRgb(200, 0, 0));
  ScalePngImage(column, 3, 4);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(qRed(column.pixel(x, 0)), 0);
    // Half way between 0 and 200 down the column, and equal in all three columns.
    EXPECT_EQ(qRed(column.pixel(x, 2)), 100);
  }
}

TEST(ScalePngImageTest, OtherColourTypesAreRefused) {
  QImage grey(4, 4, QImage::Format_Grayscale8);
  grey.fill(7);
  // Written as try and catch because the text of the error is checked, not only its type.
  try {
    ScalePngImage(grey, 2, 2);
    FAIL() << "no error";
  } catch (const EPngError& e) {
    EXPECT_STREQ(e.what(), "Only COLOR_RGBALPHA and COLOR_RGB formats are supported");
  }
  // The format is checked before anything is changed, so a refused image keeps its size.
  EXPECT_EQ(grey.size(), QSize(4, 4));
  QImage indexed(2, 2, QImage::Format_Indexed8);
  EXPECT_THROW(ScalePngImage(indexed, 4, 4), EPngError);
}

// --- combining ---

TEST(CombinePngImagesTest, ThreeImagesTwoPerRow) {
  std::vector<QImage> images{Solid(64, qRgba(255, 0, 0, 255)), Solid(64, qRgba(0, 255, 0, 255)),
                             Solid(64, qRgba(0, 0, 255, 128))};
  QImage combined = CombinePngImages(images, 2);
  // Three images at two a row need two rows of two places, each 64 by 64.
  ASSERT_EQ(combined.size(), QSize(128, 128));
  EXPECT_EQ(combined.format(), QImage::Format_ARGB32);
  EXPECT_EQ(combined.pixel(10, 10), qRgba(255, 0, 0, 255));
  // x = 70 is column 6 of the second image, and y = 63 is its last line.
  EXPECT_EQ(combined.pixel(70, 63), qRgba(0, 255, 0, 255));
  // a half transparent image over the blank image keeps its colour and alpha
  EXPECT_EQ(combined.pixel(10, 70), qRgba(0, 0, 255, 128));
  EXPECT_EQ(qAlpha(combined.pixel(96, 96)), 0);  // the lower right quarter stays blank
  EXPECT_EQ(qAlpha(combined.pixel(127, 127)), 0);
}

TEST(CombinePngImagesTest, RgbImagesAndBadInput) {
  QImage a(10, 8, QImage::Format_RGB32);
  a.fill(qRgb(1, 2, 3));
  QImage combined = CombinePngImages({a, a, a, a, a}, 3);
  // Five images at three a row make two rows of 10 by 8 places, the second with one place left
  // over.
  ASSERT_EQ(combined.size(), QSize(30, 16));
  EXPECT_EQ(combined.format(), QImage::Format_RGB32);
  EXPECT_EQ(combined.pixel(29, 0), qRgb(1, 2, 3));
  EXPECT_EQ(combined.pixel(15, 12), qRgb(1, 2, 3));
  // The unused sixth place. An RGB image has no transparency, so blank means black here.
  EXPECT_EQ(combined.pixel(25, 12), qRgb(0, 0, 0));
  // Nothing to combine gives a null image and not an error.
  EXPECT_TRUE(CombinePngImages({}, 2).isNull());
  EXPECT_EQ(CombinePngImages({a, a}, 0).size(), QSize(10, 16));  // one a row
}

// Pictograms have soft, partly transparent edges: combined on the blank
// image, every pixel stays as it was drawn (no darkened rim).
TEST(CombinePngImagesTest, TransparentEdgesKeepTheirColour) {
  const QImage flame = RenderImageResource("GHS02", 48, 48);
  const QImage skull = RenderImageResource("GHS06", 48, 48);
  ASSERT_FALSE(flame.isNull());
  const QImage combined = CombinePngImages({flame, skull}, 2);
  ASSERT_EQ(combined.size(), QSize(96, 48));
  // Compared in plain ARGB32, where the colour is not multiplied by the alpha, as in the combined
  // image.
  const QImage expected[] = {flame.convertToFormat(QImage::Format_ARGB32),
                             skull.convertToFormat(QImage::Format_ARGB32)};
  // Counts the pixels that matter for this test. Without any of them the loop would pass and prove
  // nothing.
  int partly = 0;
  for (int i = 0; i < 2; ++i)
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) {
        const QRgb want = expected[i].pixel(x, y);
        const QRgb got = combined.pixel(48 * i + x, y);
        // A fully transparent pixel has no visible colour, so only its alpha has to agree.
        if (qAlpha(want) == 0) {
          EXPECT_EQ(qAlpha(got), 0);
          continue;
        }
        partly += qAlpha(want) < 255 ? 1 : 0;
        // Stops at the first difference, since one wrong blend would otherwise report nearly every
        // edge pixel.
        ASSERT_EQ(got, want) << "image " << i << " at " << x << "," << y;
      }
  EXPECT_GT(partly, 0);  // the edges are partly transparent
}

TEST(DrawPngAddingAlphaTest, SourceOverTheTarget) {
  struct Case {
    QRgb Target, Source, Expected;
  };
  // Alpha of the result is source + target * (255 - source) / 255, and colours are weighted by
  // their share in it. For white with alpha 100 over black with alpha 200 that is 100 + 200 * 155
  // / 255 = 221.6, rounded to 222, and a grey of 255 * 100 / 221.6 = 115.
  const Case cases[] = {
      {qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 128), qRgba(255, 0, 0, 128)},  // over nothing: unchanged
      {qRgba(0, 0, 0, 0), qRgba(10, 20, 30, 1), qRgba(10, 20, 30, 1)},
      {qRgba(0, 0, 255, 255), qRgba(255, 0, 0, 255), qRgba(255, 0, 0, 255)},  // opaque covers
      {qRgba(0, 0, 255, 255), qRgba(255, 0, 0, 0), qRgba(0, 0, 255, 255)},    // clear shows the target
      {qRgba(0, 0, 255, 255), qRgba(255, 0, 0, 51), qRgba(51, 0, 204, 255)},  // 20 % red over blue
      // half over half: alpha 0.5 + 0.5 x 0.5, colour weighted 2 : 1
      {qRgba(0, 0, 255, 128), qRgba(255, 0, 0, 128), qRgba(170, 0, 85, 192)},
      {qRgba(0, 0, 0, 200), qRgba(255, 255, 255, 100), qRgba(115, 115, 115, 222)},
      {qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    // A new target for each case, because drawing changes it. The source covers only the middle,
    // which leaves a rim to check.
    QImage target(4, 4, QImage::Format_ARGB32);
    target.fill(c.Target);
    QImage source(2, 2, QImage::Format_ARGB32);
    source.fill(c.Source);
    DrawPngAddingAlpha(source, target, QRect(1, 1, 2, 2));
    EXPECT_EQ(target.pixel(1, 1), c.Expected) << std::hex << c.Target << " / " << c.Source;
    EXPECT_EQ(target.pixel(0, 0), c.Target);  // outside the rectangle
  }
  // an RGB target stays opaque; the source blends over its colour
  QImage rgb(2, 2, QImage::Format_RGB32);
  rgb.fill(qRgb(0, 0, 255));
  QImage half(2, 2, QImage::Format_ARGB32);
  half.fill(qRgba(255, 0, 0, 51));
  DrawPngAddingAlpha(half, rgb, QRect(0, 0, 2, 2));
  // An alpha of 51 is one fifth, so red becomes 255 / 5 = 51 and blue keeps 204.
  EXPECT_EQ(rgb.pixel(1, 1), qRgb(51, 0, 204));
  // a rectangle partly outside the target is cut
  QImage clear(2, 2, QImage::Format_ARGB32);
  clear.fill(qRgba(0, 0, 0, 0));
  DrawPngAddingAlpha(half, clear, QRect(1, 1, 2, 2));
  // Only this pixel of the rectangle lies inside the target, so it alone receives colour.
  EXPECT_EQ(clear.pixel(1, 1), qRgba(255, 0, 0, 51));
  EXPECT_EQ(clear.pixel(0, 1), qRgba(0, 0, 0, 0));
}

// --- img tags ---

TEST(ImageTagTest, GoldenTexts) {
  const RawUTF8 bytes = "abc";  // YWJj
  // One blank precedes each of the two size attributes whether it is given or not, so two empty
  // sizes leave two blanks before the closing bracket. The texts are compared exactly, so these
  // blanks are part of the result.
  EXPECT_EQ(ImageTag(bytes, "", "", "jpg"), "<img src=\"data:image/jpg;base64,YWJj\"  >");
  EXPECT_EQ(ImageTag(bytes, "10", "20", "jpg"), "<img src=\"data:image/jpg;base64,YWJj\" width=\"10\" height=\"20\">");
  EXPECT_EQ(ImageTag(bytes, "10", "", "png"), "<img src=\"data:image/png;base64,YWJj\" width=\"10\" >");
  EXPECT_EQ(ImageTag(bytes, "", "5", "png"), "<img src=\"data:image/png;base64,YWJj\"  height=\"5\">");
  // The last argument asks for the bare data address: the tag and both sizes are left out.
  EXPECT_EQ(ImageTag(bytes, "10", "20", "png", true), "data:image/png;base64,YWJj");
  // Without bytes the prefix is still returned, with nothing after the comma.
  EXPECT_EQ(ImageTag("", "", "", "jpg", true), "data:image/jpg;base64,");
  // attribute texts stay attribute values
  EXPECT_EQ(ImageTag(bytes, "1\" onload=\"x", "", "jpg"),
            "<img src=\"data:image/jpg;base64,YWJj\" width=\"1&quot; onload=&quot;x\" >");
}

TEST(BaseTransportTypeTest, Table) {
  // With 0x100 added, 3, 4 and 5 map as they do without it, but 0x101 is returned unchanged and
  // does not become 1. Values outside the known ones, such as -1, give 0.
  const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {1, 1},     {2, 2},     {3, 2},     {4, 0},
                                       {5, 2},  {6, 6}, {0x103, 2}, {0x104, 0}, {0x105, 2}, {0x101, 0x101}};
  for (auto [type, base] : cases) EXPECT_EQ(BaseTransportType(type), base) << type;
}

// --- the shipped images ---

TEST(ShippedImagesTest, EveryImageLoadsAndRenders) {
  EXPECT_EQ(GhsPictogramNames().size(), 9);
  EXPECT_EQ(AdrImageNames().size(), 28);
  QStringList all = GhsPictogramNames() + AdrImageNames();
  for (const QString& name : all) {
    ASSERT_TRUE(HasImageResource(name)) << name.toStdString();
    QImage image = RenderImageResource(name, 48, 48);
    ASSERT_EQ(image.size(), QSize(48, 48)) << name.toStdString();
    // Two rough measures that hold for any of the images: enough opaque area, and enough dark
    // pixels to show that something is drawn on it.
    int opaque = 0, dark = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) {
        const QRgb c = image.pixel(x, y);
        if (qAlpha(c) == 255) ++opaque;
        if (qAlpha(c) > 128 && qGray(c) < 100) ++dark;
      }
    // A square standing on its tip fills half of its frame, so a quarter, 576 of 2304 pixels,
    // leaves room for soft edges and other shapes.
    EXPECT_GT(opaque, 48 * 48 / 4) << name.toStdString();
    EXPECT_GT(dark, 20) << name.toStdString();  // a symbol, a number or a border
    const QByteArray png = ImageResourcePng(name, 24, 24);
    // A PNG file begins with the byte 0x89. The escape ends before the P because that is not a
    // hexadecimal digit.
    EXPECT_TRUE(png.startsWith("\x89PNG")) << name.toStdString();
    EXPECT_EQ(QImage::fromData(png).size(), QSize(24, 24));
  }
  EXPECT_FALSE(HasImageResource("ADR_99"));
  // Names are looked up among the label images only, so a relative path to another image finds
  // nothing.
  EXPECT_FALSE(HasImageResource("../icons/app"));
  EXPECT_TRUE(RenderImageResource("ADR_99", 10, 10).isNull());
  // A side of zero gives a null image, just as an unknown name does.
  EXPECT_TRUE(RenderImageResource("GHS01", 0, 10).isNull());
}

TEST(ShippedImagesTest, GhsPictogramsHaveTheRedBorder) {
  for (const QString& name : GhsPictogramNames()) {
    QImage image = RenderImageResource(name, 100, 100);
    // Both points lie 7 pixels inside a tip of the diamond, where its border runs.
    const QRgb top = image.pixel(50, 7), centreLeft = image.pixel(7, 50);
    EXPECT_GT(qRed(top), 200) << name.toStdString();
    // Together with the high red value, a low green one rules out white, whose green is 255.
    EXPECT_LT(qGreen(top), 60) << name.toStdString();
    EXPECT_GT(qRed(centreLeft), 200) << name.toStdString();
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0) << name.toStdString();  // outside the diamond
  }
}

TEST(ShippedImagesTest, ImageListAndMainIcon) {
  TPictogramImageList list;
  list.AddShippedImages(32);
  // The 9 GHS pictograms and the 28 ADR images.
  EXPECT_EQ(list.Count(), 37);
  ASSERT_NE(list.Find("ADR_ZP"), nullptr);
  EXPECT_EQ(list.Find("ADR_ZP")->size(), QSize(32, 32));
  // The GHS names end at nine, and a name that is not in the list gives null, so callers have to
  // check before they use the image.
  EXPECT_EQ(list.Find("GHS10"), nullptr);

  QImage icon = LoadMainIconImage(32);
  ASSERT_EQ(icon.size(), QSize(32, 32));
  // The centre must be opaque, so an icon that loaded as an empty image of the right size fails.
  EXPECT_EQ(qAlpha(icon.pixel(16, 16)), 255);
  EXPECT_FALSE(LoadMainIcon().isNull());
  EXPECT_FALSE(LoadMainIcon().availableSizes().isEmpty());
}

}  // namespace
}  // namespace ulvek
