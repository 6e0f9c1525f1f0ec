/*
 * Validates JSON text strictly and then exposes it as a table of rows, each kept as a view of its
 * stretch of text. TJsonTable::Read runs StrictScanner over the whole text, which also collects
 * the items of the outermost array as rows; the compact form goes through ReadCompact, which cuts
 * the flat value list into rows. ReadRow later splits one row into cells, and TJsonCell decodes a
 * value only when asked. The walkers used after validation, ForEachItem and ForEachMember, rely on
 * that check and do little of their own. Cells and rows point into the caller's text or the
 * table's wrapped copy, so both must stay alive and unchanged while they are in use.
 */
#include "data/text/JsonTable.h"
#include "data/base/UlvekTypes.h"

#include <cctype>
#include <charconv>
#include <cstring>

namespace ulvek {
namespace {

// The outermost container has depth 0, so 512 nested levels pass and the 513th is refused.
constexpr int kMaxDepth = 512;  // deeper nesting is refused rather than risking the stack

inline bool IsBlankCell(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline size_t SkipBlanks(std::string_view s, size_t p) {
  while (p < s.size() && IsBlankCell(s[p])) ++p;
  return p;
}

// ASCII characters a string holds as they are: not a quote, a backslash or a control character.
struct TPlainChars {
  // Bytes from 0x80 up stay false, which ends a plain run and sends them to the UTF-8 check.
  bool v[256] = {};
  constexpr TPlainChars() {
    for (int c = 0x20; c < 0x80; ++c) v[c] = c != '"' && c != '\\';
  }
  constexpr bool operator[](unsigned char c) const { return v[c]; }
};
constexpr TPlainChars kPlain;

// A strict scanner: every routine answers the position after what it read,
// or npos when the text breaks the grammar.
class StrictScanner {
 public:
  explicit StrictScanner(std::string_view s) : s_(s) {}

  // Items of the outermost array are collected here when set.
  std::vector<std::string_view>* TopItems = nullptr;

  // Object and Array call back into this with depth + 1, and they alone enforce the limit. Blanks
  // before the value are skipped, those after it are left to the caller.
  size_t Value(size_t p, int depth) {
    p = SkipBlanks(s_, p);
    if (p >= s_.size()) return npos;
    switch (s_[p]) {
      case '"': return String(p);
      case '{': return Object(p, depth);
      case '[': return Array(p, depth);
      case 't': return Literal(p, "true");
      case 'f': return Literal(p, "false");
      case 'n': return Literal(p, "null");
      default: return Number(p);
    }
  }

  size_t String(size_t p) {
    ++p;  // opening quote
    while (p < s_.size()) {
      // plain characters in runs: the bulk of every text
      const size_t end = s_.size();
      // Testing p + 4 against the end first keeps all four lookups inside the text; the loop after
      // it takes the remaining characters singly.
      while (p + 4 <= end && kPlain[static_cast<unsigned char>(s_[p])] &&
             kPlain[static_cast<unsigned char>(s_[p + 1])] && kPlain[static_cast<unsigned char>(s_[p + 2])] &&
             kPlain[static_cast<unsigned char>(s_[p + 3])])
        p += 4;
      while (p < end && kPlain[static_cast<unsigned char>(s_[p])]) ++p;
      if (p >= end) break;
      unsigned char c = static_cast<unsigned char>(s_[p]);
      if (c == '"') return p + 1;
      if (c < 0x20) return npos;
      if (c == '\\') {
        if (++p >= s_.size()) return npos;
        switch (s_[p]) {
          case '"':
          case '\\':
          case '/':
          case 'b':
          case 'f':
          case 'n':
          case 'r':
          case 't': ++p; break;
          case 'u': {
            // surrogates only in pairs, as the JSON library requires
            int unit = Hex(p + 1);
            if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return npos;
            p += 5;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
              if (p + 1 >= s_.size() || s_[p] != '\\' || s_[p + 1] != 'u') return npos;
              int low = Hex(p + 2);
              if (low < 0xDC00 || low > 0xDFFF) return npos;
              p += 6;
            }
            break;
          }
          default: return npos;
        }
        continue;
      }
      if (c < 0x80) {
        ++p;
        continue;
      }
      size_t n = Utf8Sequence(p);
      if (n == 0) return npos;
      p += n;
    }
    return npos;
  }

  static constexpr size_t npos = std::string_view::npos;

 private:
  // Four hex digits at p as a number; -1 when they are not.
  int Hex(size_t p) const {
    if (p + 4 > s_.size()) return -1;
    int v = 0;
    for (size_t i = p; i < p + 4; ++i) {
      unsigned char c = static_cast<unsigned char>(s_[i]);
      if (!std::isxdigit(c)) return -1;
      // Setting bit 0x20 folds upper case onto lower case, so A and a both give 10.
      v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
  }

  // Length of a well-formed UTF-8 sequence at p (no overlongs, surrogates or
  // code points above U+10FFFF); 0 when malformed.
  size_t Utf8Sequence(size_t p) const {
    // Reading past the end yields 0, which is no continuation byte, so a sequence cut off by the
    // end of the text counts as malformed.
    auto at = [&](size_t i) -> unsigned char { return p + i < s_.size() ? static_cast<unsigned char>(s_[p + i]) : 0; };
    unsigned char c = at(0);
    auto cont = [&](size_t i) { return (at(i) & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    // The narrower ranges for the second byte carry the rules: after E0 at least A0 and after F0
    // at least 90 exclude overlong forms, after ED at most 9F excludes surrogates, and after F4 at
    // most 8F keeps the result within U+10FFFF. C0, C1 and F5 upwards match no branch.
    if (c == 0xE0) return (at(1) >= 0xA0 && at(1) <= 0xBF && cont(2)) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return (cont(1) && cont(2)) ? 3 : 0;
    if (c == 0xED) return (at(1) >= 0x80 && at(1) <= 0x9F && cont(2)) ? 3 : 0;
    if (c == 0xF0) return (at(1) >= 0x90 && at(1) <= 0xBF && cont(2) && cont(3)) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return (cont(1) && cont(2) && cont(3)) ? 4 : 0;
    if (c == 0xF4) return (at(1) >= 0x80 && at(1) <= 0x8F && cont(2) && cont(3)) ? 4 : 0;
    return 0;
  }

  size_t Object(size_t p, int depth) {
    if (depth >= kMaxDepth) return npos;
    p = SkipBlanks(s_, p + 1);
    if (p < s_.size() && s_[p] == '}') return p + 1;
    while (true) {
      if (p >= s_.size() || s_[p] != '"') return npos;
      p = String(p);
      if (p == npos) return npos;
      p = SkipBlanks(s_, p);
      if (p >= s_.size() || s_[p] != ':') return npos;
      p = Value(p + 1, depth + 1);
      if (p == npos) return npos;
      p = SkipBlanks(s_, p);
      if (p >= s_.size()) return npos;
      if (s_[p] == '}') return p + 1;
      if (s_[p] != ',') return npos;
      // The loop head demands a quote next, so a comma before the closing brace fails.
      p = SkipBlanks(s_, p + 1);
    }
  }

  size_t Array(size_t p, int depth) {
    if (depth >= kMaxDepth) return npos;
    p = SkipBlanks(s_, p + 1);
    if (p < s_.size() && s_[p] == ']') return p + 1;
    while (true) {
      size_t start = SkipBlanks(s_, p);
      p = Value(start, depth + 1);
      if (p == npos) return npos;
      // Depth 0 limits the collection to the outermost array. Items are stored without surrounding
      // blanks, and those gathered before an error remain in the list, so the caller has to clear
      // it on failure.
      if (depth == 0 && TopItems) TopItems->push_back(s_.substr(start, p - start));
      p = SkipBlanks(s_, p);
      if (p >= s_.size()) return npos;
      if (s_[p] == ']') return p + 1;
      if (s_[p] != ',') return npos;
      ++p;
    }
  }

  size_t Literal(size_t p, const char* word) const {
    size_t n = std::strlen(word);
    // Only the word's own length is compared; in [truex] the x is refused by Array, which expects
    // a comma or a bracket there.
    return s_.compare(p, n, word) == 0 ? p + n : npos;
  }

  size_t Number(size_t start) const {
    size_t p = start;
    auto digit = [&](size_t i) { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; };
    if (p < s_.size() && s_[p] == '-') ++p;
    if (!digit(p)) return npos;
    if (s_[p] == '0') {
      ++p;
    } else {
      while (digit(p)) ++p;
    }
    if (p < s_.size() && s_[p] == '.') {
      ++p;
      if (!digit(p)) return npos;
      while (digit(p)) ++p;
    }
    bool exponent = p < s_.size() && (s_[p] == 'e' || s_[p] == 'E');
    if (exponent) {
      ++p;
      if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
      if (!digit(p)) return npos;
      while (digit(p)) ++p;
    }
    // a number beyond the range of a double is refused, as the JSON library does
    if ((exponent || p - start > 300) && Overflows(s_.substr(start, p - start))) return npos;
    return p;
  }

  static bool Overflows(std::string_view n) {
    double v = 0;
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
    // The conversion reports numbers that are too large and too close to zero with the same error,
    // so the digits have to tell them apart; only the too large ones are refused.
    if (ec != std::errc::result_out_of_range) return false;
    // out of range either way: too large when the first significant digit stands at 10^1 or above
    size_t i = n[0] == '-' ? 1 : 0;
    // Counts the place of the first significant digit relative to the point: 250 gives 3, 0.004
    // gives -2.
    int64_t magnitude = 0;
    bool seen = false, point = false;
    for (; i < n.size() && n[i] != 'e' && n[i] != 'E'; ++i) {
      if (n[i] == '.') {
        point = true;
        continue;
      }
      if (!seen && n[i] != '0') seen = true;
      if (seen && !point) ++magnitude;
      if (!seen && point) --magnitude;
    }
    int64_t exp = 0;
    if (i < n.size()) {
      std::string_view e = n.substr(i + 1);
      // std::from_chars accepts a minus sign but no plus sign.
      if (!e.empty() && e[0] == '+') e.remove_prefix(1);
      auto r = std::from_chars(e.data(), e.data() + e.size(), exp);
      // An exponent too long for 64 bits decides by its sign alone.
      if (r.ec == std::errc::result_out_of_range) return e[0] != '-';
    }
    return magnitude + exp > 1;
  }

  std::string_view s_;
};


// Walks the items of a valid array text; f(raw item) for each.
template <class F>
void ForEachItem(std::string_view array, F&& f) {
  // Starts behind the opening bracket without checking that there is one. Nested containers are
  // passed to f as single items, since JsonSkipValue steps over them whole.
  size_t p = SkipBlanks(array, 1);
  if (p < array.size() && array[p] == ']') return;
  while (p < array.size()) {
    p = SkipBlanks(array, p);
    size_t end = JsonSkipValue(array, p);
    if (end == std::string_view::npos) return;
    f(array.substr(p, end - p));
    p = SkipBlanks(array, end);
    if (p >= array.size() || array[p] != ',') return;
    ++p;
  }
}

// Walks the members of a valid object text; f(raw key without quotes, raw value).
template <class F>
void ForEachMember(std::string_view object, F&& f) {
  size_t p = SkipBlanks(object, 1);
  while (p < object.size() && object[p] == '"') {
    size_t keyEnd = JsonSkipValue(object, p);
    if (keyEnd == std::string_view::npos) return;
    std::string_view key = object.substr(p + 1, keyEnd - p - 2);
    // The colon is assumed rather than tested, which holds only for text that was validated
    // before.
    p = SkipBlanks(object, keyEnd) + 1;  // past ':'
    p = SkipBlanks(object, p);
    size_t end = JsonSkipValue(object, p);
    if (end == std::string_view::npos) return;
    f(key, object.substr(p, end - p));
    p = SkipBlanks(object, end);
    if (p >= object.size() || object[p] != ',') return;
    p = SkipBlanks(object, p + 1);
  }
}

std::optional<int64_t> ParseInteger(std::string_view t) {
  if (t.empty()) return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be consumed, so 12.0 and 1e3 give nullopt although they are whole numbers,
  // as does anything outside the int64 range.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace

bool IsStrictJson(std::string_view text) {
  StrictScanner sc(text);
  size_t end = sc.Value(0, 0);
  // Value stops after the first value; only blanks may follow, so that {} {} is refused.
  return end != StrictScanner::npos && SkipBlanks(text, end) == text.size();
}

bool IsStrictJsonObject(std::string_view text) {
  size_t p = SkipBlanks(text, 0);
  return p < text.size() && text[p] == '{' && IsStrictJson(text);
}

// The text must be a single value without blanks around it, because the kind is taken from the
// first character.
TJsonCell JsonCellOf(std::string_view raw) { return {JsonKindOfScanned(raw), raw}; }

std::string TJsonCell::Text() const {
  std::string out;
  TextInto(out);
  return out;
}

void TJsonCell::TextInto(std::string& out) const {
  out.clear();
  switch (Kind) {
    case TJsonValueKind::Missing:
    case TJsonValueKind::Null: return;
    case TJsonValueKind::String: break;
    // Objects, arrays, numbers and booleans are copied exactly as written, inner blanks included.
    default: out.assign(Raw); return;
  }
  JsonUnquoteInto(Raw, out);  // the text was checked strictly before
}

std::optional<int64_t> TJsonCell::Int64() const {
  if (Kind == TJsonValueKind::Number) return ParseInteger(Raw);
  if (Kind == TJsonValueKind::String) {
    // Relies on Raw holding both quotes. The digits are not unescaped, so a string that spells one
    // as an escape gives nullopt.
    std::string_view inner = Raw.substr(1, Raw.size() - 2);
    if (inner.find('\\') != std::string_view::npos) return std::nullopt;
    if (!inner.empty() && inner[0] == '+') return std::nullopt;
    return ParseInteger(inner);
  }
  return std::nullopt;
}

TJsonCell TJsonRow::Find(std::string_view name) const {
  // An exact match anywhere in the row wins over a caseless one before it: with the keys ID and
  // id, asking for id finds the second. Among equal keys the first counts.
  for (size_t i = 0; i < Cells.size() && i < Keys.size(); ++i)
    if (Keys[i] == name) return Cells[i];
  for (size_t i = 0; i < Cells.size() && i < Keys.size(); ++i)
    if (EqualsNoCaseASCII(Keys[i], name)) return Cells[i];
  return {};
}

bool TJsonTable::Read(std::string_view text) {
  names_.clear();
  rows_.clear();
  owned_.clear();
  compact_ = false;
  size_t first = SkipBlanks(text, 0);
  size_t last = text.size();
  while (last > first && IsBlankCell(text[last - 1])) --last;
  std::string_view body = text.substr(first, last - first);

  if (body.empty()) return true;
  // The lookup comes before the full check, so an object without a fieldCount is not validated
  // twice; it falls through and is wrapped as a single row.
  if (body[0] == '{' && JsonFindMember(body, "fieldCount").Kind != TJsonValueKind::Missing && IsStrictJson(body))
    return ReadCompact(body);
  if (body[0] != '[') {
    // anything else is read as the items of an array
    owned_.reserve(body.size() + 2);
    // Wrapping also accepts rows listed without brackets: {"id":1},{"id":2} becomes an array of
    // two rows. From here on the row views point into owned_, so it must not change until the next
    // Read.
    owned_ += '[';
    owned_.append(body);
    owned_ += ']';
    body = owned_;
  }
  StrictScanner scanner(body);
  scanner.TopItems = &rows_;
  size_t end = scanner.Value(0, 0);
  // The array has to end exactly at the end of the body. The text 1],[2 wraps to [1],[2], where
  // the scan stops after the first array, and is refused here.
  if (end == StrictScanner::npos || end != body.size()) {
    rows_.clear();
    return false;
  }
  // an array whose first item is a compact table reads as that table
  if (!rows_.empty() && rows_[0][0] == '{' && JsonFindMember(rows_[0], "fieldCount").Kind != TJsonValueKind::Missing) {
    // The view is copied out before rows_ is cleared; the text it points to is not affected.
    // Further items of the outer array are ignored.
    std::string_view table = rows_[0];
    rows_.clear();
    return ReadCompact(table);
  }
  if (!rows_.empty() && rows_[0][0] == '{')
    ForEachMember(rows_[0], [&](std::string_view key, std::string_view) { names_.emplace_back(key); });
  return true;
}

bool TJsonTable::ReadCompact(std::string_view object) {
  compact_ = true;
  std::optional<int64_t> fieldCount;
  std::string_view values;
  ForEachMember(object, [&](std::string_view key, std::string_view value) {
    if (EqualsNoCaseASCII(key, "fieldCount")) fieldCount = TJsonCell{JsonKindOfScanned(value), value}.Int64();
    else if (EqualsNoCaseASCII(key, "values") && !value.empty() && value[0] == '[') values = value;
  });
  // Nothing has been added to names_ or rows_ yet, so returning here leaves both empty. An array
  // found under values has at least its two brackets, so an empty view means there was none.
  if (!fieldCount || *fieldCount <= 0 || *fieldCount > 4096 || values.empty()) return false;
  const size_t fc = static_cast<size_t>(*fieldCount);
  size_t index = 0;
  const char* rowStart = nullptr;
  ForEachItem(values, [&](std::string_view item) {
    if (index < fc) {
      names_.push_back(TJsonCell{JsonKindOfScanned(item), item}.Text());
    } else {
      // With two fields, values 0 and 1 are the names, value 2 opens the first row and value 3
      // closes it. The stored row runs from the first cell's start to the last cell's end,
      // separators included, for example 1,"{}".
      size_t column = (index - fc) % fc;
      if (column == 0) rowStart = item.data();
      if (column == fc - 1) rows_.emplace_back(rowStart, static_cast<size_t>(item.data() + item.size() - rowStart));
    }
    ++index;
  });
  // a table whose values do not fill whole rows is not one
  if (index < fc || (index - fc) % fc != 0) {
    names_.clear();
    rows_.clear();
    return false;
  }
  return true;
}

// The vectors are cleared, not replaced, so a reused row keeps its capacity. Keys of a compact
// table view names_, those of row objects view the text; another Read invalidates them.
bool TJsonTable::ReadRow(int row, TJsonRow& out) const {
  out.Cells.clear();
  out.Keys.clear();
  out.Object = false;
  if (row < 0 || row >= RowCount()) return false;
  std::string_view r = rows_[row];
  if (compact_) {
    // the row's values, separated by commas
    size_t p = 0;
    for (size_t c = 0; c < names_.size() && p < r.size(); ++c) {
      p = SkipBlanks(r, p);
      size_t end = JsonSkipValue(r, p);
      if (end == std::string_view::npos) break;
      out.Cells.push_back({JsonKindOfScanned(r.substr(p, end - p)), r.substr(p, end - p)});
      out.Keys.emplace_back(names_[c]);
      // After the last cell this lands beyond the row's end, which stops the loop.
      p = SkipBlanks(r, end) + 1;  // past the comma
    }
    out.Object = true;
    return true;
  }
  if (r[0] == '{') {
    out.Object = true;
    ForEachMember(r, [&](std::string_view key, std::string_view value) {
      out.Keys.push_back(key);
      out.Cells.push_back({JsonKindOfScanned(value), value});
    });
  } else if (r[0] == '[') {
    // a row written as an array: cells by position only
    ForEachItem(r, [&](std::string_view value) {
      // An empty key keeps Keys and Cells the same length.
      out.Keys.emplace_back();
      out.Cells.push_back({JsonKindOfScanned(value), value});
    });
  }
  // An item that is neither object nor array still counts as a row in range: true, with no cells
  // and Object false.
  return true;
}

TJsonCell TJsonTable::Cell(int row, std::string_view name) const {
  TJsonRow r;
  // The result can be ignored because ReadRow empties the row first, so a row out of range ends as
  // a Missing cell. Every call decodes the whole row, so reading several columns is cheaper
  // through ReadRow and Find.
  ReadRow(row, r);
  return r.Find(name);
}

std::vector<TJsonCell> TJsonTable::RowCells(int row) const {
  TJsonRow r;
  ReadRow(row, r);
  return r.Cells;
}

}  // namespace ulvek
