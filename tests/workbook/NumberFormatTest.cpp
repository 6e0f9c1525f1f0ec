// Number formats: a format code and a value give the text a spreadsheet
// program shows.

#include <gtest/gtest.h>

#include "reports/workbook/NumberFormat.h"

namespace ulvek {
namespace {

// Turns cell values into display text under many format codes and compares the result exactly.
// Most of the checks go through DisplayText, which is given the format as a code, as a
// TNumberFormat with a built-in id, or through the cell of a sheet. The settings passed along
// supply separators, month names and the short date, so the same code can give different texts.
// Other tests look at the compiled format itself, for colour, validity and date detection, and at
// the rounding helper.
struct TCase {
  // Held as UTF-8 and decoded with fromUtf8, since a code may contain characters such as the euro
  // sign.
  const char* Code;
  double Value;
  const char* Text;
};

TEST(NumberFormat, NumbersWithPointAndComma) {
  const TNumberFormatSettings st;  // "." and ","
  // General keeps 12345678901 in full, but the twelve digits of 123456789012 switch to an
  // exponent. A trailing comma divides by 1000, so 1234567 shows as 1,235. With ##0.0E+0 the
  // exponent moves in steps of three, and 9.999 rounds up to 10 and must be rescaled to 1.00E+01.
  // A separate negative section gets the value without its sign: (0) shows -5 as (5), while a lone
  // section adds the minus itself.
  const TCase cases[] = {
      {"General", 0, "0"},
      {"General", 1234.5, "1234.5"},
      {"General", -0.25, "-0.25"},
      {"General", 1.0 / 3, "0.333333333"},
      {"General", 2.0 / 3, "0.666666667"},
      {"General", 123456789012.0, "1.23457E+11"},
      {"General", 1e-10, "1E-10"},
      {"General", 12345678901.0, "12345678901"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0.00", 2.675, "2.68"},
      {"0.00", 1.005, "1.01"},
      {"0.00", -0.001, "0.00"},
      {"#,##0", 1234567.89, "1,234,568"},
      {"#,##0.00", 1234.5, "1,234.50"},
      {"#,##0.00", -0.5, "-0.50"},
      {"#,##0.00", 0, "0.00"},
      {"#,##0", 12, "12"},
      {"#,###", 0, ""},
      {"#.##", 0.5, ".5"},
      {"#.00", 12.5, "12.50"},
      {"000", 7, "007"},
      {"000-00", 12345, "123-45"},
      {"?.??", 1.5, "1.5 "},
      {"0.0?", 2.5, "2.5 "},
      {"0%", 0.125, "13%"},
      {"0.00%", 0.12345, "12.35%"},
      {"0.00%", -1, "-100.00%"},
      {"0.00E+00", 12345.678, "1.23E+04"},
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"0.00E+00", 0, "0.00E+00"},
      {"0.00E-00", 12345.678, "1.23E04"},
      {"##0.0E+0", 12345, "12.3E+3"},
      {"0.00E+00", 9.999, "1.00E+01"},
      {"#,##0,", 1234567, "1,235"},
      {"0.0,,", 123456789, "123.5"},
      {"0 \"kg\"", 5, "5 kg"},
      {"\\$0.00", 3.5, "$3.50"},
      {"$#,##0", -5, "-$5"},
      {"0_);(0)", 5, "5 "},
      {"0_);(0)", -5, "(5)"},
      {"0;-0;\"zero\"", 0, "zero"},
      {"0;;", -3, ""},
      {"0*-", 5, "5"},
      {"[Red]0.0;[Blue]-0.0", -1.25, "-1.3"},
      {"[>=100]\"big\";[<0]\"neg\";0", 150, "big"},
      {"[>=100]\"big\";[<0]\"neg\";0", -4, "neg"},
      {"[>=100]\"big\";[<0]\"neg\";0", 7, "7"},
      {"[<=99]0;\"many\"", 250, "many"},
      {"[$-405]#,##0.00", 1234.5, "1,234.50"},
      {"[$€-407] #,##0.00", 1234.5, "€ 1,234.50"},
      {"\"Total: \"General", 12.5, "Total: 12.5"},
      {"@", 12.5, "12.5"},
      {"0.00;-0.00;0.00;\"text\"@", 1, "1.00"},
      {"\"unclosed", 12.5, "12.5"},  // unreadable: General
      {"0;0;0;0;0", 12.5, "12.5"},   // five sections: General
      {"0%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%"
       "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%",
       1, "########"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DisplayText(TCellValue::FromNumber(c.Value), QString::fromUtf8(c.Code), st).toStdString(), c.Text)
        << c.Code << " " << c.Value;
}

TEST(NumberFormat, DatesAndTimes) {
  TNumberFormatSettings st;
  const double when = 45000 + (13 * 3600 + 4 * 60 + 5.25) / 86400.0;  // 15 March 2023 13:04:05.25, a Wednesday
  // The letters mm mean minutes beside hours or seconds and the month elsewhere, so mm:ss gives
  // 04:05 and dd.mm gives 15.03. Brackets count elapsed time past its usual limit: 1.5 days are 36
  // hours and half a day is 720 minutes. Day 60 is 29 February 1900, a date that spreadsheets
  // count although the calendar has none.
  const TCase cases[] = {
      {"dd.mm.yyyy", when, "15.03.2023"},
      {"d/m/yy", when, "15/3/23"},
      {"ddd d mmm yyyy", when, "Wed 15 Mar 2023"},
      {"dddd, mmmm d", when, "Wednesday, March 15"},
      {"mmmmm", when, "M"},
      {"hh:mm:ss", when, "13:04:05"},
      {"h:mm AM/PM", when, "1:04 PM"},
      {"h:mm a/p", 45000.25, "6:00 a"},
      {"hh:mm:ss.00", when, "13:04:05.25"},
      {"mm:ss", when, "04:05"},
      {"yyyy-mm-dd hh:mm", when, "2023-03-15 13:04"},
      {"[h]:mm", 1.5, "36:00"},
      {"[mm]:ss", 0.5, "720:00"},
      {"[s]", 1.0 / 24, "3600"},
      {"d-mmm-yy", 60, "29-Feb-00"},
      {"dd.mm.yyyy", 0, "00.01.1900"},
      {"dd.mm.yyyy", -1, "########"},
      {"hh:mm", 0.999999, "00:00"},  // rounds to the next day's midnight
      {"[$-405]d. mmmm yyyy", 45000, "15. March 2023"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DisplayText(TCellValue::FromNumber(c.Value), QString::fromUtf8(c.Code), st).toStdString(), c.Text)
        << c.Code;
  // The names run from January, so March takes the third one.
  st.LongMonthNames = {"leden",    "únor",  "březen", "duben", "květen",   "červen",
                       "červenec", "srpen", "září",   "říjen", "listopad", "prosinec"};
  EXPECT_EQ(DisplayText(TCellValue::FromNumber(45000), QString("d. mmmm yyyy"), st), "15. březen 2023");
  // The last argument selects the 1904 date system, in which day 0 is 1 January 1904 and day 1
  // therefore the 2nd.
  EXPECT_EQ(DisplayText(TCellValue::FromNumber(1), QString("dd.mm.yyyy"), st, true), "02.01.1904");
}

TEST(NumberFormat, SeparatorsComeFromTheSettings) {
  TNumberFormatSettings cz;
  cz.DecimalSeparator = ',';
  cz.GroupSeparator = QChar(0xA0);
  const auto show = [&](double v, const char* code) {
    return DisplayText(TCellValue::FromNumber(v), QString(code), cz);
  };
  EXPECT_EQ(show(1234567.891, "#,##0.00"), QString("1\u00a0234\u00a0567,89"));
  EXPECT_EQ(show(0.5, "0.0%"), "50,0%");
  EXPECT_EQ(show(12.25, "General"), "12,25");
  EXPECT_EQ(show(12345.6, "0.00E+00"), "1,23E+04");
  // The decimal separator also applies to fractions of a second; 0.5 is noon.
  EXPECT_EQ(show(0.5, "hh:mm:ss.0"), "12:00:00,0");
}

TEST(NumberFormat, SettingsFromTheProgramsFormats) {
  TFormatSettings czech;
  czech.DecimalSeparator = ',';
  czech.ThousandSeparator = ' ';
  czech.DateSeparator = '.';
  // The slashes stand for DateSeparator, so this gives 15.3.2023 here, and the single d and M add
  // no leading zeros.
  czech.ShortDateFormat = "d/M/yyyy";
  const TNumberFormatSettings cz = NumberFormatSettings(czech);
  EXPECT_EQ(cz.DecimalSeparator, ',');
  // Id 14 with an empty code is the built-in short date, so its text depends on the settings.
  EXPECT_EQ(DisplayText(TCellValue::FromNumber(45000), TNumberFormat{14, {}}, cz), "15.3.2023");
  EXPECT_EQ(DisplayText(TCellValue::FromNumber(1234.5), QString("#,##0.00"), cz), "1 234,50");
  TFormatSettings en;
  en.DecimalSeparator = '.';
  en.ThousandSeparator = ',';
  en.DateSeparator = '/';
  en.ShortDateFormat = "dd/MM/yyyy";
  const TNumberFormatSettings e = NumberFormatSettings(en);
  EXPECT_EQ(DisplayText(TCellValue::FromNumber(45000), TNumberFormat{14, {}}, e), "15/03/2023");
  EXPECT_EQ(DisplayText(TCellValue::FromNumber(1234.5), QString("#,##0.00"), e), "1,234.50");
}

TEST(NumberFormat, TextBooleansAndErrors) {
  const TNumberFormatSettings st;
  auto text = TCellValue::FromText("abc");
  EXPECT_EQ(DisplayText(text, QString("0.00"), st), "abc");
  // Text ignores numeric sections and passes through unchanged unless the code has a place for it,
  // either a lone @ section or the fourth of four sections.
  EXPECT_EQ(DisplayText(text, QString("\"<\"@\">\""), st), "<abc>");
  EXPECT_EQ(DisplayText(text, QString("0;-0;0;\"T:\"@"), st), "T:abc");
  EXPECT_EQ(DisplayText(TCellValue::FromBoolean(true), QString("0.00"), st), "TRUE");
  EXPECT_EQ(DisplayText(TCellValue::FromError("#N/A"), QString("0.00"), st), "#N/A");
  EXPECT_EQ(DisplayText(TCellValue{}, QString("0.00"), st), "");
}

TEST(NumberFormat, ColoursAndValidity) {
  const TNumberFormatSettings st;
  // One compiled format serves several values; the colour comes from the section that each value
  // selects.
  auto f = CompiledNumberFormat("[Red]0;[Color5]-0");
  TDisplayed d = f->Format(TCellValue::FromNumber(3), st);
  EXPECT_TRUE(d.HasColor);
  // Colours are ARGB with the alpha byte first, so this is opaque red.
  EXPECT_EQ(d.Color, 0xFFFF0000u);
  d = f->Format(TCellValue::FromNumber(-3), st);
  // The minus is the literal one in the second section; a sign added by the formatter would show
  // as --3.
  EXPECT_EQ(d.Text, "-3");
  EXPECT_EQ(d.Color, 0xFF0000FFu);
  EXPECT_FALSE(CompiledNumberFormat("[Red")->Valid());
  // A code that cannot be read still returns its own text, although Valid() is false.
  EXPECT_EQ(CompiledNumberFormat("[Red")->Code(), "[Red") << "kept as written";
  EXPECT_TRUE(CompiledNumberFormat("dd.mm.yyyy")->IsDate());
  EXPECT_FALSE(CompiledNumberFormat("0.00")->IsDate());
}

TEST(NumberFormat, BuiltInIdsAndCellText) {
  TNumberFormatSettings st;
  st.ShortDateCode = "dd.mm.yyyy";
  EXPECT_EQ(DisplayText(TCellValue::FromNumber(45000), TNumberFormat{14, {}}, st), "15.03.2023");
  EXPECT_EQ(DisplayText(TCellValue::FromNumber(0.256), TNumberFormat{10, {}}, st), "25.60%");
  EXPECT_EQ(DisplayText(TCellValue::FromNumber(1234.5), TNumberFormat{4, {}}, st), "1,234.50");
  EXPECT_EQ(DisplayText(TCellValue::FromNumber(-1234.5), TNumberFormat{8, {}}, st), "-1,234.50");
  TWorkbook wb;
  TCellFormat fmt;
  fmt.NumberFormat = NumberFormatFromCode("0.0");
  // The cell refers to its format through what AddFormat returns, so the format has to be added to
  // the same workbook.
  wb.Sheet(0)->SetValue(1, 1, TCellValue::FromNumber(2.25), wb.AddFormat(fmt));
  EXPECT_EQ(DisplayText(*wb.Sheet(0), 1, 1, st), "2.3");
  // A cell that was never set shows as empty text.
  EXPECT_EQ(DisplayText(*wb.Sheet(0), 5, 5, st), "");
}

TEST(NumberFormat, RoundingHalvesAwayFromZero) {
  // The double nearest to 2.675 lies slightly below it, and so does the one for 1.005, yet both
  // must round up as written in decimal. Negative digits round to the left of the point: with -2,
  // 1250 gives 1300. A value as large as 1e300 has no fraction to round and must come back
  // unchanged.
  const std::tuple<double, int, double> cases[] = {
      {2.675, 2, 2.68},   {-2.675, 2, -2.68}, {0.5, 0, 1},         {-0.5, 0, -1},     {1.005, 2, 1.01},
      {1234.5, -2, 1200}, {1250, -2, 1300},   {0.1 + 0.2, 1, 0.3}, {1e300, 2, 1e300}, {0, 3, 0},
  };
  for (const auto& [v, d, want] : cases) EXPECT_DOUBLE_EQ(RoundHalfAway(v, d), want) << v << " " << d;
}

}  // namespace
}  // namespace ulvek
