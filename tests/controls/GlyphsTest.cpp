/*
 * Checks that icon-font code points resolve to SVG icons, that those icons are drawn in the
 * requested size and colour, and that SVG rendering applies saturation and opacity. The glyph
 * tests work from both ends: one walks the glyph table and draws each entry, the other gathers the
 * codes the controls use and looks each of them up. Drawn glyphs are mostly judged by counting
 * visible pixels, so an icon may change its shape without breaking a test. The SVG tests use a
 * square of one colour, whose pixels can be compared by value.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <set>

#include "controls/EditTypes.h"
#include "controls/Glyphs.h"
#include "controls/SvgEffects.h"
#include "controls/UlvekBaseForm.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"

namespace ulvek {
namespace {

// Adds 1 for each pixel with alpha above 0, so faint antialiased edges count too. A null image has
// no rows and gives 0.
int OpaquePixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 0;
  return n;
}

TEST(GlyphsTest, EveryGlyphOfTheTableHasADrawableIcon) {
  int count = 0;
  const TGlyphEntry* table = GlyphTable(count);
  // Without a lower bound an empty table would skip the loop and pass.
  ASSERT_GT(count, 20);
  std::set<std::pair<std::string, char32_t>> seen;
  for (int i = 0; i < count; ++i) {
    const TGlyphEntry& g = table[i];
    // The key is the pair of font and code point, so two fonts may share a code point, but one
    // font may not list it twice.
    EXPECT_TRUE(seen.insert({g.Font, g.CodePoint}).second)
        << "duplicate " << g.Font << " " << std::hex << static_cast<uint32_t>(g.CodePoint);
    const QImage img = RenderGlyph(g.Font, g.CodePoint, Qt::red, 16);
    // A null image has size 0 by 0 and stops the test here, before its pixels are counted.
    ASSERT_EQ(img.size(), QSize(16, 16)) << g.Icon;
    EXPECT_GT(OpaquePixels(img), 5) << g.Icon;
  }
}

// Every glyph the toolkit's controls draw: their own constants and the glyphs
// of the edit-type table. A code missing from the glyph table would be drawn
// as an empty box.
TEST(GlyphsTest, EveryGlyphTheToolkitDrawsHasAnIcon) {
  struct TUse {
    QString Font;
    char32_t Code;
    std::string Where;
  };
  std::vector<TUse> uses = {
      {kMDL2Font, kGlyphQuit, "caption: close"},
      {kMDL2Font, kGlyphMax, "caption: maximise"},
      {kMDL2Font, kGlyphRestore, "caption: restore"},
      {kMDL2Font, kGlyphMin, "caption: minimise"},
      {kMDL2Font, kGlyphDefault, "caption: default"},
      {kMDL2Font, kGlyphLanguage, "caption: language"},
      {kMDL2Font, kGlyphMore, "caption: more"},
      {kMDL2Font, kGlyphReadOnly, "caption: read-only"},
      {kMDL2Font, kCloseGlyph, "tab set: close"},
      {kMDL2Font, kLeftGlyph, "tab set: left"},
      {kMDL2Font, kRightGlyph, "tab set: right"},
      {kMDL2Font, kDropGlyph, "tab set: list"},
      {kMDL2Font, kMenuCheckGlyph, "menu: check"},
      {kMDL2Font, kSubMenuGlyph, "menu: sub-menu"},
      {kMDL2Font, kButtonCheckGlyph, "SVG button: check"},
      {kMDL2Font, kCheckedGlyph, "check box: checked"},
      {kMDL2Font, kUncheckedGlyph, "check box: unchecked"},
      {kAppleFont, kMacCheckedGlyph, "Mac check box: checked"},
      {kAppleFont, kMacUncheckedGlyph, "Mac check box: unchecked"},
  };
  // The cast treats the edit types as numbered from 0 to kEditControlTypeCount - 1 without gaps.
  for (int t = 0; t < kEditControlTypeCount; ++t) {
    const TEditTypeInfo& info = EditTypeInfo(static_cast<TEditControlType>(t));
    const std::string type = EditTypeName(info.Type);
    const std::pair<TEditGlyph, const char*> sides[] = {{info.RightGlyph, "right"},
                                                        {info.RightGlyphRounded, "right, rounded"},
                                                        {info.LeftGlyph, "left"},
                                                        {info.LeftGlyphRounded, "left, rounded"}};
    // A zero Char means that the type has no glyph on that side, so nothing is looked up for it.
    for (const auto& [glyph, side] : sides)
      if (glyph.Char) uses.push_back({QString::fromLatin1(glyph.Font), glyph.Char, type + " " + side});
  }
  for (const TUse& u : uses) {
    EXPECT_FALSE(GlyphIconPath(u.Font, u.Code).isEmpty())
        << u.Where << ": " << u.Font.toStdString() << " U+" << std::hex << static_cast<uint32_t>(u.Code);
    EXPECT_GT(OpaquePixels(RenderGlyph(u.Font, u.Code, Qt::black, 16)), 5) << u.Where;
  }
}

TEST(GlyphsTest, GlyphsTakeTheControlColour) {
  const QImage img = RenderGlyph(kMDL2Font, 0xE10A, QColor(0, 0, 255), 32);
  bool blue = false;
  for (int y = 0; y < img.height() && !blue; ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      // Only fully opaque pixels are compared, as blended edge pixels may carry rounded colour
      // values. One is enough: the break ends the row and the outer condition ends the rows.
      if (qAlpha(c) == 255) {
        EXPECT_EQ(qRed(c), 0);
        EXPECT_EQ(qBlue(c), 255);
        blue = true;
        break;
      }
    }
  // Fails when no opaque pixel was found, in which case the colour checks above never ran.
  EXPECT_TRUE(blue);
}

TEST(GlyphsTest, LookUps) {
  EXPECT_TRUE(IsIconFont("segoe mdl2 assets"));
  EXPECT_TRUE(IsIconFont("IcoMoon"));
  EXPECT_FALSE(IsIconFont("Carlito"));
  EXPECT_EQ(GlyphIconPath("Segoe MDL2 Assets", 0xEB90), ":/icons/close-small.svg");
  EXPECT_TRUE(GlyphIconPath("Segoe MDL2 Assets", 0xE915).isEmpty());  // an IcoMoon code point
  EXPECT_FALSE(GlyphSvg("IcoMoon", 0xE915).isEmpty());
  // A code without an icon yields no visible pixel instead of a substitute shape.
  EXPECT_EQ(OpaquePixels(RenderGlyph("IcoMoon", 0x41, Qt::black, 8)), 0);
  EXPECT_FALSE(IconSvg("app").isEmpty());
  EXPECT_TRUE(IconSvg("missing").isEmpty());
  // Pixels are points * PPI / 72, rounded to the nearest: 9 * 96 / 72 = 12, while 10 * 120 / 72 =
  // 16.67 becomes 17.
  EXPECT_EQ(PointsToPixels(9, 96), 12);
  EXPECT_EQ(PointsToPixels(9, 144), 18);
  EXPECT_EQ(PointsToPixels(10, 120), 17);
}

const QByteArray kRedSquare =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><rect width=\"4\" height=\"4\" "
    "fill=\"#FF0000\"/></svg>";

TEST(SvgEffectsTest, SaturationAndOpacity) {
  QImage plain = RenderSvg(kRedSquare, QSize(4, 4)).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(plain.pixel(1, 1), qRgba(255, 0, 0, 255));
  QImage grey = RenderSvg(kRedSquare, QSize(4, 4), 0.0).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(qRed(grey.pixel(1, 1)), qGreen(grey.pixel(1, 1)));
  EXPECT_EQ(qGreen(grey.pixel(1, 1)), qBlue(grey.pixel(1, 1)));
  QImage disabled = RenderSvg(kRedSquare, QSize(4, 4), kDisabledSaturation).convertToFormat(QImage::Format_ARGB32);
  // Partial saturation pulls the channels towards each other: red falls below 255 and green rises
  // above 0.
  EXPECT_LT(qRed(disabled.pixel(1, 1)), 255);
  EXPECT_GT(qGreen(disabled.pixel(1, 1)), 0);
  QImage pressed = RenderSvg(kRedSquare, QSize(4, 4), 1.0, kPressedOpacity).convertToFormat(QImage::Format_ARGB32);
  // 153 of 255 is an opacity of 0.6. Only alpha changes; the red read back is still 255.
  EXPECT_EQ(qAlpha(pressed.pixel(1, 1)), 153);
  EXPECT_EQ(qRed(pressed.pixel(1, 1)), 255);
  EXPECT_TRUE(RenderSvg("not svg", QSize(4, 4)).isNull());
  EXPECT_TRUE(RenderSvg(kRedSquare, QSize(0, 4)).isNull());
}

TEST(SvgEffectsTest, ImageListFindsNamesIgnoringCase) {
  TSvgImageList list;
  list.Add("Save", "a");
  list.Add("Open", "b");
  list.Add("save", "c");
  // "Save" and "save" are equal when case is ignored, and the entry added first wins.
  EXPECT_EQ(list.IndexOfName("SAVE"), 0);
  EXPECT_EQ(list.IndexOfName("open"), 1);
  EXPECT_EQ(list.IndexOfName("close"), -1);
  EXPECT_EQ(list.SvgText(1), "b");
  EXPECT_TRUE(list.SvgText(3).isEmpty());
  EXPECT_TRUE(list.SvgText(-1).isEmpty());
}

}  // namespace
}  // namespace ulvek
