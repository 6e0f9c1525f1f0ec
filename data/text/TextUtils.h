#pragma once
// Text helpers shared by every subsystem: the border between UTF-8 data texts
// (RawUTF8) and user-facing strings (QString), trimming and stripping,
// slicing by markers, case, searching and replacing, building lists and
// formatted texts, word forms by count and combined statement codes.
//
// None of these routines throws or keeps state; missing markers, patterns or
// matches give an empty text, 0 or -1.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

using TRawUTF8Array = std::vector<RawUTF8>;

// --- conversion and length ---
// Decodes the UTF-8 bytes up to the first zero byte (malformed bytes become U+FFFD).
QString UTF8ToText(std::string_view text);
// Encodes the whole string as UTF-8.
RawUTF8 StringToUTF8Text(const QString& text);
inline RawUTF8 StringRefToUTF8(const QString& text) { return StringToUTF8Text(text); }
inline QString CopyText(const QString& text) { return text; }
// Number of bytes up to the first zero byte.
int TextLength(std::string_view text);

// --- trimming and stripping (blank or control: code 32 or below) ---
QString TrimText(const QString& text);
RawUTF8 TrimUTF8(std::string_view text);
// The same part of the text, without a copy.
std::string_view TrimUTF8View(std::string_view text);
void TrimUTF8InPlace(RawUTF8& text);
RawUTF8 TrimRightUTF8(std::string_view text);
// Removes repeated whole occurrences of the pattern: mode 0 from the start,
// 1 from the end, 2 from both ends; any other mode removes nothing.
RawUTF8 TrimPattern(std::string_view text, std::string_view pattern, int mode);
inline RawUTF8 TrimPatternText(std::string_view text, std::string_view pattern, int mode) {
  return TrimPattern(text, pattern, mode);
}
// Removes every byte of code 34 or below (blanks, controls, "!" and '"') from both ends.
RawUTF8 StripDoubleQuotes(std::string_view text);
// The same with the bound 39 (also "#", "$", "%", "&" and the apostrophe).
RawUTF8 StripSingleQuotes(std::string_view text);
// For texts of two bytes or more: a leading "[" and a trailing "]", each on its own.
RawUTF8 StripBrackets(std::string_view text);
// StripSingleQuotes; a result beginning with "_" keeps only the character after it.
RawUTF8 UnquoteCodeText(std::string_view text);
// The caption without its first "&".
QString StripAmpersand(const QString& text);
// Every digit, "," and "." removed (what remains of a quantity is its unit).
RawUTF8 StripNumberChars(std::string_view text);
// Trailing digits removed; the first byte always stays.
RawUTF8 StripTrailingDigits(std::string_view text);
QString StripTrailingDigitsString(const QString& text);
// The part after the first "_"; the whole string without one.
QString TextAfterUnderscore(const QString& text);
// Only the characters whose code modulo 256 is one of the given bytes.
QString KeepCharsOfSet(const QString& text, std::string_view chars);
QString KeepDigits(const QString& text);

// --- slicing ---
RawUTF8 LeftUTF8(std::string_view text, int count);   // bytes
RawUTF8 RightUTF8(std::string_view text, int count);  // bytes
// The part between the first start marker and the next end marker (searched
// right after the start marker); empty when either is missing.
QString StringBetween(const QString& start, const QString& end, const QString& text);
RawUTF8 UTF8Between(std::string_view start, std::string_view end, std::string_view text);
// As UTF8Between, but the end marker is searched from the second byte after
// the start marker, so an end marker right behind it is passed over.
RawUTF8 TextBetweenMarkers(std::string_view text, std::string_view start, std::string_view end);

// --- case (full Unicode) ---
RawUTF8 UpperCaseUTF8(std::string_view text);
RawUTF8 LowerCaseUTF8(std::string_view text);
RawUTF8 UpperFirstChar(std::string_view text);
// Without keepRest the string is lowered first; then a first "a".."z" is upper-cased.
QString CapitalizeFirst(const QString& text, bool keepRest);
// True when the first character is not "a".."z"; false for an empty string.
bool StartsWithoutLowerLetter(const QString& text);
// The lower-cased US-ASCII form of a text: letters with diacritics become
// their base letters, other non-ASCII characters "?".
QString LowerCaseASCIIText(const QString& text);

// --- searching and replacing (positions 1-based, 0 when absent) ---
int FindText(std::string_view text, std::string_view pattern, int offset = 1);
inline bool TextContains(std::string_view text, std::string_view pattern) { return FindText(text, pattern, 1) > 0; }
int PosText(const QString& pattern, const QString& text, int offset = 1);
// Position of the first occurrence when both neighbours are delimiters (the
// first delimiter stands in for a missing neighbour at either end).
int PosWholeWord(const QString& pattern, const QString& text, const QString& delimiters);
bool CharInArray(char c, std::string_view chars);
// Non-overlapping occurrences, searched left to right.
int CountOccurrences(const QString& pattern, const QString& text);
bool BeginsWithAfterBlanks(std::string_view text, std::string_view prefix);
RawUTF8 ReplaceAllText(std::string_view text, std::string_view pattern, std::string_view replacement);
void ReplaceAllInPlace(RawUTF8& text, std::string_view pattern, std::string_view replacement);
// The first match of a (PCRE) expression, trimmed; empty without one or for a bad expression.
RawUTF8 RegexFirstMatch(std::string_view text, const QString& expression);
// True when the text holds at least one item of the separated list as a whole
// word (its neighbours are not letters or digits).
bool AnyListItemInText(std::string_view text, std::string_view list, std::string_view separator);

// --- building ---
void AppendSeparated(RawUTF8& text, std::string_view item, std::string_view separator);
void AppendSeparatedIfAny(RawUTF8& text, std::string_view item, std::string_view separator);
// The parts between separators, kept as they are; JSON-empty text gives none.
TRawUTF8Array SplitText(std::string_view text, std::string_view separator);

// One value of FormatText in its natural text form.
class TFormatValue {
 public:
  TFormatValue(std::string_view v) : text_(v) {}
  TFormatValue(const char* v) : text_(v ? v : "") {}
  TFormatValue(const std::string& v) : text_(v) {}
  TFormatValue(const QString& v);
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) TFormatValue(T v) : text_(std::to_string(v)) {}
  TFormatValue(double v);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};
// Every "%" replaced by the next value; a "%" beyond the values stays.
RawUTF8 FormatText(std::string_view pattern, std::initializer_list<TFormatValue> values);
RawUTF8 FormatText(std::string_view pattern, const std::vector<TFormatValue>& values);
void FormatInPlace(RawUTF8& text, std::initializer_list<TFormatValue> values);
inline void SwapTexts(RawUTF8& a, RawUTF8& b) { a.swap(b); }
inline void SwapStrings(QString& a, QString& b) { a.swap(b); }
inline int BoolToInt(bool b) { return b ? 1 : 0; }
inline RawUTF8 BoolToText(bool b) { return b ? "1" : "0"; }

// --- word forms, statement codes, substance identifiers ---
// The word given in its plural form, adapted to the count ("EN", "CZ", "SK");
// grammaticalCase 4 is the accusative.
RawUTF8 PluralForm(std::string_view word, int64_t count, std::string_view language, int grammaticalCase = 1);
// H300/310 gives H300 and H310.
TRawUTF8Array SplitHPCodes(std::string_view codes);
// H300/310 gives H300","H310 (the inside of a JSON string list).
RawUTF8 JoinedHPCodesToJSON(std::string_view codes);
// Every item of a JSON array; items holding "/" replaced by their parts.
TRawUTF8Array ExpandHPCodeList(std::string_view jsonArray);
// "CAS: ", "EINECS: " or "Index N°: " with the first number that is not blank.
RawUTF8 SubstanceIdentifierText(std::string_view cas, std::string_view ec, std::string_view index);

}  // namespace ulvek
