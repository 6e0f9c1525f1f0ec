// The report fonts: the substitution table, the registration of the font
// files, and the measures that column widths and page breaks rest on.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "reports/render/FontSubstitution.h"
#include "reports/render/Paginator.h"
#include "reports/render/QtTextMeasurer.h"
#include "tests/render/RenderTestSupport.h"

namespace ulvek {
namespace {

TEST(FontSubstitution, EveryWindowsFontHasItsFreeFamily) {
  const struct {
    const char* name;
    const char* family;
  } cases[] = {
      {"Calibri", "Carlito"},
      {"calibri", "Carlito"},
      {"Cambria", "Caladea"},
      {"Arial", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
      {"Tahoma", "DejaVu Sans"},
      {"Segoe UI", "DejaVu Sans"},
      {"Verdana", "DejaVu Sans"},
      {" Arial ", "Liberation Sans"},
      {"Wingdings", "Carlito"},
      {"", "Carlito"},
      {"Comic Sans MS", "Carlito"},
  };
  for (const auto& c : cases) EXPECT_EQ(TFontSubstitution::Family(c.name), c.family) << c.name;
}

TEST(FontSubstitution, RegisteredFilesGiveTheTableFamiliesThemselves) {
  ASSERT_TRUE(test::ReportFontsReady());
  const QStringList families = QFontDatabase::families();
  for (const auto& e : TFontSubstitution::Table()) {
    EXPECT_TRUE(families.contains(e.Family)) << e.Family;
    // the family is the font itself, no fallback of the font configuration
    const QFontInfo info(ReportFont(e.WindowsName, 11, false, false));
    EXPECT_EQ(info.family(), e.Family) << e.WindowsName;
  }
  // a second call does not register again
  EXPECT_EQ(RegisterReportFonts().Registered.size(), TFontSubstitution::FontFiles().size());
}

TEST(FontMetrics, CarlitoDigitsAndTheDefaultColumn) {
  ASSERT_TRUE(test::ReportFontsReady());
  TQtTextMeasurer m;
  TFont calibri;  // Calibri 11, the workbook default
  EXPECT_EQ(m.MaxDigitWidth(calibri), 7);
  EXPECT_EQ(DefaultColumnPixels(8, 7), 64);
  TWorkbook wb;
  const TColumnAxis axis(*wb.Sheet(0), m.MaxDigitWidth(calibri));
  EXPECT_EQ(axis.Width(1), 64);
  EXPECT_EQ(axis.Left(3), 128);
  // a row of the default 15 points is 20 pixels
  EXPECT_EQ(TRowAxis(*wb.Sheet(0)).Height(1), 20);
  // Carlito keeps Calibri's advance widths (1038 of 2048 units for a digit),
  // at 11 points 14.67 pixels high as the printed page has them (not the
  // 15 whole pixels per em a TrueType font is scaled at by itself)
  EXPECT_NEAR(m.TextWidth("0000000000", calibri), 10 * (11 * 96 / 72.0) * 1038 / 2048.0, 0.3);
  EXPECT_GT(m.LineHeight(calibri), 17);
  EXPECT_LT(m.LineHeight(calibri), 20);
}

TEST(FontMetrics, ColumnWidthsFollowTheSpreadsheetRule) {
  const struct {
    double chars;  // as the file states it
    int mdw;
    int pixels;
  } cases[] = {
      {9.140625, 7, 64},  {8.7109375, 7, 61}, {10.7109375, 7, 75}, {20.7109375, 7, 145}, {0.7109375, 7, 5},
      {1.7109375, 7, 12}, {9.140625, 8, 73},  {0, 7, 0},           {255, 7, 1785},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ColumnWidthToPixels(int(std::lround(c.chars * 256)), c.mdw), c.pixels) << c.chars << " @" << c.mdw;
  EXPECT_EQ(DefaultColumnPixels(8, 8), 72);
  EXPECT_EQ(DefaultColumnPixels(10, 7), 80);
  EXPECT_EQ(ColumnWidthToPixels(2340, 0), 0);
}

TEST(FontMetrics, OtherFamiliesMeasureAsTheirWindowsFonts) {
  ASSERT_TRUE(test::ReportFontsReady());
  TQtTextMeasurer m;
  TFont arial;
  arial.Name = "Arial";
  arial.Size = 10;
  // Arial 10: digits of 1139/2048 em
  EXPECT_EQ(m.MaxDigitWidth(arial), 7);
  TFont times;
  times.Name = "Times New Roman";
  times.Size = 12;
  EXPECT_EQ(m.MaxDigitWidth(times), 8);
  TFont bold = arial;
  bold.Bold = true;
  EXPECT_GE(m.TextWidth("Hazard", bold), m.TextWidth("Hazard", arial));
}

}  // namespace
}  // namespace ulvek
