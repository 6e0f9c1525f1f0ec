/*
 * Converts between JSON array texts, vectors of texts, numbers or IDs, and ordered_json values,
 * and reads and writes document members. Readers split an array text into items and convert them
 * one by one; writers append items to an output text between brackets. Parsing goes through
 * ParseJSONOrNull, which checks the nesting before the parser runs and answers null for refused
 * input. DocGetU, DocGetString and DocGetInt64 fetch a value with DocGetVar and hand it to the
 * Variant conversions. DocSetVar finds its target with the same KeyPosition and FindMemberNoCase
 * as DocGetVar, so a key reaches the same member in both directions.
 */
#include "data/text/JsonUtils.h"

#include <charconv>
#include <cmath>
#include <unordered_set>

#include "data/base/UlvekTypes.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonScan.h"
#include "data/text/TextUtils.h"
#include "platform/Rounding.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

constexpr int MaxParseDepth = 256;  // deeper documents are refused (printing them recurses)

// Nesting depth of a JSON text (brackets outside strings).
int NestingDepth(std::string_view s) {
  // Counts in one pass without parsing, so it can run before the recursive work it guards. For
  // {"a":[1,"[["]} the depth goes to 1 and 2, the brackets inside the string are skipped, and the
  // result is 2.
  int depth = 0, most = 0;
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      most = std::max(most, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return most;
}

// A number as typed: sign, digits, fraction, exponent, surrounding blanks.
bool IsNumberLike(std::string_view raw) { return IsSQLNumber(TrimUTF8(raw)); }

// Succeeds when the whole text is one finite number: "1.5x" fails because characters are left
// over, "1e999" because it is out of range, and " 5" because blanks are not skipped. v may have
// been written even when the result is false, so callers use it after true alone.
bool StrictDouble(std::string_view s, double& v) {
  if (s.empty()) return false;
  // from_chars does not accept a leading plus sign.
  if (s[0] == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

// With the replace handler, invalid UTF-8 inside a string is written as U+FFFD; the default
// handler would throw.
RawUTF8 DumpSafe(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

// Position of a key: a number, or a text holding a decimal integer; -1 otherwise.
int64_t KeyPosition(const json& key) {
  // Fractions are rounded by VariantToInt64, so a key of 1.5 means position 2; true means position
  // 1.
  if (key.is_number_integer() || key.is_number_unsigned() || key.is_number_float() || key.is_boolean())
    return VariantToInt64(key);
  if (key.is_string()) return TextToInt64Def(key.get_ref<const std::string&>(), -1);
  return -1;
}

}  // namespace

// --- the one case-insensitive member look-up ---

const json* FindMemberNoCase(const json& doc, std::string_view name) {
  if (!doc.is_object()) return nullptr;
  // The exact name is tried before the scan, so in {"ID":1,"id":2} the name "id" finds 2, while
  // "Id" finds 1, the first match in document order. The returned pointer refers into the document
  // and may dangle once members are added or removed.
  auto it = doc.find(std::string(name));
  if (it != doc.end()) return &*it;
  for (auto m = doc.begin(); m != doc.end(); ++m)
    if (EqualsNoCaseASCII(m.key(), name)) return &m.value();
  return nullptr;
}

json* FindMemberNoCase(json& doc, std::string_view name) {
  // Casting const away is sound here because the caller passed in a document it may change.
  return const_cast<json*>(FindMemberNoCase(static_cast<const json&>(doc), name));
}

json ParseJSONOrNull(std::string_view text) {
  // The depth test has to come before the parser. The valid text "null" gives the same result as a
  // refused one, so callers cannot tell the two apart.
  if (text.empty() || NestingDepth(text) > MaxParseDepth) return nullptr;
  json v = ParseJson<json>(text.begin(), text.end(), nullptr, false);
  if (v.is_discarded()) return nullptr;
  return v;
}

json ParseStoredJSON(std::string_view text) {
  // The strict attempt comes first, so a well-formed text is never rewritten.
  json v = ParseJSONOrNull(text);
  if (!v.is_null() || text.empty()) return v;
  // escape the raw control characters inside strings, then strictly again
  static const char* hex = "0123456789ABCDEF";
  // The copy differs from the text only where a control character stands inside a string; line
  // breaks between members are legal JSON and stay as they are.
  std::string fixed;
  fixed.reserve(text.size() + 16);
  bool inString = false, escaped = false, changed = false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (inString && !escaped && c < 0x20) {
      changed = true;
      switch (c) {
        case '\n': fixed += "\\n"; break;
        case '\r': fixed += "\\r"; break;
        case '\t': fixed += "\\t"; break;
        default:
          fixed += "\\u00";
          fixed += hex[c >> 4];
          fixed += hex[c & 15];
      }
      continue;
    }
    fixed += ch;
    // A character after a backslash is copied without being looked at, so an escaped quote does
    // not toggle inString.
    if (escaped) escaped = false;
    else if (inString && ch == '\\') escaped = true;
    else if (ch == '"') inString = !inString;
  }
  // When nothing was replaced, a second parse would fail just like the first, so it is skipped.
  return changed ? ParseJSONOrNull(fixed) : json();
}

// --- recognising and shaping JSON array texts ---

bool IsJSONArrayText(std::string_view text) { return text.size() >= 2 && text[0] == '['; }

bool IsJSONArrayOfArrays(std::string_view text) { return text.size() >= 3 && text.starts_with("[["); }

RawUTF8 EnsureJSONArray(std::string_view text) {
  if (text.empty()) return "[]";
  // Looks at the length and first byte alone: "1,2" becomes "[1,2]", and " [1]" with its leading
  // blank gets a second pair of brackets.
  if (IsJSONArrayText(text)) return RawUTF8(text);
  return "[" + RawUTF8(text) + "]";
}

RawUTF8 ForceJSONArrayBrackets(std::string_view text) {
  // The outer bytes are overwritten, not wrapped, so the text must already have some kind of
  // bracket there: "{1,2}" becomes "[1,2]", but "1,2" would become "[,]".
  if (text.size() < 3) return "[]";
  RawUTF8 s(text);
  s.front() = '[';
  s.back() = ']';
  return s;
}

RawUTF8 JSONQuoted(std::string_view text) { return JsonQuote(text); }

RawUTF8 JSONArrayItem(int index, std::string_view jsonArray) {
  if (index < 0) return {};
  auto items = JSONArrayRawItems(jsonArray);
  return static_cast<size_t>(index) < items.size() ? RawUTF8(items[index]) : RawUTF8();
}

int IndexInJSONArrayText(std::string_view text, std::string_view jsonArray) {
  if (text.empty() || jsonArray.empty()) return -1;
  auto items = JSONArrayRawItems(jsonArray);
  for (size_t i = 0; i < items.size(); ++i) {
    std::string_view item = items[i];
    size_t b = 0;
    while (b < item.size() && (static_cast<unsigned char>(item[b]) <= 32 || item[b] == '"')) ++b;
    // This is a prefix test, so searching for "1" in ["10","1"] gives 0: after the quote is
    // skipped, the first item begins with 1.
    if (item.substr(b).starts_with(text)) return static_cast<int>(i);
  }
  return -1;
}

RawUTF8 MergeJSONArrays(const std::vector<RawUTF8>& arrays) {
  if (arrays.empty()) return {};
  // A single text is returned as it is, even when it is empty or has no brackets; the normalising
  // below applies from two texts on.
  if (arrays.size() == 1) return arrays[0];
  RawUTF8 out = "[";
  bool first = true;
  for (const RawUTF8& a : arrays) {
    if (a.empty() || a == "[]") continue;
    // Texts without brackets are accepted too: "[1,2]", "" and "3" merge to "[1,2,3]".
    const RawUTF8 array = EnsureJSONArray(a);
    for (std::string_view item : JSONArrayRawItems(array)) {
      if (!first) out += ',';
      out.append(item);
      first = false;
    }
  }
  out += ']';
  return out;
}

RawUTF8 CharsToJSONArray(std::string_view text) {
  if (IsJSONArrayText(text)) return RawUTF8(text);
  RawUTF8 out = "[";
  size_t p = 0;
  while (p < text.size()) {
    // Moves q past the UTF-8 continuation bytes (binary 10xxxxxx), so a multi-byte character stays
    // whole: the bytes 61 C3 A9 give "a" and "é".
    size_t q = p + 1;
    while (q < text.size() && (static_cast<unsigned char>(text[q]) & 0xC0) == 0x80) ++q;
    if (p > 0) out += ',';
    JsonAppendQuoted(out, text.substr(p, q - p));
    p = q;
  }
  out += ']';
  return out;
}

RawUTF8 SeparatedToJSONArray(std::string_view text, std::string_view separator) {
  if (IsJSONEmpty(text)) return RawUTF8(text);
  RawUTF8 out = "[";
  bool first = true;
  for (const RawUTF8& part : SplitText(text, separator)) {
    if (!first) out += ',';
    // Parts are quoted even when they look like numbers, so "1;2" split at ";" gives ["1","2"].
    JsonAppendQuoted(out, TrimUTF8(part));
    first = false;
  }
  out += ']';
  return out;
}

// --- between JSON array texts and arrays ---

TRawUTF8Array TextToRawUTF8Array(std::string_view json) { return ReadJSONArrayItems(json, false); }

TRawUTF8Array VariantToTextArray(const json& value) {
  // A string value is taken as a JSON array text and split; a real array is converted item by
  // item, so [1,"a",null] gives the texts 1, a and null. Other types give an empty array.
  if (value.is_string()) return TextToRawUTF8Array(value.get_ref<const std::string&>());
  TRawUTF8Array out;
  if (value.is_array()) {
    out.reserve(value.size());
    for (const auto& item : value) out.push_back(item.is_string() ? item.get<std::string>() : DumpSafe(item));
  }
  return out;
}

// Quotes every item, so numbers and literals read by TextToRawUTF8Array come back as strings.
RawUTF8 RawUTF8ArrayToJSON(const TRawUTF8Array& items) {
  RawUTF8 out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    JsonAppendQuoted(out, items[i]);
  }
  out += ']';
  return out;
}

RawUTF8 RawUTF8ArrayToJSONText(const TRawUTF8Array& items, bool asNumbers) {
  if (!asNumbers) return RawUTF8ArrayToJSON(items);
  RawUTF8 out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    // Items that are not integers become 0 and are not dropped, so positions are kept: "12" and
    // "x" give [12,0].
    out += std::to_string(TextToInt64Def(items[i], 0));
  }
  out += ']';
  return out;
}

RawUTF8 ArrayOfArraysToText(const TRawUTF8ArrayArray& rows, bool plain) {
  RawUTF8 out;
  if (plain) {
    for (const auto& row : rows)
      for (const auto& item : row) AppendSeparated(out, item, ", ");
    return out;
  }
  out = "[";
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r) out += ',';
    out += '[';
    for (size_t i = 0; i < rows[r].size(); ++i) {
      const RawUTF8& item = rows[r][i];
      if (i) out += ',';
      double d;
      // Both tests are needed: StrictDouble alone would let "+5" through, which JSON does not
      // allow, and the syntax test alone does not rule out "1e999". An item failing either one is
      // written as a string.
      bool number = IsJSONNumber(item) && StrictDouble(item, d);  // readers refuse numbers beyond double
      if (number || item == "true" || item == "false" || item == "null") out += item;
      else JsonAppendQuoted(out, item);
    }
    out += ']';
  }
  out += ']';
  return out;
}

QStringList JSONArrayToStringList(std::string_view json) {
  QStringList list;
  for (const RawUTF8& item : TextToRawUTF8Array(json)) list << UTF8ToText(item);
  return list;
}

TIntegerArray JSONToIntegerArray(std::string_view json) {
  TIntegerArray out;
  for (const RawUTF8& item : TextToRawUTF8Array(json)) {
    double d;
    // Unreadable items are dropped, so later ones move up: [1,"x",2.5] gives 1 and 2, with 2.5
    // rounded to the even neighbour.
    if (!StrictDouble(item, d)) continue;
    int64_t v = RoundHalfEven(d);
    // The range is tested in 64 bits before narrowing, so 3000000000 is left out instead of
    // wrapping to a negative number.
    if (v < INT32_MIN || v > INT32_MAX) continue;
    out.push_back(static_cast<int32_t>(v));
  }
  return out;
}

TDoubleArray JSONToDoubleArray(std::string_view json) {
  TDoubleArray out;
  for (const RawUTF8& item : TextToRawUTF8Array(json)) {
    double d;
    if (StrictDouble(item, d)) out.push_back(d);
  }
  return out;
}

RawUTF8 DoubleArrayToJSON(const TDoubleArray& values) {
  RawUTF8 out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    if (!std::isfinite(values[i])) {
      out += "null";  // JSON has no NaN or infinity
      continue;
    }
    char buf[32];
    // Writes the shortest text that reads back as the same double, independent of the locale. It
    // needs at most 24 characters, so the buffer is large enough.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, values[i]);
    out.append(buf, ec == std::errc() ? p : buf);
  }
  out += ']';
  return out;
}

TIDArray TextToIDArray(std::string_view text) {
  TIDArray ids;
  if (IsJSONArrayText(text)) {
    // Unlike the integer and double readers, this keeps a place for unreadable items: [5,"x"]
    // gives 5 and 0.
    for (const RawUTF8& item : TextToRawUTF8Array(text)) ids.push_back(TextToInt64Def(item, 0));
    return ids;
  }
  if (text.empty()) return ids;
  // A default other than 0 separates the text "0", which yields the ID 0, from "abc", which yields
  // no ID.
  constexpr int64_t NoNumber = -12345678;
  int64_t v = TextToInt64Def(TrimUTF8(text), NoNumber);
  if (v != NoNumber) ids.push_back(v);
  return ids;
}

RawUTF8 IDArrayToJSON(const TIDArray& ids) { return "[" + IDArrayToCSV(ids) + "]"; }

RawUTF8 IDArrayToCSV(const TIDArray& ids) {
  RawUTF8 out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(ids[i]);
  }
  return out;
}

// --- editing arrays of texts ---

void AppendRawUTF8Items(TRawUTF8Array& items, const TRawUTF8Array& more, bool reverse) {
  // Reverse appends the new items back to front: a followed by b, c gives a, c, b. The two arrays
  // must be different objects, because a vector cannot insert a range of its own elements.
  if (reverse) items.insert(items.end(), more.rbegin(), more.rend());
  else items.insert(items.end(), more.begin(), more.end());
}

void AddRawUTF8Unique(TRawUTF8Array& items, std::string_view text, bool reverse) {
  if (RawUTF8ArrayIndexOf(items, text) >= 0) return;
  // Here reverse means inserting at the front. A text already present keeps its place in either
  // mode.
  if (reverse) items.insert(items.begin(), RawUTF8(text));
  else items.emplace_back(text);
}

void DistinctRawUTF8Array(const TRawUTF8Array& source, TRawUTF8Array& destination) {
  TRawUTF8Array out;
  // The set holds views into the source, which therefore must stay unchanged during the loop. The
  // result is built aside and moved at the end, so source and destination may be the same array.
  // First occurrences keep their order: b, a, b gives b, a.
  std::unordered_set<std::string_view> seen;
  for (const RawUTF8& s : source)
    if (seen.insert(s).second) out.push_back(s);
  destination = std::move(out);
}

bool DeleteRawUTF8Item(TRawUTF8Array& items, int index) {
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return false;
  items.erase(items.begin() + index);
  return true;
}

RawUTF8 JoinRawUTF8Array(const TRawUTF8Array& items, std::string_view separator, int firstIndex) {
  RawUTF8 out;
  const size_t first = static_cast<size_t>(std::max(firstIndex, 0));
  for (size_t i = first; i < items.size(); ++i) {
    // Compares with the start index, not 0, so no separator leads the result: a, b, c from index 1
    // with ";" gives "b;c". A start past the end gives an empty text.
    if (i > first) out.append(separator);
    out += items[i];
  }
  return out;
}

int RawUTF8ArrayIndexOf(const TRawUTF8Array& items, std::string_view text) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i);
  return -1;
}

int RawUTF8ArrayIndexAfter(const TRawUTF8Array& items, std::string_view text, int index) {
  // The search begins after the index, so passing in the last result walks through duplicates
  // until -1; an index of -1 starts at the first item.
  for (size_t i = static_cast<size_t>(std::max(index + 1, 0)); i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i);
  return -1;
}

int RawUTF8ArrayIndexOfUpper(const TRawUTF8Array& items, std::string_view text) {
  RawUTF8 wanted = UpperCaseUTF8(TrimUTF8(text));
  for (size_t i = 0; i < items.size(); ++i)
    if (UpperCaseUTF8(TrimUTF8(items[i])) == wanted) return static_cast<int>(i);
  return -1;
}

int IndexOfTextInList(const TRawUTF8Array& items, int highIndex, std::string_view text) {
  return IndexOfRawUTF8(text, items, highIndex);
}

int IndexOfRowByColumn(const TRawUTF8ArrayArray& rows, std::string_view text, int column) {
  return RowIndexByColumn(text, rows, column);
}

// Blanks around a number are tolerated here but not by StrictDouble, so passing this test does not
// mean that StrictDouble can read the item.
bool AllItemsNumeric(const TRawUTF8Array& items) {
  for (const RawUTF8& item : items)
    if (!IsNumberLike(item)) return false;
  return true;
}

// --- integer and ID arrays ---

int IndexOfInteger(const TIntegerArray& items, int32_t value) { return DynArrayIndexOf(items, value); }

void AddIntegerUnique(TIntegerArray& items, int32_t value) {
  if (IndexOfInteger(items, value) < 0) items.push_back(value);
}

bool DeleteInteger(TIntegerArray& items, int index) {
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return false;
  items.erase(items.begin() + index);
  return true;
}

int IndexOfID(const TIDArray& ids, int64_t id) { return DynArrayIndexOf(ids, id); }

int AddID(TIDArray& ids, int64_t id) {
  // Duplicates are allowed here, and the index of the new entry is returned; AddIDUnique searches
  // first.
  ids.push_back(id);
  return static_cast<int>(ids.size()) - 1;
}

void AddIDUnique(TIDArray& ids, int64_t id) {
  if (IndexOfID(ids, id) < 0) ids.push_back(id);
}

// --- values ---

QString VariantToText(const json& value) {
  if (value.is_number_float()) return FloatToLocalText(value.get<double>());
  return UTF8ToText(VariantToUTF8Text(value));
}

RawUTF8 VariantToUTF8Safe(const json& value) { return VariantToUTF8Text(value); }

RawUTF8 VariantToUTF8Text(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded: return {};
    case json::value_t::string: return value.get<std::string>();
    case json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer: return std::to_string(value.get<int64_t>());
    // Unsigned values have their own case because those above INT64_MAX would turn negative as
    // int64_t.
    case json::value_t::number_unsigned: return std::to_string(value.get<uint64_t>());
    default: return DumpSafe(value);
  }
}

double VariantToFloat(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_string()) return TextToFloatDef(value.get_ref<const std::string&>(), 0);
  return 0;
}

bool VariantToBool(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  // Numbers are rounded before the test, so 0.4 counts as false and 0.6 as true.
  if (value.is_number()) return VariantToInt64(value) != 0;
  if (!value.is_string()) return false;
  RawUTF8 s = LowerCaseASCII(TrimUTF8(value.get_ref<const std::string&>()));
  if (s == "true") return true;
  if (s == "false") return false;
  // NaN marks an unreadable text. It has to be tested by itself, since NaN != 0 holds and "yes"
  // would otherwise be true.
  const double n = TextToFloatDef(s, std::nan(""));
  return !std::isnan(n) && n != 0;
}

int64_t VariantToInt64(const json& value) {
  switch (value.type()) {
    case json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case json::value_t::number_integer: return value.get<int64_t>();
    case json::value_t::number_unsigned: {
      uint64_t u = value.get<uint64_t>();
      // Caps large values, since a plain cast would make them negative: 18446744073709551615
      // becomes 9223372036854775807.
      return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
    }
    case json::value_t::number_float: return RoundHalfEven(value.get<double>());
    case json::value_t::string: return TextToInt64Def(value.get_ref<const std::string&>(), 0);
    default: return 0;
  }
}

bool VariantHasValue(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded: return false;
    case json::value_t::boolean: return value.get<bool>();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return value.get<double>() != 0;
    case json::value_t::string: return !value.get_ref<const std::string&>().empty();
    // Arrays and objects count as a value even when empty, and the string "0" does too, because
    // strings are tested for length alone.
    default: return true;
  }
}

// --- documents ---

json DocGetVar(const json& doc, const json& key) {
  // In an object a string key is a name and is not retried as a position, so "1" finds a member
  // called 1 or nothing. In an array the same key falls through to KeyPosition and selects the
  // second item.
  if (key.is_string() && doc.is_object()) {
    const json* m = FindMemberNoCase(doc, key.get_ref<const std::string&>());
    return m ? *m : json();
  }
  int64_t pos = KeyPosition(key);
  // Catches the -1 of an unusable key before the unsigned comparison, where it would become a huge
  // number.
  if (pos < 0 || !(doc.is_array() || doc.is_object()) || static_cast<uint64_t>(pos) >= doc.size()) return json();
  if (doc.is_array()) return doc[static_cast<size_t>(pos)];
  auto it = doc.begin();
  // Iterators of an object cannot jump by an offset, so this steps member by member in document
  // order: position 1 of {"b":1,"a":2} is 2.
  std::advance(it, pos);
  return it.value();
}

RawUTF8 DocGetU(const json& doc, const json& key) { return VariantToUTF8Safe(DocGetVar(doc, key)); }

QString DocGetString(const json& doc, const json& key) {
  json v = DocGetVar(doc, key);
  // Floats are formatted by the kind of key: fetched by name, 1.5 gives its JSON text; fetched by
  // position, it goes through the local number format.
  return key.is_string() ? UTF8ToText(VariantToUTF8Text(v)) : VariantToText(v);
}

int64_t DocGetInt64(const json& doc, const json& key) { return VariantToInt64(DocGetVar(doc, key)); }

QString DocGetName(const json& doc, int index) {
  if (!doc.is_object() || index < 0 || static_cast<size_t>(index) >= doc.size()) return {};
  auto it = doc.begin();
  // Counts in the same order as DocGetVar, so name and value at one index belong together.
  std::advance(it, index);
  return UTF8ToText(it.key());
}

int DocGetCount(const json& doc) { return doc.is_array() || doc.is_object() ? static_cast<int>(doc.size()) : 0; }

void DocSetVar(json& doc, const json& key, const json& value) {
  // Copied before the document changes, so value may itself be a part of doc.
  json stored = value;
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    if (IsJSONArrayText(text) && text.back() == ']') {
      // A bare sequence such as "[1],[2]" is not a single JSON value and would be refused, so it
      // gets outer brackets first.
      if (text.find("],[") != std::string::npos && !text.starts_with("[[")) text = "[" + text + "]";
      json parsed = ParseJSONOrNull(text);
      // A text that fails to parse, and "[]" as well, stays stored as the string it was.
      if (!parsed.is_null() && !parsed.empty()) stored = std::move(parsed);
    }
  }
  // The key decides what a null document turns into: a name makes it an object, anything else an
  // array.
  if (doc.is_null()) doc = key.is_string() ? json::object() : json::array();
  if (doc.is_object()) {
    if (key.is_string()) {
      const std::string& name = key.get_ref<const std::string&>();
      // Replacing keeps the stored spelling and place: setting "name" in {"Name":1} changes the
      // value of Name. A new name goes to the end.
      if (json* m = FindMemberNoCase(doc, name)) *m = std::move(stored);
      else doc[name] = std::move(stored);
      return;
    }
    int64_t pos = KeyPosition(key);
    // A position in an object can replace a value but not add one, as there would be no name for
    // it.
    if (pos >= 0 && static_cast<uint64_t>(pos) < doc.size()) {
      auto it = doc.begin();
      std::advance(it, pos);
      it.value() = std::move(stored);
    }
    return;
  }
  if (doc.is_array()) {
    int64_t pos = KeyPosition(key);
    if (pos < 0) return;
    // A position past the end appends without filling the gap: position 9 in an array of 2 stores
    // the value at index 2.
    if (static_cast<uint64_t>(pos) < doc.size()) doc[static_cast<size_t>(pos)] = std::move(stored);
    else doc.push_back(std::move(stored));
  }
}

}  // namespace ulvek
