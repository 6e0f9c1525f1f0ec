// Fuzz target: the text helpers on arbitrary bytes (malformed UTF-8, zero
// bytes, huge repetitions). The input is cut into a text and a pattern at
// its first byte 0x01.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "data/text/TextUtils.h"

using namespace ulvek;

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Without a 0x01 the whole input is the text and the pattern is "ab". With 0x01 as the last byte
  // the pattern is empty, so the helpers below must also cope with an empty pattern or separator.
  const size_t cut = input.find('\x01');
  const std::string_view text = input.substr(0, cut);
  const std::string_view pattern = cut == std::string_view::npos ? std::string_view("ab") : input.substr(cut + 1);

  const QString string = UTF8ToText(text);
  // A character takes at least one byte, so the count cannot exceed the size, whatever the bytes
  // are.
  Check(static_cast<size_t>(TextLength(text)) <= text.size());
  StringToUTF8Text(string);
  TrimUTF8(text);
  TrimRightUTF8(text);
  // Whatever the mode, trimming may only shorten the text.
  for (int mode = -1; mode <= 3; ++mode) Check(TrimPattern(text, pattern, mode).size() <= text.size());
  StripDoubleQuotes(text);
  StripSingleQuotes(text);
  StripBrackets(text);
  UnquoteCodeText(text);
  StripNumberChars(text);
  StripTrailingDigits(text);
  StripTrailingDigitsString(string);
  KeepDigits(string);
  // The count runs from -1 to 3, which covers a negative count, zero and counts longer than a
  // short text.
  LeftUTF8(text, static_cast<int>(size % 5) - 1);
  RightUTF8(text, static_cast<int>(size % 5) - 1);
  UTF8Between(pattern, "]", text);
  TextBetweenMarkers(text, pattern, "]");
  StringBetween(UTF8ToText(pattern), "]", string);
  UpperCaseUTF8(text);
  LowerCaseUTF8(text);
  UpperFirstChar(text);
  CapitalizeFirst(string, false);
  // The start position runs from -2 to 6, so it may lie before the text or past its end.
  FindText(text, pattern, static_cast<int>(size % 9) - 2);
  PosText(UTF8ToText(pattern), string, static_cast<int>(size % 9) - 2);
  PosWholeWord(UTF8ToText(pattern), string, " .");
  CountOccurrences(UTF8ToText(pattern), string);
  BeginsWithAfterBlanks(text, pattern);
  ReplaceAllText(text, pattern, "xy");
  AnyListItemInText(text, pattern, ";");
  // With one-byte separators, n of them make n + 1 pieces: "aaa" split at "a" gives four from
  // three bytes, which is the most allowed.
  Check(SplitText(text, pattern).size() <= text.size() + 1);
  // The input itself is the format here, so its placeholders need not match the three arguments in
  // number or kind.
  FormatText(text, {pattern, 1, 2.5});
  PluralForm(text, static_cast<int64_t>(size % 7), "CZ", 4);
  PluralForm(text, 1, "EN", 1);
  SplitHPCodes(text);
  ExpandHPCodeList(text);
  SubstanceIdentifierText(text, pattern, text);
  // the joined codes always make a valid JSON string list when the text is valid UTF-8
  const RawUTF8 joined = "[\"" + JoinedHPCodesToJSON(text) + "\"]";
  // Malformed bytes do not survive the way to QString and back, so equality serves as the test for
  // valid UTF-8. Texts with a zero byte are left out of the check.
  if (StringToUTF8Text(UTF8ToText(text)) == text && text.find('\0') == std::string_view::npos)
    Check(!nlohmann::json::parse(joined, nullptr, false).is_discarded());
  return 0;
}
