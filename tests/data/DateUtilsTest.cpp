/*
 * Tests how dates are written and read under a given TFormatSettings, and how a language or a
 * locale decides which settings apply. Most functions get their settings or text context as an
 * argument. The desktop context and the argument-free AdjustDateFormatSettings work on state
 * shared by the whole program: the session's local format and the current tState. The fixture puts
 * the first back after each test, and AppStateGuard the second.
 */
#include "data/numbers/DateUtils.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "data/numbers/SessionFormat.h"
#include "data/settings/State.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"

using namespace ulvek;

namespace {

// Restores the session's local format after a test that changes it.
class DateUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = LocalFormatSettings(); }
  void TearDown() override { SetLocalFormatSettings(saved_); }
  TFormatSettings saved_;
};

// The time part follows the settings too: at nine o'clock the Czech format writes 9:05:00 and the
// English one 09:05:00.
TEST_F(DateUtilsTest, FormatsSideBySide) {
  const TFormatSettings cz = CzechFormatSettings();
  const TFormatSettings en = EnglishFormatSettings();
  const QDate d(2024, 3, 5);
  EXPECT_EQ(FormatDate(d, cz), QString("05.03.2024"));
  EXPECT_EQ(FormatDate(d, en), QString("05/03/2024"));
  TFormatSettings custom = cz;
  // A slash in the pattern stands for the date separator, so with '-' it prints 5-3-24. Text in
  // single quotes is copied as it is, and the month may be written as m or M.
  custom.ShortDateFormat = "d/m/yy 'r.'";
  custom.DateSeparator = '-';
  EXPECT_EQ(FormatDate(d, custom), QString("5-3-24 r."));
  custom.ShortDateFormat = "yyyy-MM-dd ddd";
  EXPECT_EQ(FormatDate(d, custom), QString("2024-03-05 Tue"));
  // An invalid date gives an empty text.
  EXPECT_EQ(FormatDate(QDate(), cz), QString());
  const QDateTime noon(d, QTime(14, 7, 9));
  EXPECT_EQ(FormatDateTime(noon, cz), QString("05.03.2024 14:07:09"));
  EXPECT_EQ(FormatDateTime(QDateTime(d, QTime(9, 5, 0)), cz), QString("05.03.2024 9:05:00"));
  EXPECT_EQ(FormatDateTime(QDateTime(d, QTime(9, 5, 0)), en), QString("05/03/2024 09:05:00"));
  // At midnight the time is left out and the date stands alone.
  EXPECT_EQ(FormatDateTime(QDateTime(d, QTime(0, 0)), en), QString("05/03/2024"));
}

TEST_F(DateUtilsTest, ParseDateText) {
  const TFormatSettings cz = CzechFormatSettings();
  TFormatSettings us = EnglishFormatSettings();
  // Puts the month first, so that "3/5/2024" shows that the order of the parts is taken from the
  // pattern: it is read as 5 March, not 3 May.
  us.ShortDateFormat = "M/d/yyyy";
  struct Case {
    const char* text;
    const TFormatSettings* settings;
    QDate expected;
  };
  // Spaces after the separators and a time after the date are accepted. Two-digit years are placed
  // in a century: 24 becomes 2024 and 87 becomes 1987.
  const Case cases[] = {
      {"5.3.2024", &cz, QDate(2024, 3, 5)}, {"05. 03. 2024", &cz, QDate(2024, 3, 5)},
      {"3/5/2024", &us, QDate(2024, 3, 5)}, {"5.3.24", &cz, QDate(2024, 3, 5)},
      {"5.3.87", &cz, QDate(1987, 3, 5)},   {"31.12.2024 10:00", &cz, QDate(2024, 12, 31)},
  };
  for (const auto& c : cases) {
    auto d = ParseDateText(c.text, *c.settings);
    ASSERT_TRUE(d.has_value()) << c.text;
    EXPECT_EQ(*d, c.expected) << c.text;
  }
  // A day that does not exist is refused and not moved into the next month, and a date without a
  // year is refused as well.
  for (const char* bad : {"", "abc", "31.02.2024", "5.3", "99999.1.1", "0.0.0"})
    EXPECT_FALSE(ParseDateText(bad, cz).has_value()) << bad;
}

TEST_F(DateUtilsTest, ConvertDateText) {
  const TFormatSettings cz = CzechFormatSettings();
  const TFormatSettings en = EnglishFormatSettings();
  EXPECT_EQ(ConvertDateText("5.3.2024", cz, en), QString("05/03/2024"));
  EXPECT_EQ(ConvertDateText("05/03/2024", en, cz), QString("05.03.2024"));
  // Unreadable or empty text is no error here: it comes out as 30 December 1899 in the target
  // format, so a caller cannot tell it from that real date.
  EXPECT_EQ(ConvertDateText("garbage", cz, en), QString("30/12/1899"));
  EXPECT_EQ(ConvertDateText("", en, cz), QString("30.12.1899"));
}

TEST_F(DateUtilsTest, LanguageChoosesTheFormat) {
  const TTextContext czech{"CZ", CzechFormatSettings()};
  const QDate d(2024, 3, 5);
  EXPECT_TRUE(UsesEnglishFormat("EN"));
  EXPECT_TRUE(UsesEnglishFormat("IE"));
  // Case does not matter, but the whole code must match: "ENG" is not taken for "EN".
  EXPECT_TRUE(UsesEnglishFormat("mt"));
  EXPECT_FALSE(UsesEnglishFormat("CZ"));
  EXPECT_FALSE(UsesEnglishFormat("DE"));
  EXPECT_FALSE(UsesEnglishFormat(""));
  EXPECT_FALSE(UsesEnglishFormat("ENG"));
  // An English-format language overrides the context's formats, while any other language tested
  // here uses those of the context.
  EXPECT_EQ(DateToLangText("IE", d, czech), "05/03/2024");
  EXPECT_EQ(DateToLangText("CZ", d, czech), "05.03.2024");
  EXPECT_EQ(DateTimeToLangText("EN", QDateTime(d, QTime(8, 0)), czech), "05/03/2024 08:00:00");
}

TEST_F(DateUtilsTest, EmptyLanguageMeansTheContextLanguage) {
  TFormatSettings dashes = CzechFormatSettings();
  // This pattern differs from both the Czech and the English one, so the result shows which
  // settings were used.
  dashes.ShortDateFormat = "yyyy-MM-dd";
  const QDate d(2024, 3, 5);
  // The context's own language is English, so its formats are passed over. With "CZ", or with no
  // language at all, they are used.
  EXPECT_EQ(DateToLangText("", d, TTextContext{"EN", dashes}), "05/03/2024");
  EXPECT_EQ(DateToLangText("", d, TTextContext{"CZ", dashes}), "2024-03-05");
  EXPECT_EQ(DateToLangText("", d, TTextContext{"", dashes}), "2024-03-05");
  // a language given wins over the context's own
  EXPECT_EQ(DateToLangText("CZ", d, TTextContext{"EN", dashes}), "2024-03-05");
}

// Makes a state the program's for one test and puts the previous one back.
class AppStateGuard {
 public:
  // The previous state is saved in the initialiser, before the body replaces it.
  explicit AppStateGuard(tState* state) : previous_(AppState()) { SetAppState(state); }
  ~AppStateGuard() { SetAppState(previous_); }
  // A copy would put the previous state back a second time, so copying is ruled out.
  AppStateGuard(const AppStateGuard&) = delete;
  AppStateGuard& operator=(const AppStateGuard&) = delete;

 private:
  tState* previous_;
};

// The desktop's context is the program's current language with the
// session's local formats; a copy keeps them when the language changes.
TEST_F(DateUtilsTest, DesktopContextFollowsTheSession) {
  tState state;
  // Declared after the state so that it is destroyed first: the program's pointer is put back
  // before the local state is gone.
  AppStateGuard guard(&state);
  state.SetLanguage("EN");
  SetLocalFormatSettings(CzechFormatSettings());
  const TTextContext english = DesktopTextContext();
  EXPECT_EQ(english.Language, "EN");
  EXPECT_EQ(english.Formats.ShortDateFormat, "dd.MM.yyyy");
  // Formats still holds the Czech pattern set above. FormatsFor looks at the language first, and
  // an empty one means the context's own, here "EN".
  EXPECT_EQ(english.FormatsFor("").ShortDateFormat, "dd/MM/yyyy");
  state.SetLanguage("CZ");
  EXPECT_EQ(DesktopTextContext().FormatsFor("").ShortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(english.Language, "EN");
}

TEST_F(DateUtilsTest, AdjustDateFormatSettings) {
  TFormatSettings sk = CzechFormatSettings();
  sk.ShortDateFormat = "d. M. yyyy";
  sk.DateSeparator = '.';
  // This is the no-break space in Latin-1. The adjustment turns it into a plain space.
  sk.ThousandSeparator = '\xA0';
  AdjustDateFormatSettings(sk, ". ");
  // The separator is passed as ". " with its space, and the pattern loses the spaces after the
  // dots, so the date prints as 5.3.2024.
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
  // The pattern comes from Qt's locale data, so the date is checked by writing and reading it
  // back, not against a fixed text.
  const auto parsed = ParseDateText(StringToUTF8Text(FormatDate(QDate(2024, 3, 5), cz)), cz);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, QDate(2024, 3, 5));
  const TFormatSettings us = FormatSettingsFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(us.DecimalSeparator, '.');
  EXPECT_EQ(us.DateSeparator, '/');
  EXPECT_NE(us.ShortDateFormat.find("yyyy"), std::string::npos);
  // a locale whose short date names the month gets the all-digit form in
  // its own order
  struct TNamedMonthCase {
    QLocale Locale;
    // A null format or date means that the exact text is not checked for this locale. The
    // separator, the absence of letters and the way back are checked regardless.
    const char* Format;
    char Separator;
    const char* Date;
  };
  const TNamedMonthCase named[] = {
      {QLocale::c(), "dd/MM/yyyy", '/', "05/03/2024"},
      {QLocale(QLocale::English, QLocale::UnitedStates), nullptr, '/', nullptr},
  };
  for (const TNamedMonthCase& c : named) {
    SCOPED_TRACE(c.Locale.name().toStdString());
    const TFormatSettings s = FormatSettingsFromLocale(c.Locale);
    if (c.Format) EXPECT_EQ(s.ShortDateFormat, c.Format);
    EXPECT_EQ(s.DateSeparator, c.Separator);
    const QString text = FormatDate(QDate(2024, 3, 5), s);
    if (c.Date) EXPECT_EQ(text, QString::fromLatin1(c.Date));
    // A letter in the result would mean that the month is still written as a name.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << text.toStdString();
    const auto back = ParseDateText(StringToUTF8Text(text), s);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, QDate(2024, 3, 5));
  }
  // the session's format: a system without a language of its own (C, POSIX)
  // shows the date a Czech user types as he typed it
  struct TSessionCase {
    QLocale System;
    const char* Shown;
  };
  const TSessionCase sessions[] = {
      {QLocale::c(), "16.12.2026"},
      {QLocale(QLocale::Czech, QLocale::Czechia), "16.12.2026"},
      {QLocale(QLocale::English, QLocale::UnitedKingdom), "16/12/2026"},
  };
  for (const TSessionCase& c : sessions) {
    SCOPED_TRACE(c.System.name().toStdString());
    const TFormatSettings s = SessionFormatSettings(c.System);
    // The dotted text must be readable under each of these settings, even the British one, which
    // then shows it with slashes.
    const auto typed = ParseDateText("16.12.2026", s);
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(FormatDate(*typed, s), QString::fromLatin1(c.Shown));
    EXPECT_EQ(s.ThousandSeparator, ' ');
  }
  AdjustDateFormatSettings();  // from the system locale: never throws, leaves a usable format
  // The outcome depends on the machine that runs the test, so the exact text is checked just where
  // the system locale is C. The two checks that follow hold for other locales too.
  if (QLocale::system().language() == QLocale::C) {
    EXPECT_EQ(FormatDate(QDate(2026, 12, 16), LocalFormatSettings()), QStringLiteral("16.12.2026"));
  }
  EXPECT_FALSE(LocalFormatSettings().ShortDateFormat.empty());
  EXPECT_EQ(LocalFormatSettings().ThousandSeparator, ' ');
}

}  // namespace
