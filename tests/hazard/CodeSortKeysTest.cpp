// Sort keys and comparers of statement codes, classification codes and
// class numbers.

#include "hazard/CodeSortKeys.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <random>
#include <regex>
#include <string>

#include "data/numbers/FormatSettings.h"

namespace ulvek::test {
namespace {

// The key is the first run of digits, so "H300/310" gives 300 and "H3[5]" gives 3; letters after
// it do not count, and a text without digits gives 0.
TEST(CodeSortKeysTest, KeysOfCodes) {
  const std::pair<const char*, int64_t> cases[] = {
      {"H317", 317},     {"P301", 301},   {"H300/310", 300},        {"H300/H310", 300},
      {"P301/310", 301}, {"H360Fd", 360}, {"H350 [inhalace]", 350}, {"H3[5]", 3},
      {"", 0},           {"text", 0},
  };
  for (const auto& [code, key] : cases) EXPECT_EQ(CodeSortKey(code), key) << code;
  // EUH codes get keys just below the int64_t maximum, which puts them after ordinary H codes. The
  // subtraction stands first because 66 plus the maximum would overflow.
  EXPECT_EQ(CodeSortKey("EUH066"), 66 - 100000 + std::numeric_limits<int64_t>::max());
  EXPECT_EQ(CodeSortKey("EUH9999999"), std::numeric_limits<int64_t>::max());  // no overflow
  // Too many digits stop at the maximum as well, so such a code ties with the largest EUH key.
  EXPECT_EQ(CodeSortKey("H12345678901234567890123"), std::numeric_limits<int64_t>::max());
}

TEST(CodeSortKeysTest, ComparisonOfCodes) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"H300", "H300/310", 0}, {"H300", "H301", -1},  {"EUH066", "H420", 1}, {"EUH031", "EUH066", -1},
      {"P301/310", "P301", 0}, {"P210", "P1000", -1}, {"H225", "H225", 0},
  };
  // The second check swaps the arguments and uses the other comparer, so it proves both that the
  // two agree and that swapping flips the sign.
  for (const auto& c : cases) {
    EXPECT_EQ(CompareCodeTexts(c.a, c.b), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(CompareCodeKeys(c.b, c.a), -c.expected) << c.a << " " << c.b;
  }
}

// Digits before the first separator form the whole part and digits after it the fraction: "12_3_4"
// gives 12 and 34, so 12.34. A whole part that is missing or zero gives the sentinel alone, while
// one that is too large gives the sentinel plus its fraction.
TEST(KodValueTest, ValuesOfClassificationCodes) {
  const std::pair<const char*, double> cases[] = {
      {"12-3", 12.3},
      {"A5", 5},
      {"0.5", KodSentinel},
      {"", KodSentinel},
      {"abc", KodSentinel},
      {"-3", KodSentinel},  // the separator comes before any whole part
      {"2.1", 2.1},
      {"2#1", 2.1},
      {"2_10", 2.1},
      {"3(a)", 3},
      {"12_3_4", 12.34},  // later separators are skipped
      {"1/05", 1.05},
      {" 12 - 3 ", 12.3},
      {"007.5", 7.5},
      {"4294967296", KodSentinel},
      {"99999999999999999999999", KodSentinel},
      {"99999999999.5", KodSentinel + 0.5},
      {"1.12345678901234567890", 1.1234567890123457},
  };
  for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(KodValue(text), value) << text;
}

// The user's decimal comma and the C library's locale change nothing.
TEST(KodValueTest, FractionsAreReadWhateverTheLocale) {
  const TFormatSettings saved = LocalFormatSettings();
  // The name is copied because a later setlocale call may overwrite the text behind the returned
  // pointer; passing null only asks for the current locale.
  const std::string savedLocale = std::setlocale(LC_NUMERIC, nullptr);
  // Both settings would outlive the test, so the destructor puts them back however the block is
  // left.
  struct Restore {
    TFormatSettings formats;
    std::string locale;
    ~Restore() {
      SetLocalFormatSettings(formats);
      std::setlocale(LC_NUMERIC, locale.c_str());
    }
  } restore{saved, savedLocale};
  SetLocalFormatSettings(CzechFormatSettings());
  for (const char* name : {"cs_CZ.UTF-8", "de_DE.UTF-8", "C"}) {
    std::setlocale(LC_NUMERIC, name);  // may be missing: then the C locale stays
    EXPECT_DOUBLE_EQ(KodValue("12-3"), 12.3) << name;
    EXPECT_DOUBLE_EQ(KodValue("1.12345678901234567890"), 1.1234567890123457) << name;
    EXPECT_DOUBLE_EQ(ClassNumberKey("2,1"), 201) << name;
  }
}

// Null is not the same as a text without a value: null comes before "1", while "abc" becomes the
// sentinel and sorts after 999. Values compare as numbers, so "2.1" precedes "12-3".
TEST(KodValueTest, CompareKodPutsNullFirstAndSentinelsLast) {
  EXPECT_EQ(CompareKod(static_cast<const char*>(nullptr), "1"), -1);
  EXPECT_EQ(CompareKod("1", static_cast<const char*>(nullptr)), 1);
  EXPECT_EQ(CompareKod(static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(CompareKod("12-3", "12.3"), 0);
  EXPECT_EQ(CompareKod("2.1", "12-3"), -1);
  EXPECT_EQ(CompareKod("0.5", "999"), 1);
  EXPECT_EQ(CompareKod("abc", "0.5"), 0);
  EXPECT_EQ(CompareKod(std::string("3"), std::string("2.9")), 1);
}

// The expected value is exactly -1, 0 or 1, since the tests compare it for equality and some also
// negate it for swapped arguments.
struct TextCase {
  const char* a;
  const char* b;
  int expected;
};

// A text without a valid code counts as having the empty code, whose key is 0, so it ties with
// other such texts and precedes real codes. A broken group spoils the whole code: "P301/31 text"
// does not fall back to P301.
TEST(StatementTextsTest, PrecautionaryTextsCompareByTheirCode) {
  const TextCase cases[] = {
      {"P301/310 Při požití: volejte lékaře.", "P301 Při požití:", 0},
      {"P210 Chraňte před teplem.", "P301 Při požití:", -1},
      {"P303/361/353 Při styku s kůží", "P303 Při styku", 0},
      {"P501 Odstraňte obsah", "P405 Skladujte uzamčené.", 1},
      {"Bez kódu", "P210 Chraňte", -1},  // no code: the empty code first
      {"P301", "P210 Chraňte", -1},      // a code must be followed by a blank
      {"P30 text", "Bez kódu", 0},
      {"p301 text", "Bez kódu", 0},
      {"P301/31 text", "", 0},
      {"P301\ttext", "P301 text", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComparePCodes(c.a, c.b), c.expected) << c.a << " | " << c.b;
    EXPECT_EQ(ComparePCodes(c.b, c.a), -c.expected) << c.b << " | " << c.a;
  }
  EXPECT_EQ(PCodeOf("P301/310 Při požití"), "P301/310");
  // Two further groups are the limit; a third leaves no code at all, not a shortened one.
  EXPECT_EQ(PCodeOf("P301/310/330/331 x"), "");
  EXPECT_EQ(PCodeOf(""), "");
}

// The one or two letters after the digits belong to the code but not to its key, so H360Fd equals
// H360 and H361d follows H360FD. The code must open the text and end in a blank.
TEST(StatementTextsTest, HazardTextsCompareByTheirCode) {
  const TextCase cases[] = {
      {"H300 Při požití může způsobit smrt.", "H300/310 Při požití nebo styku", 0},
      {"H300 Při požití", "H301 Toxický při požití.", -1},
      {"EUH066 Opakovaná expozice", "H420 Poškozuje ozonovou vrstvu", 1},
      {"EUH031 Uvolňuje toxický plyn", "EUH066 Opakovaná expozice", -1},
      {"H360Fd Může poškodit reprodukci", "H360 Může", 0},
      {"H361d Podezření", "H360FD Může", 1},
      {"H300 Text, viz EUH066", "Bez kódu", 0},  // a text naming EUH counts only in the EUH form
      {"Obsahuje EUH066", "Bez kódu", 0},
      {"H225", "Bez kódu", 0},
      {"H225 Vysoce hořlavá", "Bez kódu", 1},
      {"H360FDx Může", "Bez kódu", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareHCodes(c.a, c.b), c.expected) << c.a << " | " << c.b;
    EXPECT_EQ(CompareHCodes(c.b, c.a), -c.expected) << c.b << " | " << c.a;
  }
  EXPECT_EQ(HCodeOf("H360Fd Může"), "H360Fd");
  EXPECT_EQ(HCodeOf("EUH066 x"), "EUH066");
  EXPECT_EQ(HCodeOf("H300/310/320 x"), "H300/310/320");
}

// The code scanners agree with the regular expressions that define the codes,
// and the comparers with the keys of the codes found, on texts made of the
// characters that matter.
TEST(StatementTextsTest, ScannersAgreeWithThePatterns) {
  const std::regex pPattern(R"(^P[0-9]{3}(\/[0-9]{3}){0,1}(\/[0-9]{3}){0,1}\s)");
  const std::regex euhPattern(R"(^EUH[0-9]{3}\s)");
  const std::regex hPattern(R"(^H[0-9]{3}[a-zA-Z]{0,2}(\/[0-9]{3}){0,1}(\/[0-9]{3}){0,1}\s)");
  // The patterns also match the blank after the code, which the scanners leave out. The cast keeps
  // bytes of accented letters, negative where char is signed, from passing as blanks.
  auto trimmed = [](std::string s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
    return s;
  };
  auto firstMatch = [&](const std::string& text, const std::regex& pattern) {
    std::smatch m;
    return std::regex_search(text, m, pattern) ? trimmed(m.str()) : std::string();
  };
  // A small set of letters, digits, slashes and blanks makes near misses frequent, such as an
  // incomplete group or a code with no blank after it.
  const std::string alphabet = "PHEU0123456789/ \tdFx[";
  // The fixed seed gives the same texts in each run, so a failure can be repeated. The remainder
  // is used below because the results of the standard distributions differ between libraries.
  std::mt19937 random(20261214);
  // These texts make sure that complete codes are tested whatever the random ones contain.
  std::vector<std::string> texts = {"P301/999/500 x", "H300E/510 x", "H300E x", "EUH066 x", "P303/361/353 x"};
  for (int i = 0; i < 20000; ++i) {
    std::string text = i % 3 == 0 ? "P" : i % 3 == 1 ? "H" : "EUH";
    const int length = static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ASSERT_EQ(std::string(PCodeOf(text)), firstMatch(text, pPattern));
    // EUH anywhere in the text selects the EUH pattern, so "H300 EUH" has no code even though it
    // opens with a valid H code.
    const bool eu = text.find("EUH") != std::string::npos;
    ASSERT_EQ(std::string(HCodeOf(text)), firstMatch(text, eu ? euhPattern : hPattern));
    // A text without a code is compared through the empty code here, so the comparers are held to
    // the same rule as the scanners.
    ASSERT_EQ(ComparePCodes(text, "P300 x"), CompareCodeKeys(PCodeOf(text), "P300"));
    ASSERT_EQ(CompareHCodes(text, "H300 x"), CompareCodeKeys(HCodeOf(text), "H300"));
    ASSERT_EQ(CompareHCodes(text, "EUH066 x"), CompareCodeKeys(HCodeOf(text), "EUH066"));
  }
}

// Digits are joined across other characters, so "12a34" is 1234. No digits count as 0, and so does
// a number that is too large: "99999999999" ties with "".
TEST(DigitsTest, AllDigitsOfATextFormTheNumber) {
  const TextCase cases[] = {
      {"12a34", "1234", 0}, {"a2", "10", -1}, {"", "abc", 0}, {"x9", "", 1}, {"99999999999", "", 0}, {"007", "7", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareDigits(c.a, c.b), c.expected) << c.a << " | " << c.b;
}

// The key is the whole part times 100 plus the digits after the separator read as a number: "2.1"
// gives 201 and "2.10" gives 210. A minus covers both parts, so "-2.1" gives -201. A text with two
// points, such as "1.2.3", gives 0.
TEST(ClassNumbersTest, KeysOfClassNumbers) {
  const std::pair<const char*, double> cases[] = {
      {"2.1", 201},  {"2.10", 210},  {"1.4", 104},   {"3", 300},      {"1.1", 101},   {"1.2", 102},
      {"1.10", 110}, {"10.1", 1001}, {"10.2", 1002}, {"10.3", 1003},  {"2,1", 201},   {"kat 2.1", 201},
      {"abc", 0},    {"", 0},        {"1.2.3", 0},   {"1-2", 0},      {"-2.1", -201}, {".5", 5},
      {"1.", 100},   {"1.05", 105},  {"0.25", 25},   {"kat. 2.1", 0},
  };
  for (const auto& [text, key] : cases) EXPECT_DOUBLE_EQ(ClassNumberKey(text), key) << text;
  // more than ten digits after the separator: the number's first ten places
  EXPECT_DOUBLE_EQ(ClassNumberKey("2.123456789012"), 200 + 123456789);
  // Two hundred digits exceed every integer type but not a double, so the key must stay positive.
  const std::string longText(200, '1');
  EXPECT_GT(ClassNumberKey(longText), 0);
}

// As decimals 1.10 would equal 1.1 and precede 1.2; by their keys, 110 and 102, it comes after.
TEST(ClassNumbersTest, OrderOfClassNumbers) {
  const TextCase cases[] = {
      {"1.1", "1.2", -1},   {"1.2", "1.10", -1}, {"1.10", "2", -1}, {"10.1", "10.2", -1},
      {"10.2", "10.3", -1}, {"2.1", "2.1", 0},   {"3", "2.10", 1},  {"abc", "0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareClassNumbers(c.a, c.b), c.expected) << c.a << " | " << c.b;
    EXPECT_EQ(CompareClassNumbers(c.b, c.a), -c.expected) << c.b << " | " << c.a;
  }
  // Null counts as key 0 here, equal to "0", unlike in CompareKod, where it precedes every value.
  EXPECT_EQ(CompareClassNumbers(static_cast<const char*>(nullptr), "0"), 0);
  EXPECT_EQ(CompareClassNumbers(static_cast<const char*>(nullptr), "0.1"), -1);
}

// The fraction is taken to ten decimal places and its trailing zeros dropped: 2.25 gives 25, while
// 1.0000000000001 differs only in the thirteenth place and gives 0. The sign of the number is
// kept.
TEST(ClassNumbersTest, FractionDigitsOfNumbers) {
  const std::pair<double, int64_t> cases[] = {
      {0.25, 25}, {2.1, 1}, {3, 0}, {-0.5, -5}, {2.25, 25}, {1.0000000000001, 0}, {0.1234567891, 1234567891},
      {-2.1, -1}, {0, 0},
  };
  for (const auto& [x, digits] : cases) EXPECT_EQ(FractionDigits(x), digits) << x;
  // Neither NaN nor infinity can be converted to an integer in a defined way, so both must give 0
  // before a conversion.
  EXPECT_EQ(FractionDigits(std::nan("")), 0);
  EXPECT_EQ(FractionDigits(std::numeric_limits<double>::infinity()), 0);
}

}  // namespace
}  // namespace ulvek::test
