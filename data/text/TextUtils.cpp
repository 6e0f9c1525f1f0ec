/*
 * Implements text helpers on two string types: byte routines work directly on UTF-8 views, while
 * those needing Unicode case or regular expressions decode to QString and encode the result again.
 * Decoding stops at the first zero byte, so whatever follows one is lost on that path. Trimming
 * rests on one shared view routine, and the list and statement code functions build on SplitText.
 * The in-place variants compute a complete new text before they assign it.
 */
#include "data/text/TextUtils.h"

#include <QRegularExpression>
#include <charconv>
#include <cstring>

#include "data/text/JsonArrays.h"

namespace ulvek {
namespace {

inline bool IsBlank(unsigned char c) { return c <= 32; }

// The text up to its first zero byte.
inline std::string_view UpToZero(std::string_view text) {
  const void* z = std::memchr(text.data(), 0, text.size());
  return z ? text.substr(0, static_cast<const char*>(z) - text.data()) : text;
}

// Shared core of the trimming and quote stripping. The second loop stops at b, so a text wholly
// within the bound gives an empty view. Bytes are compared unsigned, otherwise those of multi-byte
// UTF-8 characters would look negative and be stripped.
std::string_view StripBelowView(std::string_view text, unsigned char bound) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= bound) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= bound) --e;
  return text.substr(b, e - b);
}

RawUTF8 StripBelow(std::string_view text, unsigned char bound) { return RawUTF8(StripBelowView(text, bound)); }

// Bytes from 0x80 up count as word characters, so that an accented UTF-8 letter beside a hit makes
// AnyListItemInText reject it.
inline bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

}  // namespace

// --- conversion and length ---

QString UTF8ToText(std::string_view text) {
  std::string_view s = UpToZero(text);
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

RawUTF8 StringToUTF8Text(const QString& text) {
  QByteArray b = text.toUtf8();
  return RawUTF8(b.constData(), static_cast<size_t>(b.size()));
}

int TextLength(std::string_view text) { return static_cast<int>(UpToZero(text).size()); }

// --- trimming and stripping ---

QString TrimText(const QString& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && text[b].unicode() <= 32) ++b;
  while (e > b && text[e - 1].unicode() <= 32) --e;
  return text.mid(b, e - b);
}

RawUTF8 TrimUTF8(std::string_view text) { return StripBelow(text, 32); }

// The view points into the caller's bytes and is valid only as long as they are.
std::string_view TrimUTF8View(std::string_view text) { return StripBelowView(text, 32); }

void TrimUTF8InPlace(RawUTF8& text) { text = TrimUTF8(text); }

RawUTF8 TrimRightUTF8(std::string_view text) {
  size_t e = text.size();
  while (e > 0 && IsBlank(static_cast<unsigned char>(text[e - 1]))) --e;
  return RawUTF8(text.substr(0, e));
}

RawUTF8 TrimPattern(std::string_view text, std::string_view pattern, int mode) {
  text = UpToZero(text);
  pattern = UpToZero(pattern);
  if (text.empty()) return {};
  if (pattern.empty() || mode < 0 || mode > 2) return RawUTF8(text);
  // Both loops require a whole pattern between b and e, so the two ends cannot cross. With mode 2,
  // "aaa" and the pattern "aa", the first loop moves b to 2, the single byte left is too short for
  // the second, and "a" remains.
  size_t b = 0, e = text.size();
  if (mode == 0 || mode == 2)
    while (e - b >= pattern.size() && text.compare(b, pattern.size(), pattern) == 0) b += pattern.size();
  if (mode == 1 || mode == 2)
    while (e - b >= pattern.size() && text.compare(e - pattern.size(), pattern.size(), pattern) == 0)
      e -= pattern.size();
  return RawUTF8(text.substr(b, e - b));
}

RawUTF8 StripDoubleQuotes(std::string_view text) { return StripBelow(text, 34); }

RawUTF8 StripSingleQuotes(std::string_view text) { return StripBelow(text, 39); }

RawUTF8 StripBrackets(std::string_view text) {
  // A lone "[" or "]" is returned as it is.
  if (text.size() < 2) return RawUTF8(text);
  if (text.front() == '[') text.remove_prefix(1);
  if (!text.empty() && text.back() == ']') text.remove_suffix(1);
  return RawUTF8(text);
}

RawUTF8 UnquoteCodeText(std::string_view text) {
  RawUTF8 s = StripSingleQuotes(text);
  // The quoted text '_A1' is first stripped to _A1 and then gives "A". A lone "_" gives an empty
  // text, since substr accepts a start equal to the size.
  if (!s.empty() && s[0] == '_') return s.substr(1, 1);
  return s;
}

QString StripAmpersand(const QString& text) {
  QString s = text;
  qsizetype p = s.indexOf(QLatin1Char('&'));
  if (p >= 0) s.remove(p, 1);
  return s;
}

// Blanks are kept: "1,5 kg" gives " kg" with its leading blank.
RawUTF8 StripNumberChars(std::string_view text) {
  RawUTF8 out;
  out.reserve(text.size());
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == ',' || c == '.')) out += c;
  return out;
}

// The loop ends at one byte, so "123" gives "1", and an empty text stays empty.
RawUTF8 StripTrailingDigits(std::string_view text) {
  size_t e = text.size();
  while (e > 1 && text[e - 1] >= '0' && text[e - 1] <= '9') --e;
  return RawUTF8(text.substr(0, e));
}

QString StripTrailingDigitsString(const QString& text) {
  qsizetype e = text.size();
  while (e > 1 && text[e - 1] >= QLatin1Char('0') && text[e - 1] <= QLatin1Char('9')) --e;
  return text.left(e);
}

QString TextAfterUnderscore(const QString& text) {
  qsizetype p = text.indexOf(QLatin1Char('_'));
  return p < 0 ? text : text.mid(p + 1);
}

QString KeepCharsOfSet(const QString& text, std::string_view chars) {
  bool set[256] = {};
  for (char c : chars) set[static_cast<unsigned char>(c)] = true;
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (set[c.unicode() & 0xFF]) out += c;
  return out;
}

QString KeepDigits(const QString& text) { return KeepCharsOfSet(text, "0123456789"); }

// --- slicing ---

RawUTF8 LeftUTF8(std::string_view text, int count) {
  // Tested before the cast, because a negative count would become a huge size_t and return the
  // whole text.
  if (count <= 0) return {};
  return RawUTF8(text.substr(0, static_cast<size_t>(count)));
}

RawUTF8 RightUTF8(std::string_view text, int count) {
  if (count <= 0) return {};
  size_t n = static_cast<size_t>(count);
  return n >= text.size() ? RawUTF8(text) : RawUTF8(text.substr(text.size() - n));
}

QString StringBetween(const QString& start, const QString& end, const QString& text) {
  if (start.isEmpty() || end.isEmpty()) return {};
  qsizetype s = text.indexOf(start);
  if (s < 0) return {};
  s += start.size();
  // Searching behind the start marker lets both markers be the same: "|a|b" with "|" twice gives
  // "a".
  qsizetype e = text.indexOf(end, s);
  if (e < 0) return {};
  return text.mid(s, e - s);
}

RawUTF8 UTF8Between(std::string_view start, std::string_view end, std::string_view text) {
  if (start.empty() || end.empty()) return {};
  size_t s = text.find(start);
  if (s == std::string_view::npos) return {};
  s += start.size();
  size_t e = text.find(end, s);
  if (e == std::string_view::npos) return {};
  return RawUTF8(text.substr(s, e - s));
}

RawUTF8 TextBetweenMarkers(std::string_view text, std::string_view start, std::string_view end) {
  if (start.empty() || end.empty()) return {};
  size_t s = text.find(start);
  if (s == std::string_view::npos) return {};
  s += start.size();
  // At least one byte must follow the start marker, and that byte is taken as content whatever it
  // is. With "[" and "]", the text "[]a]" therefore gives "]a", where UTF8Between gives an empty
  // text.
  if (s + 1 > text.size()) return {};
  size_t e = text.find(end, s + 1);
  if (e == std::string_view::npos) return {};
  return RawUTF8(text.substr(s, e - s));
}

// --- case ---

QString LowerCaseASCIIText(const QString& text) {
  bool ascii = true;
  for (QChar c : text)
    if (c.unicode() >= 128) {
      ascii = false;
      break;
    }
  if (ascii) return text.toLower();
  QString out;
  out.reserve(text.size());
  // Compatibility decomposition splits "č" into "c" and a combining caron, and the ligature "ﬁ"
  // into "fi", so the length can change. Letters that do not decompose, such as "ł", end as "?",
  // unlike in SearchNormalText.
  for (QChar c : text.normalized(QString::NormalizationForm_KD)) {
    // Low surrogates are skipped below, so that a pair yields one "?" from its high half instead
    // of two.
    const char16_t u = c.unicode();
    if (u < 128) out += QChar(u >= 'A' && u <= 'Z' ? u + 32 : u);
    else if (c.category() == QChar::Mark_NonSpacing) continue;  // the accents taken apart
    else if (!c.isLowSurrogate()) out += QLatin1Char('?');
  }
  return out;
}

RawUTF8 UpperCaseUTF8(std::string_view text) { return StringToUTF8Text(UTF8ToText(text).toUpper()); }

RawUTF8 LowerCaseUTF8(std::string_view text) { return StringToUTF8Text(UTF8ToText(text).toLower()); }

RawUTF8 UpperFirstChar(std::string_view text) {
  if (text.empty()) return {};
  unsigned char c = static_cast<unsigned char>(text[0]);
  // The lead byte gives the length of the first UTF-8 sequence, so "č" (bytes C4 8D) is
  // upper-cased as a whole. The next line keeps a sequence cut off at the end within the text.
  size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (len > text.size()) len = text.size();
  return UpperCaseUTF8(text.substr(0, len)) + RawUTF8(text.substr(len));
}

QString CapitalizeFirst(const QString& text, bool keepRest) {
  if (text.isEmpty()) return text;
  QString s = keepRest ? text : text.toLower();
  // With keepRest false, "ABC" has become "abc" here and ends as "Abc".
  if (s[0] >= QLatin1Char('a') && s[0] <= QLatin1Char('z')) s[0] = s[0].toUpper();
  return s;
}

bool StartsWithoutLowerLetter(const QString& text) {
  if (text.isEmpty()) return false;
  return !(text[0] >= QLatin1Char('a') && text[0] <= QLatin1Char('z'));
}

// --- searching and replacing ---

int FindText(std::string_view text, std::string_view pattern, int offset) {
  if (text.empty() || pattern.empty()) return 0;
  // An offset below 1 counts as 1 here, while PosText answers 0 for it. The result counts from the
  // start of the text, not from the offset: "bc" in "abcabc" from offset 3 gives 5.
  if (offset < 1) offset = 1;
  if (static_cast<size_t>(offset) > text.size()) return 0;
  size_t p = text.find(pattern, static_cast<size_t>(offset - 1));
  return p == std::string_view::npos ? 0 : static_cast<int>(p + 1);
}

int PosText(const QString& pattern, const QString& text, int offset) {
  if (pattern.isEmpty() || text.isEmpty() || offset < 1 || offset > text.size()) return 0;
  qsizetype p = text.indexOf(pattern, offset - 1);
  return p < 0 ? 0 : static_cast<int>(p + 1);
}

int PosWholeWord(const QString& pattern, const QString& text, const QString& delimiters) {
  if (pattern.isEmpty() || text.isEmpty()) return 0;
  qsizetype p = text.indexOf(pattern);
  if (p < 0) return 0;
  // Without delimiters the neighbours are not looked at, and the first occurrence counts wherever
  // it stands.
  if (delimiters.isEmpty()) return static_cast<int>(p + 1);
  QChar before = p > 0 ? text[p - 1] : delimiters[0];
  qsizetype after = p + pattern.size();
  QChar next = after < text.size() ? text[after] : delimiters[0];
  return delimiters.contains(before) && delimiters.contains(next) ? static_cast<int>(p + 1) : 0;
}

bool CharInArray(char c, std::string_view chars) { return chars.find(c) != std::string_view::npos; }

int CountOccurrences(const QString& pattern, const QString& text) {
  // An empty pattern would match everywhere without moving the search forward, and the loop would
  // not end.
  if (pattern.isEmpty()) return 0;
  int n = 0;
  // Each search resumes behind the previous hit, so "aa" occurs once in "aaa".
  for (qsizetype p = text.indexOf(pattern); p >= 0; p = text.indexOf(pattern, p + pattern.size())) ++n;
  return n;
}

bool BeginsWithAfterBlanks(std::string_view text, std::string_view prefix) {
  if (text.empty() || prefix.empty()) return false;
  size_t b = 0;
  while (b < text.size() && IsBlank(static_cast<unsigned char>(text[b]))) ++b;
  // A prefix that itself begins with a blank cannot match, since the leading blanks are already
  // skipped.
  return text.substr(b).starts_with(prefix);
}

RawUTF8 ReplaceAllText(std::string_view text, std::string_view pattern, std::string_view replacement) {
  // An empty pattern has to leave here, because the loop below would find it again at the same
  // place forever.
  if (text.empty() || pattern.empty() || pattern == replacement) return RawUTF8(text);
  RawUTF8 out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t p = text.find(pattern); p != std::string_view::npos; p = text.find(pattern, from)) {
    out.append(text.substr(from, p - from));
    out.append(replacement);
    // Continues in the source text behind the hit, so inserted text is not searched again:
    // replacing "a" by "aa" in "aa" gives "aaaa" and ends.
    from = p + pattern.size();
  }
  out.append(text.substr(from));
  return out;
}

void ReplaceAllInPlace(RawUTF8& text, std::string_view pattern, std::string_view replacement) {
  // The new text is complete before the assignment, so the pattern and the replacement may be
  // views into the text itself.
  text = ReplaceAllText(text, pattern, replacement);
}

RawUTF8 RegexFirstMatch(std::string_view text, const QString& expression) {
  QRegularExpression re(expression);
  if (!re.isValid()) return {};
  QRegularExpressionMatch m = re.match(UTF8ToText(text));
  if (!m.hasMatch()) return {};
  // Capture 0 is the whole match; groups in the expression do not narrow the result.
  return TrimUTF8(StringToUTF8Text(m.captured(0)));
}

bool AnyListItemInText(std::string_view text, std::string_view list, std::string_view separator) {
  if (text.empty() || list.empty() || separator.empty()) return false;
  for (const RawUTF8& raw : SplitText(list, separator)) {
    RawUTF8 item = TrimUTF8(raw);
    // Blank items, as from a doubled separator, would otherwise be found in every text.
    if (item.empty()) continue;
    // A hit inside a longer word does not end the search: for "ab" in "xab ab" the hit at 1 fails
    // because of the "x", and the one at 4 succeeds. The step of one byte also finds overlapping
    // candidates.
    for (size_t p = text.find(item); p != std::string_view::npos; p = text.find(item, p + 1)) {
      bool startOk = p == 0 || !IsAsciiAlnum(static_cast<unsigned char>(text[p - 1]));
      size_t e = p + item.size();
      bool endOk = e >= text.size() || !IsAsciiAlnum(static_cast<unsigned char>(text[e]));
      if (startOk && endOk) return true;
    }
  }
  return false;
}

// --- building ---

void AppendSeparated(RawUTF8& text, std::string_view item, std::string_view separator) {
  // Only the text is tested: an empty item added to "a" with "," still gives "a,".
  // AppendSeparatedIfAny leaves such items out.
  if (!text.empty()) text.append(separator);
  text.append(item);
}

void AppendSeparatedIfAny(RawUTF8& text, std::string_view item, std::string_view separator) {
  if (!item.empty()) AppendSeparated(text, item, separator);
}

// Empty parts count: "a,,b" gives "a", "" and "b", and a separator at the end adds a last empty
// part.
TRawUTF8Array SplitText(std::string_view text, std::string_view separator) {
  TRawUTF8Array out;
  if (IsJSONEmpty(text)) return out;
  // Without a separator the whole text is the only part; the loop below could not advance on an
  // empty one.
  if (separator.empty()) {
    out.emplace_back(text);
    return out;
  }
  size_t from = 0;
  while (true) {
    size_t p = text.find(separator, from);
    if (p == std::string_view::npos) {
      out.emplace_back(text.substr(from));
      break;
    }
    out.emplace_back(text.substr(from, p - from));
    from = p + separator.size();
  }
  return out;
}

TFormatValue::TFormatValue(const QString& v) : text_(StringToUTF8Text(v)) {}

TFormatValue::TFormatValue(double v) {
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // with a "." in every locale: 0.1 gives "0.1".
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  text_ = ec == std::errc() ? std::string(buf, p) : std::string("0");
}

RawUTF8 FormatText(std::string_view pattern, const std::vector<TFormatValue>& values) {
  RawUTF8 out;
  out.reserve(pattern.size() + 16 * values.size());
  size_t next = 0;
  for (char c : pattern) {
    // Each "%" takes a value while any are left, so a literal percent sign must follow the last
    // placeholder or come in as a value. Inserted values are not scanned for "%", and surplus
    // values are ignored.
    if (c == '%' && next < values.size()) out += values[next++].Text();
    else out += c;
  }
  return out;
}

RawUTF8 FormatText(std::string_view pattern, std::initializer_list<TFormatValue> values) {
  return FormatText(pattern, std::vector<TFormatValue>(values));
}

void FormatInPlace(RawUTF8& text, std::initializer_list<TFormatValue> values) { text = FormatText(text, values); }

// --- word forms, statement codes, substance identifiers ---

RawUTF8 PluralForm(std::string_view word, int64_t count, std::string_view language, int grammaticalCase) {
  std::string_view ending;
  const bool english = language == "EN";
  const bool slovak = language == "SK";
  if (english) ending = "s";
  else if (language == "CZ" || slovak) ending = "ky";
  else return RawUTF8(word);
  RawUTF8 stem = TrimPattern(word, ending, 1);
  // An unchanged size means the word lacks the expected ending, and it is returned as given for
  // every count.
  if (stem.size() == word.size()) return RawUTF8(word);
  const char* suffix;
  // For "položky" in "CZ" the stem is "polož": 1 gives "položka", or "položku" in case 4, 3 gives
  // "položky" and 5 gives "položek". Zero and negative counts take the same form as 5.
  if (count == 1) suffix = english ? "" : grammaticalCase == 4 ? "ku" : "ka";
  else if (count >= 2 && count <= 4) suffix = english ? "s" : "ky";
  else suffix = english ? "s" : slovak ? "iek" : "ek";
  return stem + suffix;
}

TRawUTF8Array SplitHPCodes(std::string_view codes) {
  // One letter serves the whole text, and "H" wins when both occur.
  const char family = codes.find('H') != std::string_view::npos ? 'H' : 'P';
  RawUTF8 s;
  s.reserve(codes.size() + 8);
  for (char c : codes) {
    if (c == ' ') continue;
    s += c;
    // Repeats the letter for the next number, turning "H300/310" into "H300/H310" before the
    // split. The input must therefore carry the letter only before the first number.
    if (c == '/') s += family;
  }
  return SplitText(s, "/");
}

RawUTF8 JoinedHPCodesToJSON(std::string_view codes) {
  const char family = codes.find('H') != std::string_view::npos ? 'H' : 'P';
  RawUTF8 s;
  s.reserve(codes.size() + 16);
  for (char c : codes) {
    if (c == ' ') continue;
    if (c == '/') {
      // Ends the current JSON string and opens the next; the caller supplies the outermost quotes.
      s += "\",\"";
      s += family;
    } else if (c == '"' || c == '\\') {
      // keep the result a valid JSON string inside
      s += '\\';
      s += c;
    } else if (static_cast<unsigned char>(c) >= 32) {
      // Control bytes match no branch and are dropped, because JSON does not allow them raw inside
      // a string.
      s += c;
    }
  }
  return s;
}

TRawUTF8Array ExpandHPCodeList(std::string_view jsonArray) {
  TRawUTF8Array out;
  for (RawUTF8& item : JSONArrayToRawUTF8Array(jsonArray)) {
    // Items without "/" pass unchanged, while SplitHPCodes also removes blanks. Parts take the
    // place of their item: "H225" and "H300/310" give H225, H300, H310.
    if (item.find('/') == RawUTF8::npos) {
      out.push_back(std::move(item));
      continue;
    }
    for (RawUTF8& part : SplitHPCodes(item)) out.push_back(std::move(part));
  }
  return out;
}

RawUTF8 SubstanceIdentifierText(std::string_view cas, std::string_view ec, std::string_view index) {
  // The order of the tests sets the precedence. Only the test uses a trimmed copy; the number is
  // written as passed, outer blanks included.
  if (!TrimUTF8(cas).empty()) return "CAS: " + RawUTF8(cas);
  if (!TrimUTF8(ec).empty()) return "EINECS: " + RawUTF8(ec);
  if (!TrimUTF8(index).empty()) return "Index N\xC2\xB0: " + RawUTF8(index);
  return {};
}

}  // namespace ulvek
