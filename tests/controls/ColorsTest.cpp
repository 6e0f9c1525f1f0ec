/*
 * Checks the colour helpers: lightness, system colours, HLS, shades, blending, text forms and the
 * exchange with QColor. A plain colour keeps red in its lowest byte, so 0x0000FF is pure red.
 * System colours are symbolic values looked up in a table that all tests share, so a test that
 * changes the table resets it before it ends.
 */
#include <gtest/gtest.h>

#include <QPalette>

#include "controls/Colors.h"

namespace ulvek {
namespace {

struct TLight {
  TColor Color;
  bool Light;
};

// The cases fit a limit on the plain sum of the channels: 128 + 128 + 128 and 255 + 129 + 0 give
// 384 and are light, while 127 + 128 + 128 and 255 + 128 + 0 give 383 and are dark.
TEST(ColorsTest, IsLightColorAtTheThreshold) {
  const TLight cases[] = {
      {RGBColor(127, 128, 128), false}, {RGBColor(128, 128, 128), true}, {clWhite, true}, {clBlack, false},
      {RGBColor(255, 129, 0), true},    {RGBColor(255, 128, 0), false}};
  for (const auto& c : cases) EXPECT_EQ(IsLightColor(c.Color), c.Light) << std::hex << c.Color;
}

TEST(ColorsTest, SystemColoursFollowThePalette) {
  ResetSysColors();
  SetSysColor(COLOR_BTNFACE, clBlack);
  EXPECT_EQ(ResolveSysColor(clBtnFace), clBlack);
  EXPECT_FALSE(IsLightColor(clBtnFace));
  SetSysColor(COLOR_BTNFACE, clWhite);
  EXPECT_TRUE(IsLightColor(clBtnFace));
  // clNone stays itself when resolved, but ColorToRGB has to return a real colour and gives black.
  EXPECT_EQ(ResolveSysColor(clNone), clNone);
  EXPECT_EQ(ColorToRGB(clNone), clBlack);
  EXPECT_EQ(GetSysColor(99), 0);
  QPalette pal;
  pal.setColor(QPalette::Window, QColor(1, 2, 3));
  MapSysColorsFromPalette(pal);
  EXPECT_EQ(ResolveSysColor(clBtnFace), RGBColor(1, 2, 3));
  ResetSysColors();
}

struct THls {
  TColor Color;
  int H, L, S;
};

TEST(ColorsTest, ColorToHLS) {
  // All three values run up to 240, so red, green and blue lie a third apart at 0, 80 and 160.
  // Greys have no hue and report 160 with saturation 0. Lightness of 0x404040 is 64 / 255 x 240 =
  // 60.2, kept as 60.
  const THls cases[] = {{0x0000FF, 0, 120, 240}, {0x00FF00, 80, 120, 240}, {0xFF0000, 160, 120, 240},
                        {0x000000, 160, 0, 0},   {0xFFFFFF, 160, 240, 0},  {0x808080, 160, 120, 0},
                        {0x404040, 160, 60, 0}};
  for (const auto& c : cases) {
    uint16_t h, l, s;
    ColorToHLS(c.Color, h, l, s);
    EXPECT_EQ(h, c.H) << std::hex << c.Color;
    EXPECT_EQ(l, c.L) << std::hex << c.Color;
    EXPECT_EQ(s, c.S) << std::hex << c.Color;
  }
}

TEST(ColorsTest, GreysRoundTripThroughHLS) {
  for (int v : {0, 1, 17, 64, 127, 128, 200, 254, 255}) {
    uint16_t h, l, s;
    ColorToHLS(RGBColor(v, v, v), h, l, s);
    EXPECT_EQ(h, 160);
    EXPECT_EQ(s, 0);
    const TColor back = HLSToRGB(h, l, s);
    // 256 grey levels share 241 lightness steps, so a round trip may be off by one.
    EXPECT_LE(std::abs(RedOf(back) - v), 1) << v;
  }
}

struct TShade {
  const char* Name;
  TColor Result;
  TColor Expected;
};

TEST(ColorsTest, ShadeHelpers) {
  // Shades move by a percentage of the distance to white or black: 128 + 0.2 x 127 = 153 (0x99)
  // and 255 x 0.8 = 204 (0xCC). ContrastColor darkens the light colour and lightens the dark one.
  const TShade cases[] = {
      {"lighten red 20", LightenColor(0x0000FF, 20), 0x3435FF},
      {"lighten white 50", LightenColor(clWhite, 50), clWhite},
      {"darken white 20", DarkenColor(clWhite, 20), 0xCCCCCC},
      {"darken grey 50", DarkenColor(0x808080, 50), 0x404040},
      {"lighten grey 20", LightenColor(0x808080, 20), 0x999999},
      {"contrast white", ContrastColor(clWhite, 20), 0xCCCCCC},
      {"contrast grey 0x404040", ContrastColor(0x404040, 50), LightenColor(0x404040, 50)},
      {"darken black", DarkenColor(clBlack, 30), clBlack},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Result, c.Expected) << c.Name;
}

TEST(ColorsTest, LightenResolvesSystemColours) {
  ResetSysColors();
  SetSysColor(COLOR_BTNSHADOW, 0x808080);
  EXPECT_EQ(LightenColor(clBtnShadow, 20), 0x999999);
  ResetSysColors();
}

TEST(ColorsTest, BlendColors) {
  ResetSysColors();
  EXPECT_EQ(BlendColors(clWhite, clBlack, 50), 0x808080);  // 127.5 rounds to 128
  // At or beyond either end of the percentage range one input comes back untouched, still symbolic
  // and not resolved to RGB.
  EXPECT_EQ(BlendColors(clBtnFace, clBlack, 100), clBtnFace);
  EXPECT_EQ(BlendColors(clBtnFace, clBlack, 150), clBtnFace);
  EXPECT_EQ(BlendColors(clBlack, clBtnFace, 0), clBtnFace);
  EXPECT_EQ(BlendColors(clBlack, clBtnFace, -5), clBtnFace);
  EXPECT_EQ(BlendColors(RGBColor(100, 0, 0), RGBColor(0, 0, 0), 25), RGBColor(25, 0, 0));
  // Together with the 127.5 above this pins rounding of halves to the even neighbour.
  EXPECT_EQ(BlendColors(RGBColor(10, 0, 0), RGBColor(0, 0, 0), 25), RGBColor(2, 0, 0));  // 2.5 -> 2
}

TEST(ColorsTest, ColourTexts) {
  EXPECT_EQ(ColorToHTML(0x0000FF), "#FF0000");
  EXPECT_EQ(ColorToHexBGR(0x0000FF), "#0000FF");
  EXPECT_EQ(ColorToHTML(0x123456), "#563412");
  EXPECT_EQ(ColorToHexBGR(0x123456), "#123456");
  EXPECT_EQ(FormatGlyphHTML(QString(QChar(0xE10A)), 0x0000FF, "12"),
            QString("<FN:Segoe MDL2 Assets><FS:12><FC:#FF0000>") + QChar(0xE10A) + "</FC></FS></FN>");
}

TEST(ColorsTest, QtColourConversion) {
  EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(ToQColor(clNone).alpha(), 0);
  EXPECT_EQ(FromQColor(QColor(1, 2, 3)), RGBColor(1, 2, 3));
}

}  // namespace
}  // namespace ulvek
