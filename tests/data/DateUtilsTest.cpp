#include "data/DateUtils.h"

#include <gtest/gtest.h>

#include "data/State.h"
#include "data/TextUtils.h"

using namespace ulvek;

namespace {

// Restores the session's local format after a test that changes it.
class DateUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = LocalFormatSettings(); }
  void TearDown() override { SetLocalFormatSettings(saved_); }
  TFormatSettings saved_;
};

TEST_F(DateUtilsTest, FormatsSideBySide) {
  const TFormatSettings cz = CzechFormatSettings();
  const TFormatSettings en = EnglishFormatSettings();
  const QDate d(2024, 3, 5);
  EXPECT_EQ(FormatDate(d, cz), QString("05.03.2024"));
  EXPECT_EQ(FormatDate(d, en), QString("05/03/2024"));
  TFormatSettings custom = cz;
  custom.ShortDateFormat = "d/m/yy 'r.'";
  custom.DateSeparator = '-';
  EXPECT_EQ(FormatDate(d, custom), QString("5-3-24 r."));
  custom.ShortDateFormat = "yyyy-MM-dd ddd";
  EXPECT_EQ(FormatDate(d, custom), QString("2024-03-05 Tue"));
  EXPECT_EQ(FormatDate(QDate(), cz), QString());
  const QDateTime noon(d, QTime(14, 7, 9));
  EXPECT_EQ(FormatDateTime(noon, cz), QString("05.03.2024 14:07:09"));
  EXPECT_EQ(FormatDateTime(QDateTime(d, QTime(9, 5, 0)), cz), QString("05.03.2024 9:05:00"));
  EXPECT_EQ(FormatDateTime(QDateTime(d, QTime(9, 5, 0)), en), QString("05/03/2024 09:05:00"));
  EXPECT_EQ(FormatDateTime(QDateTime(d, QTime(0, 0)), en), QString("05/03/2024"));
}

TEST_F(DateUtilsTest, ParseDateText) {
  const TFormatSettings cz = CzechFormatSettings();
  TFormatSettings us = EnglishFormatSettings();
  us.ShortDateFormat = "M/d/yyyy";
  struct Case {
    const char* text;
    const TFormatSettings* settings;
    QDate expected;
  };
  const Case cases[] = {
      {"5.3.2024", &cz, QDate(2024, 3, 5)},
      {"05. 03. 2024", &cz, QDate(2024, 3, 5)},
      {"3/5/2024", &us, QDate(2024, 3, 5)},
      {"5.3.24", &cz, QDate(2024, 3, 5)},
      {"5.3.87", &cz, QDate(1987, 3, 5)},
      {"31.12.2024 10:00", &cz, QDate(2024, 12, 31)},
  };
  for (const auto& c : cases) {
    auto d = ParseDateText(c.text, *c.settings);
    ASSERT_TRUE(d.has_value()) << c.text;
    EXPECT_EQ(*d, c.expected) << c.text;
  }
  for (const char* bad : {"", "abc", "31.02.2024", "5.3", "99999.1.1", "0.0.0"})
    EXPECT_FALSE(ParseDateText(bad, cz).has_value()) << bad;
}

TEST_F(DateUtilsTest, ConvertDateText) {
  const TFormatSettings cz = CzechFormatSettings();
  const TFormatSettings en = EnglishFormatSettings();
  EXPECT_EQ(ConvertDateText("5.3.2024", cz, en), QString("05/03/2024"));
  EXPECT_EQ(ConvertDateText("05/03/2024", en, cz), QString("05.03.2024"));
  EXPECT_EQ(ConvertDateText("garbage", cz, en), QString("30/12/1899"));
  EXPECT_EQ(ConvertDateText("", en, cz), QString("30.12.1899"));
}

TEST_F(DateUtilsTest, LanguageChoosesTheFormat) {
  SetLocalFormatSettings(CzechFormatSettings());
  const QDate d(2024, 3, 5);
  EXPECT_TRUE(UsesEnglishFormat("EN"));
  EXPECT_TRUE(UsesEnglishFormat("IE"));
  EXPECT_TRUE(UsesEnglishFormat("mt"));
  EXPECT_FALSE(UsesEnglishFormat("CZ"));
  EXPECT_FALSE(UsesEnglishFormat("DE"));
  EXPECT_EQ(DateToLangText("IE", d), "05/03/2024");
  EXPECT_EQ(DateToLangText("CZ", d), "05.03.2024");
  EXPECT_EQ(DateTimeToLangText("EN", QDateTime(d, QTime(8, 0))), "05/03/2024 08:00:00");
}

TEST_F(DateUtilsTest, EmptyLanguageMeansTheSessionLanguage) {
  tState state;
  tState* previous = AppState();
  SetAppState(&state);
  state.SetLanguage("EN");
  EXPECT_TRUE(UsesEnglishFormat(""));
  state.SetLanguage("CZ");
  EXPECT_FALSE(UsesEnglishFormat(""));
  SetAppState(previous);
}

TEST_F(DateUtilsTest, AdjustDateFormatSettings) {
  TFormatSettings sk = CzechFormatSettings();
  sk.ShortDateFormat = "d. M. yyyy";
  sk.DateSeparator = '.';
  sk.ThousandSeparator = '\xA0';
  AdjustDateFormatSettings(sk, ". ");
  EXPECT_EQ(sk.ShortDateFormat, "d.M.yyyy");
  EXPECT_EQ(sk.DateSeparator, '.');
  EXPECT_EQ(sk.ThousandSeparator, ' ');
  EXPECT_EQ(FormatDate(QDate(2024, 3, 5), sk), QString("5.3.2024"));
  TFormatSettings en = EnglishFormatSettings();
  AdjustDateFormatSettings(en, "/");
  EXPECT_EQ(en.ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(en.ThousandSeparator, ' ');
}

TEST_F(DateUtilsTest, FormatsFromLocales) {
  const TFormatSettings cz = FormatSettingsFromLocale(QLocale(QLocale::Czech, QLocale::Czechia));
  EXPECT_EQ(cz.DecimalSeparator, ',');
  EXPECT_EQ(cz.DateSeparator, '.');
  const auto parsed = ParseDateText(StringToUTF8Text(FormatDate(QDate(2024, 3, 5), cz)), cz);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, QDate(2024, 3, 5));
  const TFormatSettings us = FormatSettingsFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(us.DecimalSeparator, '.');
  EXPECT_EQ(us.DateSeparator, '/');
  EXPECT_NE(us.ShortDateFormat.find("yyyy"), std::string::npos);
  AdjustDateFormatSettings();  // from the system locale: never throws, leaves a usable format
  EXPECT_FALSE(LocalFormatSettings().ShortDateFormat.empty());
  EXPECT_EQ(LocalFormatSettings().ThousandSeparator, ' ');
}

}  // namespace
