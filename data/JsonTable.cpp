/*
 * Turns a JSON text into rows of cells in two passes. StrictScanner first checks the grammar of
 * the whole text, then light walkers built on JsonSkipValue cut it into raw slices; the walkers
 * check little themselves and rely on that first pass. Read chooses between ReadCompact and
 * ReadObjects, which both fill one flat member list that the rows address by start and count.
 * Cells are views into text_, so those handed out earlier must not be used after the next Read.
 */
#include "data/JsonTable.h"

#include <cctype>
#include <charconv>
#include <cstring>

namespace ulvek {
namespace {

constexpr int kMaxDepth = 512;  // deeper nesting is refused rather than risking the stack

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline size_t SkipBlanks(std::string_view s, size_t p) {
  while (p < s.size() && IsBlank(s[p])) ++p;
  return p;
}

// Only A to Z are folded; bytes of non-ASCII letters must match exactly, so an upper and a lower
// case umlaut count as different.
inline bool EqualsNoCaseASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// A strict scanner: every routine answers the position after what it read,
// or npos when the text breaks the grammar.
class StrictScanner {
 public:
  explicit StrictScanner(std::string_view s) : s_(s) {}

  // Skips blanks before the value but not after it; the caller deals with what follows. Any other
  // first character goes to Number, which refuses it unless it is a digit or a minus sign.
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
      unsigned char c = static_cast<unsigned char>(s_[p]);
      if (c == '"') return p + 1;
      // JSON allows control characters in a string only in escaped form, so a raw tab or line
      // break fails here.
      if (c < 0x20) return npos;
      if (c == '\\') {
        if (++p >= s_.size()) return npos;
        switch (s_[p]) {
          case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': ++p; break;
          case 'u':
            // p stands on the u, so the four hex digits are at p + 1 to p + 4 and the last of them
            // must still be inside the text.
            if (p + 4 >= s_.size()) return npos;
            for (int i = 1; i <= 4; ++i)
              if (!std::isxdigit(static_cast<unsigned char>(s_[p + i]))) return npos;
            p += 5;
            break;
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
  // Length of a well-formed UTF-8 sequence at p (no overlongs, surrogates or
  // code points above U+10FFFF); 0 when malformed.
  size_t Utf8Sequence(size_t p) const {
    // Reading past the end gives 0, which is never a continuation byte, so a sequence cut off by
    // the end of the text fails without a length check of its own.
    auto at = [&](size_t i) -> unsigned char { return p + i < s_.size() ? static_cast<unsigned char>(s_[p + i]) : 0; };
    unsigned char c = at(0);
    auto cont = [&](size_t i) { return (at(i) & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    // The second byte has a narrower range after some lead bytes: E0 80 would start an overlong
    // form, ED A0 would start the surrogate U+D800, and F4 90 would start U+110000.
    if (c == 0xE0) return (at(1) >= 0xA0 && at(1) <= 0xBF && cont(2)) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return (cont(1) && cont(2)) ? 3 : 0;
    if (c == 0xED) return (at(1) >= 0x80 && at(1) <= 0x9F && cont(2)) ? 3 : 0;
    if (c == 0xF0) return (at(1) >= 0x90 && at(1) <= 0xBF && cont(2) && cont(3)) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return (cont(1) && cont(2) && cont(3)) ? 4 : 0;
    if (c == 0xF4) return (at(1) >= 0x80 && at(1) <= 0x8F && cont(2) && cont(3)) ? 4 : 0;
    return 0;
  }

  size_t Object(size_t p, int depth) {
    // The outermost value has depth 0, so 512 nested levels pass and the 513th is refused.
    if (depth >= kMaxDepth) return npos;
    p = SkipBlanks(s_, p + 1);
    // A closing brace directly after the opening one is accepted only here. After a comma the loop
    // demands a quote, so {"a":1,} fails.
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
      p = SkipBlanks(s_, p + 1);
    }
  }

  size_t Array(size_t p, int depth) {
    if (depth >= kMaxDepth) return npos;
    p = SkipBlanks(s_, p + 1);
    if (p < s_.size() && s_[p] == ']') return p + 1;
    while (true) {
      // After a comma another value is required: in [1,] the bracket reaches Number and is
      // refused.
      p = Value(p, depth + 1);
      if (p == npos) return npos;
      p = SkipBlanks(s_, p);
      if (p >= s_.size()) return npos;
      if (s_[p] == ']') return p + 1;
      if (s_[p] != ',') return npos;
      ++p;
    }
  }

  size_t Literal(size_t p, const char* word) const {
    size_t n = std::strlen(word);
    // compare stops at the end of the text, so a cut-off "tru" is simply unequal. For "truex" this
    // answers the position of the x, which the caller then refuses.
    return s_.compare(p, n, word) == 0 ? p + n : npos;
  }

  size_t Number(size_t p) const {
    auto digit = [&](size_t i) { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; };
    if (p < s_.size() && s_[p] == '-') ++p;
    if (!digit(p)) return npos;
    // A leading zero ends the integer part, so for 01 the scan stops at the 1 and the caller
    // refuses what is left.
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
    if (p < s_.size() && (s_[p] == 'e' || s_[p] == 'E')) {
      ++p;
      if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
      if (!digit(p)) return npos;
      while (digit(p)) ++p;
    }
    return p;
  }

  std::string_view s_;
};

// The first character is enough to tell the kind, because the text has already passed the strict
// scanner.
TJsonValueKind KindOf(std::string_view raw) {
  if (raw.empty()) return TJsonValueKind::Missing;
  switch (raw[0]) {
    case '"': return TJsonValueKind::String;
    case '{': return TJsonValueKind::Object;
    case '[': return TJsonValueKind::Array;
    case 'n': return TJsonValueKind::Null;
    case 't': return TJsonValueKind::True;
    case 'f': return TJsonValueKind::False;
    default: return TJsonValueKind::Number;
  }
}

// Walks the items of a valid array text; f(raw item) for each.
template <class F>
void ForEachItem(std::string_view array, F&& f) {
  // Starts behind the opening bracket; an empty array returns without calling f.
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

// Walks the members of a valid object text; f(raw key with quotes, raw value).
template <class F>
void ForEachMember(std::string_view object, F&& f) {
  size_t p = SkipBlanks(object, 1);
  while (p < object.size() && object[p] == '"') {
    size_t keyEnd = JsonSkipValue(object, p);
    if (keyEnd == std::string_view::npos) return;
    std::string_view key = object.substr(p, keyEnd - p);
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

// Takes a string with its quotes. Decoding runs only when there is a backslash, and if it fails
// the undecoded inner text is used.
std::string KeyText(std::string_view quoted) {
  std::string_view inner = quoted.substr(1, quoted.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  return JsonUnquote(quoted).value_or(std::string(inner));
}

std::optional<int64_t> ParseInteger(std::string_view t) {
  if (t.empty()) return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be consumed, so 1.0, 1e3 and numbers beyond 64 bits give nullopt instead
  // of a truncated value.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace

bool IsStrictJson(std::string_view text) {
  StrictScanner sc(text);
  size_t end = sc.Value(0, 0);
  // Only blanks may follow the value, so "1 2" is refused although its first value is fine.
  return end != StrictScanner::npos && SkipBlanks(text, end) == text.size();
}

bool IsStrictJsonObject(std::string_view text) {
  size_t p = SkipBlanks(text, 0);
  return p < text.size() && text[p] == '{' && IsStrictJson(text);
}

std::string TJsonCell::Text() const {
  switch (Kind) {
    case TJsonValueKind::Missing:
    case TJsonValueKind::Null: return {};
    case TJsonValueKind::String: {
      std::string_view inner = Raw.substr(1, Raw.size() - 2);
      if (inner.find('\\') == std::string_view::npos) return std::string(inner);
      return JsonUnquote(Raw).value_or(std::string{});
    }
    default: return std::string(Raw);
  }
}

std::optional<int64_t> TJsonCell::Int64() const {
  if (Kind == TJsonValueKind::Number) return ParseInteger(Raw);
  if (Kind == TJsonValueKind::String) {
    std::string_view inner = Raw.substr(1, Raw.size() - 2);
    if (inner.find('\\') != std::string_view::npos) return std::nullopt;
    if (!inner.empty() && inner[0] == '+') return std::nullopt;
    return ParseInteger(inner);
  }
  return std::nullopt;
}

bool TJsonTable::Read(std::string_view text) {
  // The members hold views into text_, so they are dropped before it is replaced. This also leaves
  // no rows from an earlier read if this one fails.
  names_.clear();
  members_.clear();
  rows_.clear();
  compact_ = false;
  size_t first = SkipBlanks(text, 0);
  size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) --last;
  std::string_view body = text.substr(first, last - first);

  text_.clear();
  if (body.empty()) {
    // An empty or blank text is a valid table with no rows, and Read answers true for it.
    text_ = "[]";
  } else if (body[0] == '[') {
    text_.assign(body);
  } else if (body[0] == '{' && IsStrictJson(body) && JsonFindMember(body, "fieldCount").Kind != TJsonValueKind::Missing) {
    text_.assign(body);
  } else {
    // anything else is read as the items of an array
    text_.reserve(body.size() + 2);
    // The brackets also let several row objects separated by commas read as rows: {"a":1},{"a":2}
    // becomes an array of two.
    text_ += '[';
    text_.append(body);
    text_ += ']';
  }
  std::string_view s = text_;
  if (!IsStrictJson(s)) return false;

  if (s[0] == '{') return ReadCompact(s);
  // an array whose first item is a compact table reads as that table
  std::string_view firstItem;
  ForEachItem(s, [&](std::string_view item) {
    // An item is never empty, so an empty firstItem means that none has been seen yet.
    if (firstItem.empty()) firstItem = item;
  });
  if (!firstItem.empty() && firstItem[0] == '{' &&
      JsonFindMember(firstItem, "fieldCount").Kind != TJsonValueKind::Missing)
    return ReadCompact(firstItem);
  return ReadObjects(s);
}

bool TJsonTable::ReadCompact(std::string_view object) {
  compact_ = true;
  std::optional<int64_t> fieldCount;
  std::string_view values;
  ForEachMember(object, [&](std::string_view key, std::string_view value) {
    std::string k = KeyText(key);
    // Member names match in any ASCII case, and when one is repeated the later one replaces the
    // earlier.
    if (EqualsNoCaseASCII(k, "fieldCount")) fieldCount = TJsonCell{KindOf(value), value}.Int64();
    else if (EqualsNoCaseASCII(k, "values") && !value.empty() && value[0] == '[') values = value;
  });
  // The upper limit also keeps the narrowing to int below within range.
  if (!fieldCount || *fieldCount <= 0 || *fieldCount > 4096 || values.empty()) {
    names_.clear();
    return false;
  }
  const int fc = static_cast<int>(*fieldCount);
  size_t index = 0;
  ForEachItem(values, [&](std::string_view item) {
    if (index < static_cast<size_t>(fc)) {
      names_.push_back(item[0] == '"' ? KeyText(item) : std::string(item));
    } else {
      // The first fc items are the column names and the rest are cells row by row. With fc 2, item
      // 4 gets column (4 - 2) % 2 = 0 and item 5 gets column 1.
      members_.push_back({static_cast<int>((index - fc) % fc), {KindOf(item), item}});
    }
    ++index;
  });
  // a table whose values do not fill whole rows is not one
  if (index < static_cast<size_t>(fc) || members_.size() % fc != 0) {
    names_.clear();
    members_.clear();
    return false;
  }
  // The number of rows follows from the values alone; a rowCount member is not consulted. Six
  // cells with fc 2 give three rows, starting at members 0, 2 and 4.
  size_t rows = members_.size() / fc;
  rows_.resize(rows);
  for (size_t r = 0; r < rows; ++r) rows_[r] = {static_cast<uint32_t>(r * fc), static_cast<uint32_t>(fc), true};
  return true;
}

// Finds the column or adds it. Names that differ only in ASCII case share one column, which keeps
// the spelling met first: "ID" after "id" adds nothing.
int TJsonTable::AddName(std::string_view name) {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<int>(i);
  for (size_t i = 0; i < names_.size(); ++i)
    if (EqualsNoCaseASCII(names_[i], name)) return static_cast<int>(i);
  names_.emplace_back(name);
  return static_cast<int>(names_.size() - 1);
}

bool TJsonTable::ReadObjects(std::string_view array) {
  ForEachItem(array, [&](std::string_view item) {
    Row row;
    // Must be taken before the row's cells are appended, as it marks where they begin in members_.
    row.First = static_cast<uint32_t>(members_.size());
    if (item[0] == '[') {
      // a row written as an array: cells by position only
      row.Object = false;
      ForEachItem(item, [&](std::string_view cell) {
        // Column -1 matches no request in Cell, so these cells are reached only through RowCells.
        members_.push_back({-1, {KindOf(cell), cell}});
        ++row.Count;
      });
      rows_.push_back(row);
      return;
    }
    // A plain value such as a number still becomes a row, without cells, so that row numbers stay
    // equal to item positions.
    if (item[0] != '{') {
      row.Object = false;
      rows_.push_back(row);
      return;
    }
    uint32_t k = 0;
    ForEachMember(item, [&](std::string_view key, std::string_view value) {
      std::string_view inner = key.substr(1, key.size() - 2);
      int column;
      // rows nearly always list their members in the same order
      if (k < names_.size() && names_[k] == inner && inner.find('\\') == std::string_view::npos)
        column = static_cast<int>(k);
      else
        column = AddName(KeyText(key));
      members_.push_back({column, {KindOf(value), value}});
      ++k;
    });
    row.Count = k;
    rows_.push_back(row);
  });
  return true;
}

int TJsonTable::ColumnIndex(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (EqualsNoCaseASCII(names_[i], name)) return static_cast<int>(i);
  return -1;
}

bool TJsonTable::RowIsObject(int row) const {
  return row >= 0 && row < RowCount() && rows_[row].Object;
}

// Row and column count from 0, and a position out of range gives a Missing cell.
TJsonCell TJsonTable::Cell(int row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0) return {};
  const Row& r = rows_[row];
  if (compact_) return static_cast<uint32_t>(column) < r.Count ? members_[r.First + column].Value : TJsonCell{};
  // Tries the member at the column's own position first, which hits when the row lists its members
  // in column order. Otherwise the row is searched: with columns id and data, a row written data
  // first has its id at position 1.
  if (static_cast<uint32_t>(column) < r.Count && members_[r.First + column].Column == column)
    return members_[r.First + column].Value;
  for (uint32_t i = 0; i < r.Count; ++i)
    if (members_[r.First + i].Column == column) return members_[r.First + i].Value;
  return {};
}

// For object rows a position in the result need not be the column number, since a row may omit or
// reorder members; use Cell to go by column.
std::vector<TJsonCell> TJsonTable::RowCells(int row) const {
  std::vector<TJsonCell> cells;
  if (row < 0 || row >= RowCount()) return cells;
  const Row& r = rows_[row];
  cells.reserve(r.Count);
  for (uint32_t i = 0; i < r.Count; ++i) cells.push_back(members_[r.First + i].Value);
  return cells;
}

}  // namespace ulvek
