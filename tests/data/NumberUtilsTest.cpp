/*
 * Pins down how numbers, ranges, units and quantity texts are read from user text and written back
 * in Czech and English form. Most tests run a table of inputs through one routine and name the
 * failing input in the message. The readers report bad input through a default or a fixed value
 * such as 0 or -1, so the expected values record which fallback belongs to which routine. Writers
 * take their format as an argument or use the shared local format, which one test replaces and
 * then puts back.
 */
#include "data/numbers/NumberUtils.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ulvek;

namespace {

TEST(NumberUtils, TextToFloatDef) {
  struct Case {
    const char* text;
    double def;
    double expected;
  };
  // Either a comma or a point may be the decimal mark, but "1.234,5" with both falls back to the
  // default. One leading space is accepted and two are not. Reading ends at a space after the
  // number, so "2 500" gives 2 and "12 kg" gives 12, while "12abc" and a trailing tab are refused.
  // Infinity, NaN, hexadecimal and an overflowing exponent also give the default.
  const Case cases[] = {
      {"3,5", -1, 3.5},  {" 7", -1, 7},     {"1.234,5", -999, -999},
      {"2 500", -1, 2},  {"12 kg", -1, 12}, {"abc", -999, -999},
      {"", 5, 5},        {" ", 5, 5},       {"  7", -1, -1},
      {"-0,5", 0, -0.5}, {"+2", 0, 2},      {"1e3", 0, 1000},
      {"1E-2", 0, 0.01}, {".5", 0, 0.5},    {"inf", -1, -1},
      {"nan", -1, -1},   {"1e999", -1, -1}, {"0x10", -1, -1},
      {"12abc", -1, -1}, {"-", -1, -1},     {"+-1", -7, -7},
      {"7\t", -1, -1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TextToFloatDef(c.text, c.def), c.expected) << c.text;
  const RawUTF8 text = "1,5";
  TextToFloat(text);
  EXPECT_EQ(text, "1,5");  // the caller's text is never changed
  EXPECT_DOUBLE_EQ(StringToFloatDef(QString("2,25"), 0), 2.25);
  // The length bounds the read: three characters are "3,5", and one more would bring in the "x".
  EXPECT_DOUBLE_EQ(BufferToFloatDef("3,5xyz", 3, 0), 3.5);
  EXPECT_DOUBLE_EQ(BufferToFloatDef(nullptr, 0, 4), 4);
}

TEST(NumberUtils, LenientTextToFloat) {
  // Blanks between digits are dropped here, unlike in TextToFloatDef, which would stop after the
  // 1. Unreadable text gives 0, with no default to choose.
  EXPECT_DOUBLE_EQ(LenientTextToFloat("1 234,5 kg"), 1234.5);
  EXPECT_DOUBLE_EQ(LenientTextToFloat("1.234,5"), 0);
  // The literal is split because a hexadecimal escape takes in every hex digit that follows, so
  // the zeros would otherwise become part of the \xA0 escape. The two bytes are a no-break space
  // in UTF-8.
  EXPECT_DOUBLE_EQ(LenientTextToFloat(QString::fromUtf8("1\xC2\xA0"
                                                        "000")),
                   1000);
  EXPECT_DOUBLE_EQ(LenientTextToFloat("-3"), -3);
  EXPECT_DOUBLE_EQ(LenientTextToFloat(""), 0);
}

TEST(NumberUtils, RangeTextToFloat) {
  struct Case {
    const char* text;
    double lower, upper;
  };
  // A leading minus is a sign, and the minus after the first number separates the ends: "-5-10" is
  // -5 to 10. A single number serves as both ends.
  const Case cases[] = {
      {"2-5", 2, 5},   {"-3", -3, -3},          {"-5-10", -5, 10},
      {"4-(6)", 4, 6}, {"(10-20)", 10, 20},  // brackets leave both ends readable
      {"7", 7, 7},     {"2,5 - 3,5", 2.5, 3.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(RangeTextToFloat(c.text, false, -1), c.lower) << c.text;
    EXPECT_DOUBLE_EQ(RangeTextToFloat(c.text, true, -1), c.upper) << c.text;
  }
  EXPECT_DOUBLE_EQ(RangeTextToFloat("  ", false, -1), -1);
  // Blank text gives the default, but an end that is present and unreadable gives 0.
  EXPECT_DOUBLE_EQ(RangeTextToFloat("x-y", true, -1), 0);
}

TEST(NumberUtils, PHValueOfRange) {
  struct Case {
    const char* text;
    double expected;
  };
  // A range wholly below 7 gives its lower end, one wholly above gives its upper end, and one
  // spanning 7 gives 7. So "2-4" is 2, "9-11" is 11 and "6-8" is 7.
  const Case cases[] = {{"7", 7}, {"2-4", 2}, {"9-11", 11}, {"6-8", 7}, {"", -1}, {"-1", -1}, {"3,5", 3.5}, {"x", -1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(PHValueOfRange(c.text, -1), c.expected) << c.text;
  // With a default of 0 this tells a negative value that was read from one that was refused, which
  // "-1" with default -1 cannot do.
  EXPECT_DOUBLE_EQ(PHValueOfRange("-2", 0), -2);
}

TEST(NumberUtils, SmallNumberRoutines) {
  EXPECT_TRUE(FloatInRange(1, 1, 2));
  EXPECT_TRUE(FloatInRange(2, 1, 2));
  EXPECT_FALSE(FloatInRange(2.01, 1, 2));
  EXPECT_EQ(CeilInt(2.0), 2);
  EXPECT_EQ(CeilInt(2.1), 3);
  EXPECT_EQ(CeilInt(-1.5), -1);
  // The result is clamped, since converting a double outside the int range is undefined in C++.
  EXPECT_EQ(CeilInt(1e300), INT_MAX);
  EXPECT_EQ(CeilInt(std::nan("")), 0);
  EXPECT_EQ(TextToInt("42"), 42);
  EXPECT_EQ(TextToInt(""), -1);
  EXPECT_EQ(TextToInt("4x"), -1);
  EXPECT_EQ(TextToInt("99999999999"), -1);
  EXPECT_EQ(TextToInt64("2000000000001"), 2000000000001);
  EXPECT_EQ(TextToInt64("x"), -1);
  EXPECT_EQ(TextToInt64Def("", 7), 7);
  EXPECT_EQ(TextToInt64Def("-8", 7), -8);
  EXPECT_EQ(ParseIntAfterPrefix("ID42"), 42);
  // Only text before the number is skipped; anything after it makes the result 0. DigitsToInt
  // below instead gathers digits from the whole text.
  EXPECT_EQ(ParseIntAfterPrefix("42x"), 0);
  EXPECT_EQ(ParseIntAfterPrefix("abc"), 0);
  EXPECT_EQ(ParseIntAfterPrefix(""), 0);
  EXPECT_EQ(DigitsToInt("12a34"), 1234);
  EXPECT_EQ(DigitsToInt("abc"), 0);
  EXPECT_EQ(DigitsToInt("99999999999"), 0);
  EXPECT_EQ(Int64ToText(-5), "-5");
  EXPECT_EQ(Int64ToText(999), "999");
}

TEST(NumberUtils, IntegerAndNumberTests) {
  struct Case {
    const char* text;
    bool integer, number;
  };
  // Neither test includes the other. "  -12" and "$1F" pass only as integers, "12 " and "1,5" only
  // as numbers. The integer test ends at the 32-bit range, so 2147483648 is a number but no
  // integer.
  const Case cases[] = {
      {"12", true, true},         {"  -12", true, false},      {"+5", true, true},           {"$1F", true, false},
      {"0x1f", true, false},      {"12 ", false, true},        {"1.5", false, true},         {"1,5", false, true},
      {"2147483647", true, true}, {"2147483648", false, true}, {"-2147483648", true, false}, {"", false, false},
      {"abc", false, false},      {"-", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsIntegerText(c.text), c.integer) << c.text;
    EXPECT_EQ(IsNumberText(c.text), c.number) << c.text;
  }
  EXPECT_TRUE(IsIntegerString("7"));
  EXPECT_TRUE(IsNumberString("7,5"));
}

TEST(NumberUtils, WritingInCzechAndEnglishSideBySide) {
  const TFormatSettings cz = CzechFormatSettings();
  const TFormatSettings en = EnglishFormatSettings();
  struct Case {
    double value;
    const char* czech;
    const char* english;
  };
  // Ten significant digits are kept and trailing zeros dropped: 12345678901 has eleven digits, so
  // it turns to exponent form and rounds to 1.23456789E10.
  const Case cases[] = {
      {1234.5, "1234,5", "1234.5"},
      {0.1, "0,1", "0.1"},
      {-2, "-2", "-2"},
      {1.0 / 3, "0,3333333333", "0.3333333333"},
      {1e20, "1E20", "1E20"},
      {1.5e-7, "1,5E-7", "1.5E-7"},
      {12345678901.0, "1,23456789E10", "1.23456789E10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToLocalText(c.value, cz), QString(c.czech)) << c.value;
    EXPECT_EQ(FloatToLocalText(c.value, en), QString(c.english)) << c.value;
  }
  EXPECT_EQ(FloatToLocalTextPrec(3, 3.14159, cz), QString("3,14"));
  EXPECT_EQ(FloatToLocalTextPrec(3, 3.14159, en), QString("3.14"));
  // The text is padded on the left to eight characters: four blanks and "3,14". A longer result,
  // such as "123456,500", is not cut.
  EXPECT_EQ(FormatFixed(2, 3.14159, cz), QString("    3,14"));
  EXPECT_EQ(FormatFixed(2, 3.14159, en), QString("    3.14"));
  // 2.5 lies exactly halfway and goes to the even neighbour, 2.
  EXPECT_EQ(FormatFixed(0, 2.5, en), QString("       2"));
  EXPECT_EQ(FormatFixed(1, -0.04, en), QString("     0.0"));
  EXPECT_EQ(FormatFixed(3, 123456.5, cz), QString("123456,500"));
  EXPECT_EQ(FloatToLocalText(std::nan(""), cz), QString("NAN"));
}

TEST(NumberUtils, LocalDefaultsFollowTheSessionFormat) {
  // The local format is shared, so it is saved here and restored at the end. The checks between
  // are EXPECT, which go on after a failure, so the restore is still reached.
  const TFormatSettings saved = LocalFormatSettings();
  SetLocalFormatSettings(CzechFormatSettings());
  EXPECT_EQ(FloatToLocalText(2.5), QString("2,5"));
  EXPECT_EQ(FloatToLocalTextDigits(2, 2.25), QString("2,2"));
  SetLocalFormatSettings(EnglishFormatSettings());
  EXPECT_EQ(FloatToLocalText(2.5), QString("2.5"));
  EXPECT_EQ(FormatFixed(1, 2.25), QString("     2.2"));
  SetLocalFormatSettings(saved);
}

TEST(NumberUtils, Units) {
  struct Case {
    const char* unit;
    double value;
    double base;
    bool mass;
  };
  // Masses convert to kilograms and volumes to litres, whatever the letter case. An unknown unit
  // such as "pcs" keeps its value and is not a mass. The micro sign and the Greek mu are different
  // characters, and both are accepted.
  const Case cases[] = {
      {"kg", 2, 2, true},
      {"G", 500, 0.5, true},
      {"mg", 1, 1e-6, true},
      {"\xC2\xB5g", 1, 1e-9, true},
      {"t", 2, 2000, true},
      {"l", 3, 3, false},
      {"ML", 500, 0.5, false},
      {"\xC2\xB5l", 250, 0.00025, false},
      {"m\xC2\xB3", 1, 1000, false},
      {"dm\xC2\xB3", 4, 4, false},
      {"pcs", 3, 3, false},
      {"\xCE\xBCg", 1, 1e-9, true},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(QuantityToBaseUnit(c.unit, c.value), c.base, 1e-15) << c.unit;
    EXPECT_EQ(IsMassUnit(c.unit), c.mass) << c.unit;
  }
  EXPECT_EQ(UnitIndex("kg"), 0);
  EXPECT_EQ(UnitIndex(" dm\xC2\xB3 "), 9);
  EXPECT_EQ(UnitIndex(""), -1);
  EXPECT_DOUBLE_EQ(VolumeToMass("l", 2, 1.2), 2.4);
  // A density of 0 means no conversion, so the volume comes back unchanged.
  EXPECT_DOUBLE_EQ(VolumeToMass("l", 2, 0), 2);
  EXPECT_DOUBLE_EQ(VolumeToMass("kg", 2, 1.2), 2);
  EXPECT_DOUBLE_EQ(VolumeToMass("pcs", 2, 1.2), 2);
  EXPECT_DOUBLE_EQ(ApplyDensity(true, 2, 1.5), 3);
  // False divides by the density, 3 / 1.5 = 2, where true multiplies.
  EXPECT_DOUBLE_EQ(ApplyDensity(false, 3, 1.5), 2);
  EXPECT_DOUBLE_EQ(ApplyDensity(false, 3, 0), 3);
}

TEST(NumberUtils, QuantityWords) {
  TUnitWords words;
  words.Remove = {"approx.", "cca"};
  words.Transfer = {"tun", "kil"};
  // Ratios pair with Transfer by position: "tun" counts 1000 and "kil" counts 1.
  words.Ratios = {1000, 1};
  EXPECT_EQ(FindUnitWord("cca 5 kg", words), "cca");
  EXPECT_EQ(FindUnitWord("5 kg", words), "");
  EXPECT_TRUE(PrecededByNumber("5 tun", "tun"));
  EXPECT_TRUE(PrecededByNumber("5tun", "tun"));
  EXPECT_FALSE(PrecededByNumber("tun", "tun"));
  EXPECT_FALSE(PrecededByNumber("x-tun", "tun"));
  EXPECT_FALSE(PrecededByNumber("5 tun", ""));
  // "cca" is removed, then 2,5 is multiplied by 1000 and the unit word disappears from the result.
  EXPECT_EQ(ConvertQuantityUnit("cca 2,5 tun", words), "2500");
  EXPECT_EQ(ConvertQuantityUnit("approx. 12", words), "12");
  EXPECT_EQ(ConvertQuantityUnit("x tun", words), "x tun");  // not a number: left as it is
  EXPECT_EQ(ConvertQuantityUnit("", words), "");
  TUnitWords noRatio;
  noRatio.Transfer = {"tun"};
  // Without a matching ratio the word cannot be converted, so the text stays whole.
  EXPECT_EQ(ConvertQuantityUnit("3 tun", noRatio), "3 tun");
  EXPECT_EQ(ConvertQuantityUnit("  7 kg ", TUnitWords{}), "7 kg");
}

TEST(NumberUtils, QuantityWordsWithoutDataStore) {
  // With no store the word lists are empty, and the calls without a list then only trim.
  EXPECT_TRUE(LoadUnitWords(nullptr).Remove.empty());
  EXPECT_EQ(FindUnitWord("5 kg"), "");
  EXPECT_EQ(ConvertQuantityUnit(" 5 kg "), "5 kg");
}

}  // namespace
