// Number texts and number readings of the template language: locale-free in
// both directions.

#include "reports/template/TemplateValue.h"

#include <gtest/gtest.h>

namespace ulvek::test {
namespace {

TEST(TemplateValueTest, NumbersAsText) {
  struct Case {
    double value;
    const char* text;
  };
  // Negative zero loses its sign. The digits are just enough to give the same double back: 17 for
  // 0.1 + 0.2, 16 for 1/3. The exponent form starts at 1e15 upwards and 1e-6 downwards, so the
  // neighbours 1e14 and 1e-5 pin both edges.
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {5, "5"},
      {-1.5, "-1.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-5, "0.00001"},
      {1e-6, "1e-06"},
      {1e14, "100000000000000"},
      {1e15, "1e+15"},
      {123456.789, "123456.789"},
      {1.0 / 3, "0.3333333333333333"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TemplateNumberText(c.value), QString::fromLatin1(c.text));
    EXPECT_EQ(TemplateValueText(TTemplateValue::FromNumber(c.value)), QString::fromLatin1(c.text));
  }
  EXPECT_EQ(TemplateValueText(TTemplateValue::FromBoolean(false)), QStringLiteral("FALSE"));
  EXPECT_EQ(TemplateValueText(TTemplateValue::FromError(QStringLiteral("#N/A"))), QStringLiteral("#N/A"));
  // A picture has no text form, so its bytes must not leak into the output.
  EXPECT_EQ(TemplateValueText(TTemplateValue::FromPicture("png")), QString());
}

TEST(TemplateValueTest, TextsAsNumbers) {
  struct Case {
    const char* text;
    bool number;
    double value;
  };
  // Blanks are accepted around a number but not inside it, one sign but not two, and a comma is
  // never a decimal point.
  const Case cases[] = {
      {"3", true, 3},      {" 3 ", true, 3},    {"-1", true, -1},   {"+2", true, 2},    {"0.5", true, 0.5},
      {".5", true, 0.5},   {"1e3", true, 1000}, {"1,5", false, 0},  {"", false, 0},     {" ", false, 0},
      {"inf", false, 0},   {"nan", false, 0},   {"0x10", false, 0}, {"3 kg", false, 0}, {"+-3", false, 0},
      {"1 000", false, 0}, {"1.2.3", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // -99 matches no expected value, so a reading that returns true without setting v fails.
    double v = -99;
    EXPECT_EQ(TemplateTextToNumber(QString::fromUtf8(c.text), v), c.number);
    if (c.number) {
      EXPECT_EQ(v, c.value);
    }
  }
}

}  // namespace
}  // namespace ulvek::test
