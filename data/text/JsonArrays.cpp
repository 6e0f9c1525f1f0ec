/*
 * Reads lists out of JSON text with a cursor p that the small readers at the top move past
 * whatever they take. The splitters differ mainly in how they treat nested brackets (ignored, kept
 * as JSON text, or turned into rows) and in how they write true, false and null. A reader that
 * left p in place would keep its loop running forever. The other functions test, trim, search and
 * escape texts or build the SQL expression for a JSON member; no state is kept between calls.
 */
#include "data/text/JsonArrays.h"

#include "data/store/DataSets.h"
#include "data/text/JsonScan.h"
#include "data/text/TextUtils.h"

namespace ulvek {
namespace {

inline bool IsWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline bool IsPunctuation(char c) {
  return c == '\'' || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}';
}

// Ends a bare token (number or literal).
inline bool IsDelimiter(char c) {
  return IsWs(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"';
}

// Position after the closing quote of the string at p, or npos when unterminated.
size_t StringEnd(std::string_view s, size_t p) {
  for (size_t i = p + 1; i < s.size(); ++i) {
    if (s[i] == '\\') ++i;
    else if (s[i] == '"') return i + 1;
  }
  return std::string_view::npos;
}

// Reads the string at p (s[p] == '"'), moving p past it. An unterminated
// string runs to the end; a bad escape keeps the raw content.
RawUTF8 ReadString(std::string_view s, size_t& p) {
  size_t end = StringEnd(s, p);
  if (end == std::string_view::npos) {
    RawUTF8 rest(s.substr(p + 1));
    p = s.size();
    return rest;
  }
  std::string_view lit = s.substr(p, end - p);
  p = end;
  if (auto u = JsonUnquote(lit)) return std::move(*u);
  return RawUTF8(lit.substr(1, lit.size() - 2));
}

// Reads a bare token at p, moving p past it.
std::string_view ReadToken(std::string_view s, size_t& p) {
  size_t start = p;
  while (p < s.size() && !IsDelimiter(s[p])) ++p;
  if (p == start) ++p;  // a stray character: skip it so the reader always advances
  return s.substr(start, p - start);
}

// How true, false and null come out of the splitters.
enum class TLiterals { Bits, KeepBooleans, AsWritten };

RawUTF8 LiteralText(std::string_view token, TLiterals mode) {
  if (mode == TLiterals::AsWritten) return RawUTF8(token);
  // Both remaining modes turn null into the empty text; they differ only in true and false. The
  // match is exact, so "NULL" stays as written.
  if (token == "null") return {};
  if (mode == TLiterals::Bits) {
    if (token == "true") return "1";
    if (token == "false") return "0";
  }
  return RawUTF8(token);
}

// Reads an array or object at p as its raw JSON text (the rest of the text
// when unterminated), moving p past it.
std::string_view ReadContainer(std::string_view s, size_t& p) {
  size_t end = JsonSkipValue(s, p);
  if (end == std::string_view::npos) end = s.size();
  std::string_view raw = s.substr(p, end - p);
  p = end;
  return raw;
}

inline void SkipJsonSpace(std::string_view s, size_t& p) {
  while (p < s.size() && IsWs(s[p])) ++p;
}

}  // namespace

TRawUTF8Array ReadJSONArrayItems(std::string_view json, bool literalsAsBits) {
  TRawUTF8Array out;
  if (IsJSONEmpty(json)) return out;
  out.reserve(16);
  size_t p = 0;
  while (p < json.size()) {
    char c = json[p];
    // Brackets, braces and colons are skipped like commas, which flattens nesting: [1,[2,3]] gives
    // "1", "2", "3", and {"a":1} gives "a", "1".
    if (IsWs(c) || IsPunctuation(c)) {
      ++p;
      continue;
    }
    if (c == '"') out.push_back(ReadString(json, p));
    else out.push_back(LiteralText(ReadToken(json, p), literalsAsBits ? TLiterals::Bits : TLiterals::AsWritten));
  }
  return out;
}

// The items are views into s, so they are valid only while the caller's text lives and stays
// unchanged.
std::vector<std::string_view> JSONArrayRawItems(std::string_view s) {
  std::vector<std::string_view> items;
  size_t p = 0;
  SkipJsonSpace(s, p);
  if (p >= s.size() || s[p] != '[') return items;
  ++p;
  while (true) {
    while (p < s.size() && (IsWs(s[p]) || s[p] == ',')) ++p;
    if (p >= s.size() || s[p] == ']') break;
    size_t end = JsonSkipValue(s, p);
    // An item of length zero would leave p where it is and repeat the loop forever; the items read
    // before it are kept.
    if (end == std::string_view::npos || end == p) break;
    items.push_back(s.substr(p, end - p));
    p = end;
  }
  return items;
}

TRawUTF8Array JSONArrayToRawUTF8Array(std::string_view json) { return ReadJSONArrayItems(json, true); }

TRawUTF8Array VariantToRawUTF8Array(const nlohmann::ordered_json& value) {
  if (value.is_string()) return JSONArrayToRawUTF8Array(value.get_ref<const std::string&>());
  if (value.is_array()) {
    TRawUTF8Array out;
    out.reserve(value.size());
    // Items come out as text without JSON quotes; numbers, arrays and objects go through dump, so
    // [[1,2],3] gives "[1,2]" and "3".
    for (const auto& item : value) {
      if (item.is_string()) out.push_back(item.get<std::string>());
      else if (item.is_null()) out.emplace_back();
      else if (item.is_boolean()) out.emplace_back(item.get<bool>() ? "1" : "0");
      else out.push_back(item.dump());
    }
    return out;
  }
  return {};
}

TRawUTF8Array StringToRawUTF8Array(const QString& json) { return JSONArrayToRawUTF8Array(StringToUTF8Text(json)); }

TRawUTF8Array JSONNestedArrayToRawUTF8Array(std::string_view json) {
  TRawUTF8Array out;
  if (IsJSONEmpty(json)) return out;
  size_t p = 0;
  while (p < json.size() && static_cast<unsigned char>(json[p]) <= 32) ++p;
  // With the outer bracket consumed, a "[" met in the loop opens an item; otherwise the whole text
  // would be read as one item.
  if (p < json.size() && json[p] == '[') ++p;  // the outer array only
  while (p < json.size()) {
    char c = json[p];
    if (IsWs(c) || c == ',' || c == ']' || c == '}' || c == ':' || c == '\'') {
      ++p;
      continue;
    }
    if (c == '"') {
      out.push_back(ReadString(json, p));
    } else if (c == '[' || c == '{') {
      std::string_view raw = ReadContainer(json, p);
      // Only arrays lose their ends; an object keeps its braces. The length test keeps size() - 2
      // from wrapping on a lone bracket.
      if (raw.front() == '[') raw = raw.size() >= 2 ? raw.substr(1, raw.size() - 2) : std::string_view();
      out.emplace_back(raw);
    } else {
      out.push_back(LiteralText(ReadToken(json, p), TLiterals::KeepBooleans));
    }
  }
  return out;
}

TRawUTF8ArrayArray ParseJSONArrayOfArrays(std::string_view json) {
  TRawUTF8ArrayArray rows;
  if (IsJSONEmpty(json)) return rows;
  RawUTF8 trimmed = TrimUTF8(json);
  if (trimmed == "[[]]") return rows;
  std::string_view s = trimmed;
  size_t p = 0;
  if (s[0] == '[') ++p;   // the outer array
  bool looseRow = false;  // values outside inner arrays gather in one row
  while (p < s.size()) {
    char c = s[p];
    if (IsWs(c) || c == ',' || c == ']' || c == '}' || c == ':' || c == '\'') {
      ++p;
      continue;
    }
    if (c == '[') {
      ++p;
      TRawUTF8Array row;
      while (p < s.size()) {
        char d = s[p];
        if (IsWs(d) || d == ',' || d == ':' || d == '\'') {
          ++p;
          continue;
        }
        if (d == ']') {
          ++p;
          break;
        }
        // Only one level is opened inside a row: [[1,[2,3]]] gives one row holding "1" and
        // "[2,3]".
        if (d == '"') row.push_back(ReadString(s, p));
        else if (d == '[' || d == '{') row.emplace_back(ReadContainer(s, p));
        else if (d == '}') ++p;
        else row.push_back(LiteralText(ReadToken(s, p), TLiterals::Bits));
      }
      rows.push_back(std::move(row));
      looseRow = false;
      continue;
    }
    if (c == '{') {
      ReadContainer(s, p);  // objects are not rows
      continue;
    }
    // The flag makes neighbouring loose values share a row until an inner array interrupts them:
    // [1,2,[3],4] gives the rows {1,2}, {3} and {4}.
    if (!looseRow) {
      rows.emplace_back();
      looseRow = true;
    }
    if (c == '"') rows.back().push_back(ReadString(s, p));
    else rows.back().push_back(LiteralText(ReadToken(s, p), TLiterals::Bits));
  }
  return rows;
}

TRawUTF8ArrayArray VariantToArrayOfArrays(const nlohmann::ordered_json& value) {
  if (value.is_string()) return ParseJSONArrayOfArrays(value.get_ref<const std::string&>());
  if (value.is_array()) return ParseJSONArrayOfArrays(value.dump());
  return {};
}

void JSONArrayColumn(std::string_view text, int column, TRawUTF8Array& result) {
  if (text.empty()) return;
  if (!text.starts_with("[[")) {
    if (text.find(';') != std::string_view::npos) result = SplitAtSeparator(text, ";");
    else if (text[0] == '[') result = JSONArrayToRawUTF8Array(text);
    else result = TRawUTF8Array{RawUTF8(text)};
    return;
  }
  // From here a negative column ends with an empty result, unlike an empty text, which returned
  // before touching it.
  result.clear();
  if (column < 0) return;
  // Each row gives one entry, so positions match row numbers: column 1 of [["a","b"],["c"]] is "b"
  // and "".
  for (auto& row : ParseJSONArrayOfArrays(text))
    result.push_back(static_cast<size_t>(column) < row.size() ? std::move(row[column]) : RawUTF8());
}

TRawUTF8Array SplitAtSeparator(std::string_view text, std::string_view separator) { return SplitText(text, separator); }

bool IsJSONEmpty(std::string_view text) {
  if (text == "{}" || text == "[]" || text == "null") return true;
  // Without the cast, bytes of UTF-8 sequences would be negative where char is signed and would
  // pass as blanks.
  for (char c : text)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

// A string is judged by the JSON text it holds, so the string "[]" is empty; numbers and booleans
// are not, 0 and false included.
bool IsJSONVariantEmpty(const nlohmann::ordered_json& value) {
  if (value.is_null()) return true;
  if (value.is_string()) return IsJSONEmpty(value.get_ref<const std::string&>());
  if (value.is_array() || value.is_object()) return value.empty();
  return false;
}

bool IsJSONArrayOrObject(std::string_view text) {
  return text.size() >= 2 && (text.front() == '[' || text.front() == '{') && (text.back() == ']' || text.back() == '}');
}

bool IsJSONObjectArray(std::string_view text) {
  return text.size() >= 4 && text.starts_with("[{") && text.ends_with("}]");
}

void SkipJSONPunctuation(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsPunctuation(text[pos])) ++pos;
}

RawUTF8 RemoveEnclosingChars(std::string_view text, std::string_view opening, std::string_view closing) {
  if (opening.empty() || closing.empty()) return RawUTF8(text);
  if (!text.empty() && text.front() == opening.front()) text.remove_prefix(1);
  // Tested on what the first cut left, so a single character cannot be removed twice. The two ends
  // are independent: "[a" still loses its bracket.
  if (!text.empty() && text.back() == closing.front()) text.remove_suffix(1);
  return RawUTF8(text);
}

RawUTF8 TextBetween(std::string_view start, std::string_view end, std::string_view text) {
  return UTF8Between(start, end, text);
}

int IndexOfRawUTF8(std::string_view text, const TRawUTF8Array& items, int highIndex) {
  // The limit is cut to the last index; an empty list or a negative highIndex gives a negative
  // limit and the loop does not run.
  int last = std::min<int>(highIndex, static_cast<int>(items.size()) - 1);
  for (int i = 0; i <= last; ++i)
    if (items[i] == text) return i;
  return -1;
}

int RowIndexByColumn(std::string_view text, const TRawUTF8ArrayArray& rows, int column) {
  // Must come before the cast to size_t, which would turn a negative column into a huge one. Rows
  // too short for the column are passed over.
  if (column < 0) return -1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (static_cast<size_t>(column) < rows[i].size() && rows[i][column] == text) return static_cast<int>(i);
  return -1;
}

RawUTF8 EscapeJSONString(std::string_view text, bool addQuotes) {
  bool needs = false;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32 || c == '"' || c == '\\') {
      needs = true;
      break;
    }
  if (!needs) return addQuotes ? "\"" + RawUTF8(text) + "\"" : RawUTF8(text);
  RawUTF8 q = JsonQuote(text);
  // JsonQuote puts quotes round its result, so they are cut off when the caller wants none.
  return addQuotes ? q : q.substr(1, q.size() - 2);
}

RawUTF8 EscapeJSONText(std::string_view text) { return EscapeJSONString(text, false); }

RawUTF8 QuoteJSONString(std::string_view text) {
  // only a real enclosing pair counts: a lone quote at one end is content
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return JsonQuote(text);
}

RawUTF8 JSONFieldSQL(const QString& key, TSqlDBKind kind, bool addAlias) {
  return JSONFieldSQLText(StringToUTF8Text(key), kind, addAlias);
}

RawUTF8 JSONFieldSQLText(std::string_view key, TSqlDBKind kind, bool addAlias) {
  // the key goes into SQL text: only plain names are accepted
  if (!IsSafeSQLName(key)) return "NULL";
  RawUTF8 k(key);
  RawUTF8 expr;
  // With the key "price" and an alias, SQLite gets JsonGet(data,'price') as price and PostgreSQL
  // data->>'price' as price. A refused key has already returned plain NULL, without an alias.
  switch (kind) {
    case TSqlDBKind::PostgreSQL: expr = "data->>'" + k + "'"; break;
    case TSqlDBKind::MSSQL: expr = "JSON_Value(data,'$." + k + "')"; break;
    case TSqlDBKind::SQLite: expr = "JsonGet(data,'" + k + "')"; break;
    case TSqlDBKind::Other: expr = k; break;
  }
  if (addAlias) expr += " as " + k;
  return expr;
}

RawUTF8 FilterChars(std::string_view text, std::string_view chars) {
  bool set[256] = {};
  // The table is indexed by byte, so a multi-byte character in chars would admit each of its bytes
  // singly. The cast keeps the index from being negative.
  for (char c : chars) set[static_cast<unsigned char>(c)] = true;
  RawUTF8 out;
  out.reserve(text.size());
  for (char c : text)
    if (set[static_cast<unsigned char>(c)]) out += c;
  return out;
}

RawUTF8 DigitsOnly(std::string_view text) { return FilterChars(text, "0123456789"); }

namespace {
// Byte offset of the n-th character (or the text size).
size_t CharOffset(std::string_view text, size_t n) {
  size_t p = 0;
  while (p < text.size() && n > 0) {
    // A character is its first byte plus the continuation bytes (10xxxxxx) after it: in "čaj",
    // whose first letter takes two bytes, n = 1 gives offset 2.
    ++p;
    while (p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) ++p;
    --n;
  }
  return p;
}
// Counts the bytes that start a character, so the 4 bytes of "čaj" make 3.
size_t CharCount(std::string_view text) {
  size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}
}  // namespace

RawUTF8 LeftText(std::string_view text, int count) {
  if (count <= 0) return {};
  // A count beyond the end gives the whole text, as CharOffset stops at the text size.
  return RawUTF8(text.substr(0, CharOffset(text, static_cast<size_t>(count))));
}

RawUTF8 RightText(std::string_view text, int count) {
  if (count <= 0) return {};
  size_t total = CharCount(text);
  // Keeps the unsigned subtraction below from wrapping. For "čaj" and 2, total is 3 and the cut
  // falls behind 1 character, giving "aj".
  if (static_cast<size_t>(count) >= total) return RawUTF8(text);
  return RawUTF8(text.substr(CharOffset(text, total - static_cast<size_t>(count))));
}

}  // namespace ulvek
