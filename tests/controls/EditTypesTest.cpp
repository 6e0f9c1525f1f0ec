/*
 * Checks the rules behind the typed edits without creating a widget: what a key, a paste or
 * leaving the field does to a text, and how numbers, dates and ranges are read and written. A
 * setup built from a type's table row goes with a text into the function under test, and the
 * result is compared with a table of cases. Many tables run under both a Czech and an English
 * format, because the same input is understood in both but may be written back differently.
 * TypeAll chains single keys by feeding each result into the next state, and CheckRanges runs
 * range cases against one set of limits.
 */
#include <gtest/gtest.h>

#include <set>

#include "controls/EditTypes.h"

namespace ulvek {
namespace {

using T = TEditControlType;
using E = TEditError;

// The cases show kCz writing 1,5 and 12.05.2024 where kEn writes 1.5 and 12/05/2024. The tests
// share both constants, so one that needs another format changes a copy, as the month-first date
// case does.
const TFormatSettings kCz = CzechFormatSettings();
const TFormatSettings kEn = EnglishFormatSettings();

// --- the type table ---

TEST(EditTypesTest, TableRowsMatchTheirTypesAndNames) {
  // The set drops duplicates, so its final size equals the type count only if no two types share a
  // name.
  std::set<std::string> names;
  for (int i = 0; i < kEditControlTypeCount; ++i) {
    const auto t = static_cast<T>(i);
    // The row at index i must describe the type with value i. A new type therefore needs its row
    // at the same position in the table as in the enum.
    EXPECT_EQ(EditTypeInfo(t).Type, t) << i;
    names.insert(EditTypeName(t));
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kEditControlTypeCount));
  // A value outside the enum gets the plain text row instead of a read beyond the table.
  EXPECT_EQ(EditTypeInfo(static_cast<T>(99)).Type, T::AEText);
  EXPECT_STREQ(EditErrorName(E::ErrLimitrange), "ErrLimitrange");
}

TEST(EditTypesTest, TypeRows) {
  // An empty Chars puts no character filter on the type; types such as AEButton refuse letters
  // because they are read-only. Glyph 0 goes with an empty resource name here, meaning nothing is
  // expected on the right side.
  const struct {
    T Type;
    const char* Chars;
    bool Right, ReadOnly, Shortcut, Negative;
    TEditValidator Validator;
    const char* Resource;
    char32_t Glyph;
  } cases[] = {
      {T::AEText, "", false, false, false, false, TEditValidator::None, "", 0},
      {T::AEButton, "", false, true, true, false, TEditValidator::None, "SELECTBTN", 0xE700},
      {T::AEInteger, "0123456789-", true, false, false, false, TEditValidator::Number, "", 0},
      {T::AEExtendedFloat, "0123456789.,-", true, false, false, false, TEditValidator::Range, "RANGE", 0xE900},
      {T::AEFloat, "0123456789.,-", true, false, false, false, TEditValidator::Number, "", 0},
      {T::AEReadOnly, "", false, true, false, false, TEditValidator::None, "", 0},
      {T::AEPassword, "", false, false, false, false, TEditValidator::None, "PASSWORD", 0xE910},
      {T::AEExtendedFloatNegative, "0123456789.,-()", true, false, false, true, TEditValidator::Range, "RANGE", 0xE900},
      {T::AEPath, "", false, true, true, false, TEditValidator::None, "FILEPATH", 0xE907},
      {T::AEDate, "0123456789.,", false, false, false, false, TEditValidator::Date, "CALENDAR", 0xE903},
      {T::AESpin, "0123456789", false, false, false, false, TEditValidator::Spin, "", 0},
      {T::AeComboList, "", false, true, true, false, TEditValidator::None, "EXPAND", 0xE936},
      {T::AeComboWritable, "", false, false, false, false, TEditValidator::None, "EXPAND", 0xE936},
      {T::AeUnlock, "", false, true, false, false, TEditValidator::None, "WEB", 0xE785},
      {T::AEExtendedFloatButton, "0123456789.,-", true, false, false, false, TEditValidator::Range, "SELECTBTN",
       0xE700},
  };
  for (const auto& c : cases) {
    const TEditTypeInfo& info = EditTypeInfo(c.Type);
    SCOPED_TRACE(EditTypeName(c.Type));
    EXPECT_STREQ(info.ValidChars, c.Chars);
    EXPECT_EQ(info.RightAligned, c.Right);
    EXPECT_EQ(info.ReadOnly, c.ReadOnly);
    EXPECT_EQ(info.ButtonShortcut, c.Shortcut);
    EXPECT_EQ(info.NegativeRange, c.Negative);
    EXPECT_EQ(info.Validator, c.Validator);
    EXPECT_STREQ(info.RightResource, c.Resource);
    EXPECT_EQ(info.RightGlyph.Char, c.Glyph);
  }
  // only the typed range types filter keys; the buttoned range does not
  EXPECT_TRUE(EditTypeInfo(T::AEExtendedFloat).RangeKeyFilter);
  EXPECT_FALSE(EditTypeInfo(T::AEExtendedFloatButton).RangeKeyFilter);
  EXPECT_EQ(EditTypeInfo(T::AETranslator).RightDefaultWidth, 20);
  EXPECT_EQ(EditTypeInfo(T::AEMSDSTemplate).LeftDefaultWidth, 20);
  EXPECT_STREQ(EditTypeInfo(T::AESearch).LeftResource, "SEARCH");
  EXPECT_EQ(EditTypeInfo(T::AECalculator).RightGlyphRounded.Size, 10);
  EXPECT_EQ(EditTypeInfo(T::AECalculator).RightGlyph.Size, 11);
  // The precision shows up on leaving the field: with 3 decimals a float edit turns 1,23456 into
  // 1,235 in ExitByType.
  EXPECT_EQ(TEditSetup::ForType(T::AEFloat).Precision, 3);
  EXPECT_EQ(TEditSetup::ForType(T::AEInteger).Precision, 2);
}

// --- numbers ---

TEST(EditTypesTest, ParseNumberBothFormats) {
  // Comma and point are both read as the decimal mark under either format, so two marks make the
  // text unreadable rather than one of them grouping thousands. Blanks are dropped at the ends but
  // not inside. Since -1 is also the fallback passed in, a case whose real value is -1 would prove
  // nothing.
  const struct {
    const char* Text;
    double Cz, En;  // -1 = no number
  } cases[] = {
      {"1,5", 1.5, 1.5}, {"1.5", 1.5, 1.5},   {" 12 ", 12, 12},     {"-3", -3, -3},
      {"+4", 4, 4},      {"1e3", 1000, 1000}, {"-", -1, -1},        {"", -1, -1},
      {"1,5,3", -1, -1}, {"1.5,3", -1, -1},   {"1 000", -1, -1},    {"12kg", -1, -1},
      {"inf", -1, -1},   {"nan", -1, -1},     {"\xd9\xa3", -1, -1},  // Arabic-Indic three
      {"0x10", -1, -1},  {"1e", -1, -1},      {",5", 0.5, 0.5},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.Text);
    EXPECT_DOUBLE_EQ(ParseEditNumber(text, -1, kCz), c.Cz) << c.Text;
    EXPECT_DOUBLE_EQ(ParseEditNumber(text, -1, kEn), c.En) << c.Text;
  }
  // A million digits exceed the range of a double (about 1.8e308). The caller must get its
  // fallback, not infinity; -7 differs from the fallback used above.
  EXPECT_DOUBLE_EQ(ParseEditNumber(QString(1000000, QLatin1Char('1')), -7, kCz), -7);
}

TEST(EditTypesTest, NumberText) {
  // The sum 0.1 + 0.2 is stored as slightly more than 0.3, and the limit on digits hides that.
  // Negative zero must lose its sign, or an edit would show -0. The fraction of 123456789.75 is
  // cut, not rounded, otherwise the text would end in 90.
  const struct {
    double Value;
    const char* Cz;
    const char* En;
  } cases[] = {
      {1.5, "1,5", "1.5"},
      {2, "2", "2"},
      {-0.0, "0", "0"},
      {-2.25, "-2,25", "-2.25"},
      {0.1 + 0.2, "0,3", "0.3"},
      {9.9999999999, "10", "10"},                          // 10 significant digits, the 11th rounds up
      {1.2345678905, "1,23456789", "1.23456789"},          // the 11th digit 5 does not round up
      {123456789.75, "123456789", "123456789"},            // nine integer places: decimals dropped
      {0.00012345678912, "0,0001234568", "0.0001234568"},  // ten decimals first
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EditNumberText(c.Value, kCz), QString::fromUtf8(c.Cz)) << c.Value;
    EXPECT_EQ(EditNumberText(c.Value, kEn), QString::fromUtf8(c.En)) << c.Value;
  }
}

TEST(EditTypesTest, RoundToDecimalsHalvesToEven) {
  // Both values are exact ties, and each goes to its even neighbour: 2.5 down to 2, 3.5 up to 4.
  EXPECT_DOUBLE_EQ(RoundToDecimals(2.5, 0), 2);
  EXPECT_DOUBLE_EQ(RoundToDecimals(3.5, 0), 4);
  EXPECT_DOUBLE_EQ(RoundToDecimals(1.234, 2), 1.23);
  // A double this large has no fraction, so it must come back unchanged; a detour through a 64-bit
  // integer would overflow.
  EXPECT_DOUBLE_EQ(RoundToDecimals(1e300, 2), 1e300);
}

// --- dates ---

TEST(EditTypesTest, ParseDateBothFormats) {
  // An invalid QDate stands for a refused text. The kind of separator does not matter, blanks
  // around it are ignored and a two-digit year 24 is read as 2024. A day that does not exist, such
  // as 31 February, is refused and not moved into March.
  const struct {
    const char* Text;
    QDate Cz, En;
  } cases[] = {
      {"12.05.2024", QDate(2024, 5, 12), QDate(2024, 5, 12)},
      {"12/05/2024", QDate(2024, 5, 12), QDate(2024, 5, 12)},
      {"1.2.24", QDate(2024, 2, 1), QDate(2024, 2, 1)},
      {"12 . 05 . 2024", QDate(2024, 5, 12), QDate(2024, 5, 12)},
      {"31.02.2024", QDate(), QDate()},
      {"12.05", QDate(), QDate()},
      {"aa.bb.cccc", QDate(), QDate()},
      {"32.01.2024", QDate(), QDate()},
      {"", QDate(), QDate()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseEditDate(QString::fromUtf8(c.Text), kCz), c.Cz) << c.Text;
    EXPECT_EQ(ParseEditDate(QString::fromUtf8(c.Text), kEn), c.En) << c.Text;
  }
  // a month-first format reads the parts in its order
  TFormatSettings us = kEn;
  // Only the order of the parts changes here: day first, 05/12/2024 would be 5 December, month
  // first it is 12 May.
  us.ShortDateFormat = "MM/dd/yyyy";
  EXPECT_EQ(ParseEditDate(QStringLiteral("05/12/2024"), us), QDate(2024, 5, 12));
}

TEST(EditTypesTest, DateFinalValidation) {
  // The final check rewrites an accepted date in the format's own style, so 12,5,2024 gains its
  // leading zero and separators. It is stricter than parsing: 01.01.1900 is a real date and still
  // refused. An empty text passes only where null is allowed. On failure the corrected text is
  // empty and the error message carries what was typed.
  const struct {
    const char* Text;
    bool AllowNull;
    bool Valid;
    const char* Cz;
    const char* En;
  } cases[] = {
      {"12,5,2024", false, true, "12.05.2024", "12/05/2024"},
      {"12.05.2024.", false, true, "12.05.2024", "12/05/2024"},
      {"31.02.2024", false, false, "", ""},
      {"01.01.1900", false, false, "", ""},
      {"", true, true, "", ""},
      {"", false, false, "", ""},
  };
  for (const auto& c : cases) {
    for (const auto* fs : {&kCz, &kEn}) {
      const TValidation v = ValidateDateFinal(QString::fromUtf8(c.Text), c.AllowNull, *fs);
      EXPECT_EQ(v.Valid, c.Valid) << c.Text;
      EXPECT_EQ(v.Corrected, QString::fromUtf8(fs == &kCz ? c.Cz : c.En)) << c.Text;
      if (!c.Valid) {
        // The fatal form stops the test here, because the next lines dereference the optional.
        ASSERT_TRUE(v.Error.has_value()) << c.Text;
        EXPECT_EQ(v.Error->Code, E::ErrEditDate);
        EXPECT_EQ(v.Error->Message, QString::fromUtf8(c.Text));
      }
    }
  }
}

// Types a whole text key by key into an empty edit, as the user would.
QString TypeAll(const TEditSetup& setup, const QString& keys, const TFormatSettings& fs, bool* next = nullptr) {
  TEditState s;
  for (QChar k : keys) {
    const TCharResult r = TypeChar(setup, s, k, fs);
    // Any other action leaves text and caret as they were, so the next key lands in the same
    // place. That is how 12x05 ends up the same as 1205.
    if (r.Action == TCharAction::SetText) {
      s.Text = r.Text;
      s.SelStart = r.Caret;
      s.SelLength = 0;
    }
    // Overwritten for each key, so the caller learns what the last key asked for: in 12052024 it
    // is the final digit, which completes the year.
    if (next) *next = r.NextControl;
  }
  return s.Text;
}

TEST(EditTypesTest, TypingDates) {
  const TEditSetup date = TEditSetup::ForType(T::AEDate);
  // Two digits that complete a day or month get their dot at once, so 1205 becomes 12.05. with a
  // trailing dot. A mark typed straight after that dot adds nothing, which lets 12,05 give the
  // same text. A digit that would make an impossible part is refused: 32 stops at 3, and 12.13
  // stops at 12.1. Typing uses dots under the English format too; the slashes come with the final
  // check.
  const struct {
    const char* Keys;
    const char* Text;
    bool Next;
  } cases[] = {
      {"12", "12.", false},       {"1205", "12.05.", false},        {"32", "3", false},    {"12.13", "12.1", false},
      {"12,05", "12.05.", false}, {"12052024", "12.05.2024", true}, {"1.5", "1.5", false}, {"1.05", "1.05.", false},
      {"12..", "12.", false},     {"12x05", "12.05.", false},
  };
  for (const auto& c : cases) {
    for (const auto* fs : {&kCz, &kEn}) {
      bool next = false;
      EXPECT_EQ(TypeAll(date, QString::fromUtf8(c.Keys), *fs, &next), QString::fromUtf8(c.Text)) << c.Keys;
      EXPECT_EQ(next, c.Next) << c.Keys;
    }
  }
}

// --- the input pipeline ---

TEST(EditTypesTest, TypingIntegersAndMinus) {
  const TEditSetup integer = TEditSetup::ForType(T::AEInteger);
  // The minus is among the type's valid characters but is refused in an empty edit. It is accepted
  // in front of an existing number, as the next case shows.
  EXPECT_EQ(TypeAll(integer, QStringLiteral("-"), kCz), QString());
  EXPECT_EQ(TypeAll(integer, QStringLiteral("5a,"), kCz), QStringLiteral("5"));
  // 5, caret home, minus gives -5
  const TCharResult r = TypeChar(integer, TEditState{QStringLiteral("5"), 0, 0}, QLatin1Char('-'), kCz);
  EXPECT_EQ(r.Text, QStringLiteral("-5"));
  // The caret moves behind the inserted minus, in front of the 5.
  EXPECT_EQ(r.Caret, 1);
  // a second decimal mark is refused while typing in a float edit
  const TEditSetup fl = TEditSetup::ForType(T::AEFloat);
  // Only the second mark is dropped. The digit after it is still taken, so the text runs on as
  // 1,53.
  EXPECT_EQ(TypeAll(fl, QStringLiteral("1,5,3"), kCz), QStringLiteral("1,53"));
  EXPECT_EQ(TypeAll(fl, QStringLiteral("1.5.3"), kEn), QStringLiteral("1.53"));
}

TEST(EditTypesTest, TypingSpinClampsToLimits) {
  TEditSetup spin = TEditSetup::ForType(T::AESpin);
  spin.MaxValue = 100;
  // The key would make 1000, which is above the maximum, so the text is set back to 100.
  const TCharResult r = TypeChar(spin, TEditState{QStringLiteral("100"), 3, 0}, QLatin1Char('0'), kCz);
  EXPECT_EQ(r.Text, QStringLiteral("100"));
  EXPECT_EQ(TypeAll(spin, QStringLiteral("99"), kCz), QStringLiteral("99"));
  EXPECT_EQ(*SpinStep(QStringLiteral("99"), 1, 0, 100), QStringLiteral("100"));
  // No value means the step would leave the limits and nothing changes. The unreadable x below
  // counts as 0, which is also the lower limit here, so one step up gives 1.
  EXPECT_FALSE(SpinStep(QStringLiteral("100"), 1, 0, 100).has_value());
  EXPECT_FALSE(SpinStep(QStringLiteral("0"), -1, 0, 100).has_value());
  EXPECT_EQ(*SpinStep(QStringLiteral("x"), 1, 0, 100), QStringLiteral("1"));
  // digits beyond 32 bits are the upper limit
  EXPECT_EQ(ValidateSpin(QStringLiteral("99999999999"), 0, 100).Corrected, QStringLiteral("100"));
  // An empty spin text is corrected to 0 and does not stay empty.
  EXPECT_EQ(ValidateSpin(QString(), 0, 100).Corrected, QStringLiteral("0"));
}

TEST(EditTypesTest, CharPipelineRules) {
  TEditSetup button = TEditSetup::ForType(T::AEButton);
  // On a type with the button shortcut, a space asks for the right button instead of being
  // inserted.
  EXPECT_EQ(TypeChar(button, {}, QLatin1Char(' '), kCz).Action, TCharAction::RightButton);
  EXPECT_EQ(TypeChar(button, {}, QLatin1Char('a'), kCz).Action, TCharAction::Ignore);  // read-only
  const TEditSetup text = TEditSetup::ForType(T::AEText);
  for (char16_t c : {u'\r', u'\x01', u'\x1b', u'\x7f'})
    EXPECT_EQ(TypeChar(text, {}, QChar(c), kCz).Action, TCharAction::Ignore) << int(c);
  // The selection covers the b, so the typed letter replaces it and does not push it to the right.
  const TCharResult r = TypeChar(text, TEditState{QStringLiteral("abc"), 1, 1}, QChar(0x0416), kCz);
  // The literal is split because c is a hex digit: written together, the escape would swallow it.
  EXPECT_EQ(r.Text, QString::fromUtf8("a\xd0\x96"
                                      "c"));
  EXPECT_TRUE(r.Modified);
  TEditSetup limited = text;
  limited.MaxLength = 3;
  // The text is already at its limit of 3 and nothing is selected, so a further character has no
  // room.
  EXPECT_EQ(TypeChar(limited, TEditState{QStringLiteral("abc"), 3, 0}, QLatin1Char('d'), kCz).Action,
            TCharAction::Ignore);
  // With no selection, backspace removes the character before the caret: the b at index 1, leaving
  // the caret at 1.
  const TCharResult bs = TypeChar(text, TEditState{QStringLiteral("abc"), 2, 0}, QLatin1Char('\b'), kCz);
  EXPECT_EQ(bs.Text, QStringLiteral("ac"));
  EXPECT_EQ(bs.Caret, 1);
}

TEST(EditTypesTest, RangeKeyFilter) {
  // Each case asks whether one key may be inserted at the caret with nothing selected. A plain
  // range allows one separator and one decimal mark per bound, so 1,5-2,5 is full with three
  // marks. A leading comma is refused here although the number parser reads ,5 as 0.5. In the
  // negative type a minus may be a sign or the separator: -2 takes another minus as separator,
  // while 2-3 takes none. A closing bracket needs an opening one, and backspace passes the filter.
  const struct {
    T Type;
    bool Negative;
    const char* Text;
    int Caret;
    char Key;
    bool Accepted;
  } cases[] = {
      {T::AEExtendedFloat, false, "", 0, '-', false},  // no leading minus
      {T::AEExtendedFloat, false, "", 0, ',', false},  // no leading mark
      {T::AEExtendedFloat, false, "1", 1, '-', true},
      {T::AEExtendedFloat, false, "1-", 2, '-', false},   // after a mark
      {T::AEExtendedFloat, false, "1-2", 3, '-', false},  // a second range mark
      {T::AEExtendedFloat, false, "1", 1, ',', true},
      {T::AEExtendedFloat, false, "1,5-2", 5, '.', true},
      {T::AEExtendedFloat, false, "1,5-2,5", 7, '.', false},  // three marks
      {T::AEExtendedFloat, false, "12", 1, '5', true},
      {T::AEExtendedFloatNegative, true, "", 0, '-', true},
      {T::AEExtendedFloatNegative, true, "-2", 2, '-', true},
      {T::AEExtendedFloatNegative, true, "-2-", 3, '(', true},
      {T::AEExtendedFloatNegative, true, "-2-(", 4, '(', false},
      {T::AEExtendedFloatNegative, true, "-2 - ", 5, '(', true},
      {T::AEExtendedFloatNegative, true, "-2 - (", 6, '-', true},
      {T::AEExtendedFloatNegative, true, "-2 - (-5", 8, ')', true},
      {T::AEExtendedFloatNegative, true, "2", 1, ')', false},
      {T::AEExtendedFloatNegative, true, "2-3", 3, '-', false},
      {T::AEExtendedFloatNegative, true, "2", 1, '\b', true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RangeKeyAccepted(c.Type, c.Negative, QString::fromUtf8(c.Text), c.Caret, 0, QLatin1Char(c.Key)),
              c.Accepted)
        << EditTypeName(c.Type) << " '" << c.Text << "' + " << c.Key;
}

// --- range validation ---

struct RangeCase {
  T Type;
  const char* Text;
  bool Valid;
  const char* Display;  // corrected text when valid
  // Holds the numeric value of TEditError, so reordering that enum breaks the tables that use it.
  int Error;            // -1 none
  // Only the end is compared, because the message starts with the label and the typed text. An
  // empty string here demands an empty message; it does not skip the check.
  const char* MessageEnd;
};

// Only the limits in EFI are taken from base. The rest of the setup is rebuilt from each case's
// type, so any other field set on base has no effect.
void CheckRanges(const TEditSetup& base, const TFormatSettings& fs, std::initializer_list<RangeCase> cases) {
  for (const auto& c : cases) {
    TEditSetup s = TEditSetup::ForType(c.Type);
    s.EFI = base.EFI;
    s.LabelCaption = QStringLiteral("pH");
    const TValidation v = ValidateRange(s, QString::fromUtf8(c.Text), fs);
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(v.Valid, c.Valid);
    if (c.Valid) {
      EXPECT_EQ(v.Corrected, QString::fromUtf8(c.Display));
    }
    if (c.Error < 0) {
      EXPECT_FALSE(v.Error.has_value());
    } else {
      // A fatal failure returns from this helper and skips its remaining cases, though the calling
      // test goes on.
      ASSERT_TRUE(v.Error.has_value());
      EXPECT_EQ(static_cast<int>(v.Error->Code), c.Error);
      if (*c.MessageEnd == 0) {
        EXPECT_TRUE(v.Error->Message.isEmpty());
      } else {
        EXPECT_TRUE(v.Error->Message.endsWith(QString::fromUtf8(c.MessageEnd))) << v.Error->Message.toStdString();
      }
    }
  }
}

TEST(EditTypesTest, RangesCzech) {
  // Two equal bounds collapse into one number, and a missing second bound leaves the first alone.
  // When both bounds are negative the order is reversed: -2 - (-5) is valid, and -5 - (-2) fails
  // with the expected relation in the message. With only the first bound negative, as in -5 - 3,
  // the usual rising order holds.
  CheckRanges({}, kCz,
              {
                  {T::AEExtendedFloat, "1.5-3", true, "1,5 - 3", -1, ""},
                  {T::AEExtendedFloat, "3-1", false, "", 2, "1 < 3"},
                  {T::AEExtendedFloat, "2-2", true, "2", -1, ""},
                  {T::AEExtendedFloat, "1-2-3", false, "", 1, ""},
                  {T::AEExtendedFloat, "1,234", true, "1,23", -1, ""},
                  {T::AEExtendedFloat, "5-", true, "5", -1, ""},
                  {T::AEExtendedFloat, "-6", false, "", 2, "-6"},  // no silent "0 - 6"
                  {T::AEExtendedFloat, "1,5,3", false, "", 0, "1,5,3"},
                  {T::AEExtendedFloat, "", true, "", -1, ""},
                  {T::AEExtendedFloatNegative, "-2 - (-5)", true, "-2 - (-5)", -1, ""},
                  {T::AEExtendedFloatNegative, "-5 - (-2)", false, "", 2, "(-2) > (-5)"},
                  {T::AEExtendedFloatNegative, "-5 - 3", true, "-5 - 3", -1, ""},
              });
}

TEST(EditTypesTest, RangesEnglish) {
  // The comma typed in 1,5-3 is understood and written back as a point, and a negative second
  // bound keeps its brackets.
  CheckRanges({}, kEn,
              {
                  {T::AEExtendedFloat, "1,5-3", true, "1.5 - 3", -1, ""},
                  {T::AEExtendedFloat, "3-1", false, "", 2, "1 < 3"},
                  {T::AEExtendedFloat, "1.5.3", false, "", 0, "1.5.3"},
                  {T::AEExtendedFloatNegative, "-2.5 - (-5)", true, "-2.5 - (-5)", -1, ""},
              });
}

TEST(EditTypesTest, RangeLimits) {
  TEditSetup ph;
  // The upper limit is passed before the lower one: 15 and -5 appear in the message as (-5 - 15).
  // The two sides fail differently, 16 with error 3 and -6 with error 2. In 2 - 16 the message
  // ends with the bound that is out of range.
  ph.EFI.SetFloatRange(2, 2, false, 15, -5);
  CheckRanges(ph, kCz,
              {
                  {T::AEExtendedFloatNegative, "16", false, "", 3, "(-5 - 15)\r\n16"},
                  {T::AEExtendedFloatNegative, "-6", false, "", 2, "\r\n-6"},
                  {T::AEExtendedFloatNegative, "7", true, "7", -1, ""},
                  {T::AEExtendedFloatNegative, "2 - 16", false, "", 3, "16"},
              });
  TEditSetup conc;
  conc.EFI.SetFloatRange(2, 2, true, 100, 0);
  CheckRanges(conc, kEn,
              {
                  {T::AEExtendedFloat, "10-20", true, "10 - 20", -1, ""},
                  {T::AEExtendedFloat, "10-120", false, "", 3, "120"},
              });
  // the message frame: label, the text, the limits
  TEditSetup s = TEditSetup::ForType(T::AEExtendedFloatNegative);
  s.EFI = ph.EFI;
  s.LabelCaption = QStringLiteral("pH");
  // These two compare the whole message: label, typed text, limits and offending number, each on
  // its own line. The limits are written with two decimals only in the case below the lower limit.
  EXPECT_EQ(ValidateRange(s, QStringLiteral("16"), kCz).Error->Message, QStringLiteral("pH\r\n16\r\n(-5 - 15)\r\n16"));
  EXPECT_EQ(ValidateRange(s, QStringLiteral("-6"), kCz).Error->Message,
            QStringLiteral("pH\r\n-6\r\n(-5,00 - 15,00)\r\n-6"));
}

TEST(EditTypesTest, RangeMaxLengthDropsBlanks) {
  TEditSetup s = TEditSetup::ForType(T::AEExtendedFloat);
  // The usual form 1 - 20 has six characters, one more than the limit, so the blanks around the
  // separator are left out and four remain.
  s.MaxLength = 5;
  EXPECT_EQ(ValidateRange(s, QStringLiteral("1-20"), kCz).Corrected, QStringLiteral("1-20"));
}

// --- paste ---

TEST(EditTypesTest, CleanPaste) {
  // Just the first line of the clipboard is kept, whichever line ending follows it.
  EXPECT_EQ(CleanPasteText(QStringLiteral("ab\r\ncd")), QStringLiteral("ab"));
  EXPECT_EQ(CleanPasteText(QStringLiteral("ab\ncd")), QStringLiteral("ab"));
  // The no-break space becomes a plain space, while the tab and the control character vanish
  // without leaving a gap.
  EXPECT_EQ(CleanPasteText(QString::fromUtf8("a\xc2\xa0"
                                             "b\tc\x01")),
            QStringLiteral("a bc"));
}

TEST(EditTypesTest, PasteByType) {
  // Accepted and Error are not opposites: the 30 digits pasted into a limit of 20 are cut,
  // accepted and still reported with error 4. An accepted float keeps its mark as pasted, so 2.5
  // stays 2.5 under the Czech format, whereas a date is rewritten at once. The last row replaces
  // the selected bc, giving aXYd.
  const struct {
    T Type;
    int MaxLength;
    const char* Before;
    int SelStart, SelLength;
    const char* Clip;
    bool Accepted;
    const char* Cz;  // text after, Czech formats
    const char* En;
    int Error;  // -1 none
  } cases[] = {
      {T::AEText, 0, "", 0, 0, "first\r\nsecond", true, "first", "first", -1},
      {T::AEText, 20, "", 0, 0, "123456789012345678901234567890", true, "12345678901234567890", "12345678901234567890",
       4},
      {T::AEInteger, 0, "1", 1, 0, "23", true, "123", "123", -1},
      {T::AEInteger, 0, "", 0, 0, "12a", false, "", "", 0},
      {T::AEFloat, 0, "", 0, 0, "1,5,3", false, "", "", 0},
      {T::AEFloat, 0, "", 0, 0, "2.5", true, "2.5", "2.5", -1},
      {T::AEExtendedFloat, 0, "", 0, 0, "1-2", false, "", "", 0},  // ranges are typed, not pasted
      {T::AEExtendedFloat, 0, "", 0, 0, "-6", false, "", "", 2},   // would read as "0 - 6"
      {T::AEDate, 0, "", 0, 0, "12,5,2024", true, "12.05.2024", "12/05/2024", -1},
      {T::AEDate, 0, "", 0, 0, "31.02.2024", false, "", "", 6},
      {T::AESpin, 0, "", 0, 0, " 42 ", true, "42", "42", -1},
      {T::AESpin, 0, "", 0, 0, "4x", false, "", "", 5},
      {T::AEText, 0, "abcd", 1, 2, "XY", true, "aXYd", "aXYd", -1},
  };
  for (const auto& c : cases) {
    for (const auto* fs : {&kCz, &kEn}) {
      TEditSetup s = TEditSetup::ForType(c.Type);
      s.MaxLength = c.MaxLength;
      const TPasteResult r = PasteText(s, TEditState{QString::fromUtf8(c.Before), c.SelStart, c.SelLength},
                                       QString::fromUtf8(c.Clip), *fs);
      SCOPED_TRACE(std::string(EditTypeName(c.Type)) + " " + c.Clip);
      EXPECT_EQ(r.Accepted, c.Accepted);
      if (c.Accepted) {
        EXPECT_EQ(r.Text, QString::fromUtf8(fs == &kCz ? c.Cz : c.En));
      }
      EXPECT_EQ(r.Error ? static_cast<int>(r.Error->Code) : -1, c.Error);
    }
  }
  TEditSetup limited = TEditSetup::ForType(T::AEText);
  limited.MaxLength = 20;
  const QString clip(30, QLatin1Char('x'));
  // The message ends with the length of the pasted text and the limit.
  EXPECT_TRUE(PasteText(limited, {}, clip, kCz).Error->Message.endsWith(QStringLiteral("\r\n(30/20)")));
  EXPECT_FALSE(PasteText(TEditSetup::ForType(T::AEButton), {}, clip, kCz).Accepted);  // read-only
}

TEST(EditTypesTest, HugeAndMixedPastesKeepTheText) {
  const QString million(1000000, QLatin1Char('7'));
  const QString mixed = QString::fromUtf8("Ž\xe6\xbc\xa2\xd8\xb9 1,5 \xf0\x9f\x98\x80");
  for (int i = 0; i < kEditControlTypeCount; ++i) {
    TEditSetup s = TEditSetup::ForType(static_cast<T>(i));
    // Clearing the flag sends the read-only types through the paste rules too, instead of having
    // them refuse at the start.
    s.ReadOnly = false;
    for (const QString& clip : {million, mixed, QString::fromUtf8("\x01\x02\x03")}) {
      const TEditState before{QStringLiteral("1"), 1, 0};
      const TPasteResult r = PasteText(s, before, clip, kCz);
      if (!r.Accepted) {
        // A refusal must have a reason: either an error, or nothing left after cleaning, as with
        // the clip made of control characters.
        EXPECT_TRUE(r.Error.has_value() || CleanPasteText(clip).isEmpty() || clip.isEmpty());
      }
      // The field is then left with whatever text the user would see: the pasted one, or the old
      // one after a refusal.
      const TExitResult e = ExitText(s, r.Accepted ? r.Text : before.Text, kCz, QDate(2024, 1, 1));
      if (!e.Valid && s.Type != T::AESpin) {  // the spin corrects instead
        EXPECT_TRUE(e.Error.has_value()) << EditTypeName(s.Type);
      }
    }
  }
}

TEST(EditTypesTest, RandomTypingNeverLeavesTheRules) {
  // every type, both formats: random keys (control characters, marks,
  // digits, letters, other scripts) keep numeric texts within their characters
  const QString keys = QString::fromUtf8("0123456789.,-() \b\x01\x1b\raZ\xc5\xbe\xe6\xbc\xa2");
  // The fixed start value makes each run type the same keys, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int i = 0; i < kEditControlTypeCount; ++i) {
    for (const auto* fs : {&kCz, &kEn}) {
      TEditSetup s = TEditSetup::ForType(static_cast<T>(i));
      s.ReadOnly = false;
      TEditState st;
      for (int k = 0; k < 300; ++k) {
        // Unsigned arithmetic wraps by definition, which this generator relies on. Key and caret
        // are taken from shifted bits because the lowest bits of such a generator repeat in short
        // cycles.
        seed = seed * 1103515245u + 12345u;
        const QChar key = keys[static_cast<qsizetype>((seed >> 16) % static_cast<uint32_t>(keys.size()))];
        // The + 1 allows the position behind the last character, and avoids a division by zero
        // while the text is empty.
        st.SelStart = static_cast<int>((seed >> 8) % static_cast<uint32_t>(st.Text.size() + 1));
        const TCharResult r = TypeChar(s, st, key, *fs);
        if (r.Action == TCharAction::SetText) {
          st.Text = r.Text;
          ASSERT_GE(r.Caret, 0);
          ASSERT_LE(r.Caret, st.Text.size() + 1);
        }
      }
      // An empty list means the type filters no characters, so there is nothing to check.
      if (!s.ValidChars.isEmpty()) {
        for (QChar c : st.Text) EXPECT_TRUE(s.ValidChars.contains(c)) << EditTypeName(s.Type);
      }
      const TExitResult e = ExitText(s, st.Text, *fs, QDate(2024, 1, 1));
      if (!e.Valid && s.Type != T::AESpin) {
        EXPECT_TRUE(e.Error.has_value()) << EditTypeName(s.Type);
      }
    }
  }
}

// --- leaving the field ---

TEST(EditTypesTest, ExitByType) {
  // The current day is passed in, so an empty date edit gives 01.06.2024 whenever the test runs.
  const QDate today(2024, 6, 1);
  // A refused number, date or range keeps the typed text so that the user can correct it. The
  // empty spin is the exception: it is reported as not valid, yet its text becomes 0 and there is
  // no error. The value 2.0625 is exact in binary, so rounding it to three decimals is a true tie
  // and goes to the even 2.062.
  const struct {
    T Type;
    bool AllowNull;
    const char* Text;
    bool Valid;
    const char* Cz;
    const char* En;
    int Error;
  } cases[] = {
      {T::AEInteger, false, " ", true, "0", "0", -1},
      {T::AEInteger, true, " ", true, "", "", -1},
      {T::AEInteger, false, "12x", false, "12x", "12x", 0},
      {T::AEFloat, false, "1,23456", true, "1,235", "1.235", -1},
      {T::AEFloat, false, "2.0625", true, "2,062", "2.062", -1},  // halves to even
      {T::AEFloat, false, "1,5,3", false, "1,5,3", "1,5,3", 0},
      {T::AECalculator, false, "", true, "0", "0", -1},
      {T::AEDate, false, "1,2,2024", true, "01.02.2024", "01/02/2024", -1},
      {T::AEDate, false, "31.02.2024", false, "31.02.2024", "31.02.2024", 6},
      {T::AEDate, false, "", true, "01.06.2024", "01/06/2024", -1},
      {T::AEDate, true, "", true, "", "", -1},
      {T::AESpin, false, "", false, "0", "0", -1},
      {T::AEExtendedFloat, false, "3-1", false, "3-1", "3-1", 2},
      {T::AEText, false,
       "\x01"
       "abc",
       true,
       "\x01"
       "abc",
       "\x01"
       "abc",
       -1},
  };
  for (const auto& c : cases) {
    for (const auto* fs : {&kCz, &kEn}) {
      TEditSetup s = TEditSetup::ForType(c.Type);
      // This flag decides what a blank numeric or date edit becomes: empty when set, otherwise 0
      // or the current day.
      s.AllowNumericNullValue = c.AllowNull;
      const TExitResult r = ExitText(s, QString::fromUtf8(c.Text), *fs, today);
      SCOPED_TRACE(std::string(EditTypeName(c.Type)) + " '" + c.Text + "'");
      EXPECT_EQ(r.Valid, c.Valid);
      EXPECT_EQ(r.Text, QString::fromUtf8(fs == &kCz ? c.Cz : c.En));
      EXPECT_EQ(r.Error ? static_cast<int>(r.Error->Code) : -1, c.Error);
    }
  }
}

// --- values ---

TEST(EditTypesTest, Values) {
  TEditSetup fl = TEditSetup::ForType(T::AEFloat);
  EXPECT_DOUBLE_EQ(EditValueOf(fl, QStringLiteral("1,5"), kCz).toDouble(), 1.5);
  EXPECT_DOUBLE_EQ(EditValueOf(fl, QStringLiteral("1.5"), kEn).toDouble(), 1.5);
  // Unreadable text counts as 0; the null value below needs both a blank text and the flag.
  EXPECT_DOUBLE_EQ(EditValueOf(fl, QStringLiteral("x"), kCz).toDouble(), 0);
  fl.AllowNumericNullValue = true;
  EXPECT_TRUE(EditValueOf(fl, QStringLiteral(" "), kCz).isNull());
  EXPECT_EQ(EditValueOf(TEditSetup::ForType(T::AEText), QStringLiteral("1,5"), kCz).toString(), QStringLiteral("1,5"));
  // The value is whole but lies beyond a 64-bit integer (about 9.2e18), so it must be written as a
  // floating number.
  EXPECT_EQ(EditTextOfValue(QVariant(1e20), kCz), EditNumberText(1e20, kCz));
  EXPECT_EQ(EditTextOfValue(QVariant(2.5), kCz), QStringLiteral("2,5"));
  EXPECT_EQ(EditTextOfValue(QVariant(2.5), kEn), QStringLiteral("2.5"));
  EXPECT_EQ(EditTextOfValue(QVariant(), kCz), QString());
  EXPECT_EQ(EditTextOfValue(QVariant(42), kCz), QStringLiteral("42"));
  EXPECT_EQ(EditTextOfValue(QVariant(QDate(2024, 5, 12)), kCz), QStringLiteral("12.05.2024"));
}

}  // namespace
}  // namespace ulvek
