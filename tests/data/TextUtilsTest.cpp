/*
 * Holds the text helpers to literal inputs and exact results, mostly at the edges: empty text,
 * positions past the end, unknown modes, letters of more than one byte. The cases share no state,
 * so they can run in any order. Larger sets of variants go through a table of cases whose failure
 * message prints the inputs. Accented letters are written as UTF-8 byte escapes, and a literal is
 * split where the next letter would be read as part of the escape.
 */
#include "data/text/TextUtils.h"

#include <gtest/gtest.h>

using namespace ulvek;

namespace {

TEST(TextUtils, ConversionStopsAtZeroByteAndRoundTrips) {
  using namespace std::string_literals;
  // The s suffix makes a string of five bytes with the zero inside; a plain literal would already
  // end at the zero and prove nothing about the conversion.
  EXPECT_EQ(UTF8ToText("ab\0cd"s), QString("ab"));
  EXPECT_EQ(TextLength("ab\0cd"s), 2);
  // Nine of the 20 letters and blanks take two bytes, so the text has 29 bytes; the size of 20
  // below therefore counts characters of the QString.
  const RawUTF8 czech = "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88";
  EXPECT_EQ(StringToUTF8Text(UTF8ToText(czech)), czech);
  EXPECT_EQ(UTF8ToText(czech).size(), 20);
  EXPECT_TRUE(UTF8ToText("").isEmpty());
  // malformed UTF-8 never throws; the bad byte becomes a replacement character
  EXPECT_EQ(UTF8ToText("a\xFF"
                       "b"),
            QString::fromUtf8("a\xEF\xBF\xBD"
                              "b"));
}

TEST(TextUtils, Trimming) {
  EXPECT_EQ(TrimUTF8(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimRightUTF8("  a  "), "  a");
  // Control characters count as blanks: the 0x01 goes together with the spaces.
  EXPECT_EQ(TrimText(QString(" \x01x ")), QString("x"));
  RawUTF8 t = "  x ";
  TrimUTF8InPlace(t);
  EXPECT_EQ(t, "x");
}

TEST(TextUtils, TrimPattern) {
  struct Case {
    const char* text;
    const char* pattern;
    // Mode 0 trims the start, 1 the end and 2 both; another number such as 5 leaves the text
    // alone. Whole copies of the pattern are taken off as often as they occur, so abab shrinks to
    // nothing, while aba keeps its end because ba is not the pattern. An empty pattern changes
    // nothing.
    int mode;
    const char* expected;
  };
  const Case cases[] = {
      {"##a##", "#", 2, "a"},     {",a,b,,", ",", 1, ",a,b"},  {"sss", "s", 0, ""},
      {"abab", "ab", 2, ""},      {"xabab", "ab", 0, "xabab"}, {"abab", "ab", 1, ""},
      {"abxab", "ab", 2, "x"},    {"a", "", 2, "a"},           {"", "x", 2, ""},
      {"##a##", "#", 5, "##a##"}, {"aba", "ab", 1, "aba"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TrimPattern(c.text, c.pattern, c.mode), c.expected) << c.text << " / " << c.pattern << " / " << c.mode;
}

TEST(TextUtils, StrippingQuotesAndBrackets) {
  // Besides the outer blanks and quotes, a mark right inside them goes too: the exclamation mark
  // here, # and $ in the single-quoted case.
  EXPECT_EQ(StripDoubleQuotes(" \"!value\" "), "value");
  EXPECT_EQ(StripDoubleQuotes("\"\""), "");
  EXPECT_EQ(StripSingleQuotes("'#x$'"), "x");
  // A bracket that is the whole text stays, although a single bracket on either side of other text
  // is removed.
  EXPECT_EQ(StripBrackets("["), "[");
  EXPECT_EQ(StripBrackets("[a"), "a");
  EXPECT_EQ(StripBrackets("a]"), "a");
  EXPECT_EQ(StripBrackets("[a]"), "a");
  EXPECT_EQ(UnquoteCodeText("'_x'"), "x");
  // After a quote and an underscore just one character is kept, so _xyz gives x; without the
  // underscore the whole quoted text remains.
  EXPECT_EQ(UnquoteCodeText("'_xyz'"), "x");
  EXPECT_EQ(UnquoteCodeText("'abc'"), "abc");
  EXPECT_EQ(StripAmpersand("&Save && close"), QString("Save && close"));
  // Digits and the comma go but blanks stay, which leaves the two spaces before kg.
  EXPECT_EQ(StripNumberChars("1 234,5 kg"), "  kg");
  EXPECT_EQ(StripTrailingDigits("aoulist12"), "aoulist");
  // The first character survives even when it is a digit: 12 gives 1 and 007 gives 0, so a
  // nonempty text does not become empty.
  EXPECT_EQ(StripTrailingDigits("12"), "1");
  EXPECT_EQ(StripTrailingDigits("007"), "0");
  EXPECT_EQ(StripTrailingDigits(""), "");
  EXPECT_EQ(StripTrailingDigitsString("table49"), QString("table"));
  EXPECT_EQ(TextAfterUnderscore("cas_no"), QString("no"));
  EXPECT_EQ(TextAfterUnderscore("casno"), QString("casno"));
  EXPECT_EQ(KeepDigits(QString::fromUtf8("a1\xC5\xA1"
                                         "2")),
            QString("12"));
}

TEST(TextUtils, Slicing) {
  EXPECT_EQ(LeftUTF8("abc", 2), "ab");
  EXPECT_EQ(LeftUTF8("abc", 9), "abc");
  // A negative count acts like zero, and a count beyond the length gives the whole text.
  EXPECT_EQ(LeftUTF8("abc", -1), "");
  EXPECT_EQ(RightUTF8("abc", 2), "bc");
  EXPECT_EQ(RightUTF8("abc", 9), "abc");
  EXPECT_EQ(StringBetween("<", ">", "a<b>c<d>"), QString("b"));
  // Without the end marker the result is empty, not the rest of the text.
  EXPECT_EQ(StringBetween("<", ">", "a<b"), QString());
  EXPECT_EQ(StringBetween("<", ">", "a<>"), QString());
  EXPECT_EQ(UTF8Between("<", ">", "a<b>c<d>"), "b");
  EXPECT_EQ(UTF8Between("x", ">", "a<b>"), "");
  // The bracket directly behind the equals sign does not end the value; it runs to the later one,
  // giving ]v.
  EXPECT_EQ(TextBetweenMarkers("k=]v]", "=", "]"), "]v");
  EXPECT_EQ(TextBetweenMarkers("k]v]", "=", "]"), "");
  EXPECT_EQ(TextBetweenMarkers("k=", "=", "]"), "");
}

TEST(TextUtils, CaseFolding) {
  EXPECT_EQ(UpperCaseUTF8("\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD"), "\xC5\xBDLU\xC5\xA4OU\xC4\x8CK\xC3\x9D");
  // E is a hex digit, so it is written as its own escape; a plain E would be read into the escape
  // before it.
  EXPECT_EQ(LowerCaseUTF8("\xC4\x8C\x45SKO"),
            "\xC4\x8D"
            "esko");
  EXPECT_EQ(UpperFirstChar("\xC5\xA1kola"), "\xC5\xA0kola");
  EXPECT_EQ(UpperFirstChar(""), "");
  EXPECT_EQ(CapitalizeFirst("hELLO", false), QString("Hello"));
  EXPECT_EQ(CapitalizeFirst("hELLO", true), QString("HELLO"));
  // With false the rest is lowered, but an accented first letter is not raised here, unlike in
  // UpperFirstChar.
  EXPECT_EQ(CapitalizeFirst(QString::fromUtf8("\xC5\xA1KOLA"), false), QString::fromUtf8("\xC5\xA1kola"));
  EXPECT_TRUE(StartsWithoutLowerLetter("Abc"));
  EXPECT_FALSE(StartsWithoutLowerLetter("abc"));
  EXPECT_FALSE(StartsWithoutLowerLetter(""));
}

TEST(TextUtils, Searching) {
  // Positions count from 1 and 0 means not found. The search begins at the third argument: from 3,
  // the bc at 2 is skipped and the one at 5 is found.
  EXPECT_EQ(FindText("abcabc", "bc", 1), 2);
  EXPECT_EQ(FindText("abcabc", "bc", 3), 5);
  EXPECT_EQ(FindText("abc", "", 1), 0);
  EXPECT_EQ(FindText("", "a", 1), 0);
  EXPECT_EQ(FindText("abc", "c", 99), 0);
  EXPECT_TRUE(TextContains("abc", "b"));
  EXPECT_EQ(PosText("b", "abc", 1), 2);
  EXPECT_EQ(PosText("b", "abc", 0), 0);
  // Matches do not overlap: the five letters hold pairs at 1 and 3, and one letter is left over.
  EXPECT_EQ(CountOccurrences("aa", "aaaaa"), 2);
  EXPECT_EQ(CountOccurrences("", "aaa"), 0);
  EXPECT_TRUE(BeginsWithAfterBlanks("  \tselect x", "select"));
  EXPECT_FALSE(BeginsWithAfterBlanks("select", ""));
  EXPECT_TRUE(CharInArray('b', "abc"));
}

TEST(TextUtils, PosWholeWord) {
  const QString delims = " .";
  EXPECT_EQ(PosWholeWord("cat", "a cat.", delims), 3);
  // The start and end of the text bound a word as a delimiter does.
  EXPECT_EQ(PosWholeWord("cat", "cat", delims), 1);
  EXPECT_EQ(PosWholeWord("cat", "cats", delims), 0);
  EXPECT_EQ(PosWholeWord("cat", "concatenate", delims), 0);
  // With no delimiters given, it is a plain search, which finds cat inside the longer word at 4.
  EXPECT_EQ(PosWholeWord("cat", "concatenate", ""), 4);
}

TEST(TextUtils, Replacing) {
  EXPECT_EQ(ReplaceAllText("a.b.c", ".", ","), "a,b,c");
  // Inserted text is not searched again; otherwise this replacement would never end.
  EXPECT_EQ(ReplaceAllText("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAllText("abc", "b", "b"), "abc");
  EXPECT_EQ(ReplaceAllText("abc", "", "x"), "abc");
  RawUTF8 t = "x-y";
  ReplaceAllInPlace(t, "-", "");
  EXPECT_EQ(t, "xy");
  EXPECT_EQ(RegexFirstMatch("UN 1230 methanol", "[0-9]{4}"), "1230");
  EXPECT_EQ(RegexFirstMatch("abc", "[0-9]+"), "");
  // A pattern that does not compile gives the same empty result as one without a match.
  EXPECT_EQ(RegexFirstMatch("abc", "(unclosed"), "");
}

TEST(TextUtils, AnyListItemInText) {
  // One item found is enough: H340 is missing, H350 is there. A letter or digit right behind the
  // code prevents a match, as the next two cases show.
  EXPECT_TRUE(AnyListItemInText("[\"H300\",\"H350\"]", "H340;H350", ";"));
  EXPECT_FALSE(AnyListItemInText("H3000", "H300", ";"));
  EXPECT_FALSE(AnyListItemInText("H360Fd", "H360F", ";"));
  EXPECT_FALSE(AnyListItemInText("H300", ";;", ";"));
  EXPECT_FALSE(AnyListItemInText("", "H300", ";"));
}

TEST(TextUtils, Building) {
  RawUTF8 t;
  AppendSeparated(t, "a", ",");
  AppendSeparated(t, "b", ",");
  EXPECT_EQ(t, "a,b");
  AppendSeparatedIfAny(t, "", ",");
  EXPECT_EQ(t, "a,b");
  EXPECT_EQ(SplitText("a;;b", ";"), (TRawUTF8Array{"a", "", "b"}));
  // A separator at the end yields a last empty item, whereas an empty JSON list or blanks yield no
  // items.
  EXPECT_EQ(SplitText("a;", ";"), (TRawUTF8Array{"a", ""}));
  EXPECT_TRUE(SplitText("[]", ";").empty());
  EXPECT_TRUE(SplitText("  ", ";").empty());
  EXPECT_EQ(FormatText("% has % items (%)", {"list", 3, 1.5}), "list has 3 items (1.5)");
  // Two percent signs are not an escape: each takes an argument, and one without an argument stays
  // as it is.
  EXPECT_EQ(FormatText("%%", {"a"}), "a%");
  EXPECT_EQ(FormatText("%/%/%", {7LL, 8u, size_t{9}}), "7/8/9");
  RawUTF8 f = "id=%";
  FormatInPlace(f, {int64_t{42}});
  EXPECT_EQ(f, "id=42");
  EXPECT_EQ(BoolToText(true), "1");
  EXPECT_EQ(BoolToInt(false), 0);
}

TEST(TextUtils, PluralForm) {
  struct Case {
    const char* word;
    int64_t count;
    const char* lang;
    int grammaticalCase;
    const char* expected;
  };
  // The word goes in as the plural for small counts. Czech takes one form for 1, which depends on
  // the grammatical case, another for 3 and a third for 7. English drops the final s for 1 and
  // leaves data alone; German text is returned unchanged.
  const Case cases[] = {
      {"polo\xC5\xBEky", 1, "CZ", 4, "polo\xC5\xBEku"},
      {"polo\xC5\xBEky", 1, "CZ", 1, "polo\xC5\xBEka"},
      {"polo\xC5\xBEky", 3, "CZ", 1, "polo\xC5\xBEky"},
      {"polo\xC5\xBEky", 7, "CZ", 1,
       "polo\xC5\xBE"
       "ek"},
      {"polo\xC5\xBEky", 0, "SK", 1, "polo\xC5\xBEiek"},
      {"items", 1, "EN", 1, "item"},
      {"items", 2, "EN", 1, "items"},
      {"items", 0, "EN", 1, "items"},
      {"data", 1, "EN", 1, "data"},
      {"items", 1, "DE", 1, "items"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PluralForm(c.word, c.count, c.lang, c.grammaticalCase), c.expected) << c.word << " " << c.count;
}

TEST(TextUtils, StatementCodes) {
  EXPECT_EQ(SplitHPCodes("H300/310/330"), (TRawUTF8Array{"H300", "H310", "H330"}));
  // A bare number takes the letter of the code before it, so 330 becomes P330, while codes joined
  // by a plus stay one item without the blanks.
  EXPECT_EQ(SplitHPCodes("P301 + P310/330"), (TRawUTF8Array{"P301+P310", "P330"}));
  EXPECT_EQ(SplitHPCodes("H300"), (TRawUTF8Array{"H300"}));
  // The outer quotes are left out, because the result is meant to stand between the quotes of a
  // list item.
  EXPECT_EQ(JoinedHPCodesToJSON("H300/310"), "H300\",\"H310");
  EXPECT_EQ(JoinedHPCodesToJSON(" H3\"0\\/1\n"), "H3\\\"0\\\\\",\"H1");  // stays a valid JSON string list
  EXPECT_EQ(ExpandHPCodeList("[\"H300/310\",\"H350\"]"), (TRawUTF8Array{"H300", "H310", "H350"}));
  EXPECT_TRUE(ExpandHPCodeList("").empty());
}

TEST(TextUtils, SubstanceIdentifier) {
  EXPECT_EQ(SubstanceIdentifierText("64-17-5", "200-578-6", ""), "CAS: 64-17-5");
  // The first number that is not blank wins, in the order CAS, EINECS, index number; spaces or a
  // tab count as missing.
  EXPECT_EQ(SubstanceIdentifierText("  ", "200-578-6", ""), "EINECS: 200-578-6");
  EXPECT_EQ(SubstanceIdentifierText("", "", "603-002-00-5"), "Index N\xC2\xB0: 603-002-00-5");
  EXPECT_EQ(SubstanceIdentifierText(" ", "", "\t"), "");
}

}  // namespace
