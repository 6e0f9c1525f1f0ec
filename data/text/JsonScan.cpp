/*
 * Locates values inside JSON text by position instead of building a tree: member values come back
 * as string_views into the caller's text, which must outlive them. JsonSkipValue is the core: it
 * measures one value by matching quotes and brackets, and FindInObject and JsonScanMemberList both
 * use it to step from member to member. JsonFindMember repeats FindInObject for each part of a
 * dotted path, while JsonScanMemberList collects several names in a single pass. Values are
 * measured rather than validated, so finding a value does not prove that its inside obeys the
 * grammar. The quoting and unquoting routines convert between literals and plain UTF-8 text.
 */
#include "data/text/JsonScan.h"

#include <cstring>

#include "data/base/UlvekTypes.h"

namespace ulvek {
namespace {

inline size_t SkipWs(std::string_view s, size_t p) {
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p;
  return p;
}

// Position after the closing quote of the string starting at p (s[p] == '"').
inline size_t SkipString(std::string_view s, size_t p) {
  ++p;
  while (p < s.size()) {
    const char* start = s.data() + p;
    const void* q = std::memchr(start, '"', s.size() - p);
    if (!q) return std::string_view::npos;
    size_t qp = static_cast<const char*>(q) - s.data();
    // count the backslashes just before the quote
    size_t b = qp;
    while (b > p && s[b - 1] == '\\') --b;
    // An even run of backslashes consists of escaped backslashes, so the quote closes the string;
    // an odd run escapes the quote. In "a\"b" the quote at 3 follows one backslash, so the search
    // resumes at 4, and the quote at 5 ends the string with result 6.
    if (((qp - b) & 1) == 0) return qp + 1;
    p = qp + 1;
  }
  return std::string_view::npos;
}

// Literals must match as a whole, so nul is Invalid. Any other first character gives Number
// without a look at the digits; IsJSONNumber is the test for those.
TJsonValueKind KindOf(std::string_view raw) {
  if (raw.empty()) return TJsonValueKind::Invalid;
  switch (raw[0]) {
    case '"': return TJsonValueKind::String;
    case '{': return TJsonValueKind::Object;
    case '[': return TJsonValueKind::Array;
    case 'n': return raw == "null" ? TJsonValueKind::Null : TJsonValueKind::Invalid;
    case 't': return raw == "true" ? TJsonValueKind::True : TJsonValueKind::Invalid;
    case 'f': return raw == "false" ? TJsonValueKind::False : TJsonValueKind::Invalid;
    default: return TJsonValueKind::Number;
  }
}

// One level: finds the member `name` of the object text starting at `pos`.
TJsonMember FindInObject(std::string_view s, std::string_view name) {
  size_t p = SkipWs(s, 0);
  if (p >= s.size() || s[p] != '{') return {};
  p = SkipWs(s, p + 1);
  TJsonMember caseless;
  bool haveCaseless = false;
  if (p < s.size() && s[p] == '}') return {};
  while (p < s.size()) {
    if (s[p] != '"') return {TJsonValueKind::Invalid, {}};
    size_t keyEnd = SkipString(s, p);
    if (keyEnd == std::string_view::npos) return {TJsonValueKind::Invalid, {}};
    // Both quotes are cut off: with the key "id" at p = 1, keyEnd is 5 and the length is 5 - 1 - 2
    // = 2.
    std::string_view key = s.substr(p + 1, keyEnd - p - 2);
    p = SkipWs(s, keyEnd);
    if (p >= s.size() || s[p] != ':') return {TJsonValueKind::Invalid, {}};
    p = SkipWs(s, p + 1);
    size_t vEnd = JsonSkipValue(s, p);
    if (vEnd == std::string_view::npos) return {TJsonValueKind::Invalid, {}};
    std::string_view raw = s.substr(p, vEnd - p);
    // keys with escapes are compared by their raw text; ours never hold any
    if (key == name) return {KindOf(raw), raw};
    // Only the first caseless match is kept, and the walk goes on because an exact match further
    // along takes precedence. An exact match returns at once, so the text after it is not looked
    // at.
    if (!haveCaseless && EqualsNoCaseASCII(key, name)) {
      caseless = {KindOf(raw), raw};
      haveCaseless = true;
    }
    p = SkipWs(s, vEnd);
    if (p < s.size() && s[p] == ',') {
      p = SkipWs(s, p + 1);
      continue;
    }
    if (p < s.size() && s[p] == '}') break;
    return {TJsonValueKind::Invalid, {}};
  }
  return haveCaseless ? caseless : TJsonMember{};
}

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Needs four characters from p on. After a false result v may be untouched or half built, so
// callers must not use it.
bool ReadHex4(std::string_view s, size_t p, uint32_t& v) {
  if (p + 4 > s.size()) return false;
  v = 0;
  for (size_t i = 0; i < 4; ++i) {
    int h = HexVal(s[p + i]);
    if (h < 0) return false;
    v = v * 16 + static_cast<uint32_t>(h);
  }
  return true;
}

}  // namespace

// The caller must pass a valid code point, since neither surrogates nor values above 0x10FFFF are
// filtered here. As an example, 0x20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsJSONNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size()) return false;
  // A leading zero stands alone: for 012 the scan stops after the 0, and the final comparison with
  // the size refuses the rest.
  if (s[i] == '0') ++i;
  else if (s[i] >= '1' && s[i] <= '9')
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  else return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t d = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == d) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t d = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == d) return false;
  }
  return i == s.size();
}

size_t JsonSkipWs(std::string_view json, size_t pos) { return SkipWs(json, pos); }

// Unlike KindOf, this trusts the first character completely, so the text must already have passed
// a scan; a word such as nope would be reported as Null.
TJsonValueKind JsonKindOfScanned(std::string_view raw) {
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

bool JsonScanMembers(std::string_view doc, std::initializer_list<std::string_view> names, std::string_view* values) {
  return JsonScanMemberList(doc, names.begin(), names.size(), values);
}

// The array behind values needs room for count entries. Entries may already be filled when a later
// error gives false, and text after the closing brace is such an error, so the result must be
// checked before the values are used.
bool JsonScanMemberList(std::string_view doc, const std::string_view* names, size_t count, std::string_view* values) {
  size_t p = SkipWs(doc, 0);
  if (p >= doc.size() || doc[p] != '{') return false;
  p = SkipWs(doc, p + 1);
  if (p < doc.size() && doc[p] == '}') return SkipWs(doc, p + 1) == doc.size();
  std::string key;
  while (p < doc.size()) {
    if (doc[p] != '"') return false;
    const size_t keyEnd = JsonSkipValue(doc, p);
    if (keyEnd == std::string_view::npos) return false;
    const std::string_view literal = doc.substr(p, keyEnd - p);
    std::string_view name = literal.substr(1, literal.size() - 2);
    // Only keys with a backslash pay for decoding. The name then views the local buffer, which
    // stays unchanged until the next escaped key, after the comparisons below are done.
    if (name.find('\\') != std::string_view::npos) {
      if (!JsonUnquoteInto(literal, key)) return false;
      name = key;
    }
    p = SkipWs(doc, keyEnd);
    if (p >= doc.size() || doc[p] != ':') return false;
    const size_t valueStart = SkipWs(doc, p + 1);
    const size_t valueEnd = JsonSkipValue(doc, valueStart);
    if (valueEnd == std::string_view::npos) return false;
    // The loop does not stop at a match, so a name listed twice fills both entries, and a repeated
    // key overwrites the earlier value.
    for (size_t i = 0; i < count; ++i)
      if (name == names[i]) values[i] = doc.substr(valueStart, valueEnd - valueStart);
    p = SkipWs(doc, valueEnd);
    if (p < doc.size() && doc[p] == ',') {
      p = SkipWs(doc, p + 1);
      continue;
    }
    return p < doc.size() && doc[p] == '}' && SkipWs(doc, p + 1) == doc.size();
  }
  return false;
}

// Works with a counter instead of recursion, so deep nesting costs no stack. Braces and brackets
// share that counter, which means their pairing is not verified.
size_t JsonSkipValue(std::string_view s, size_t p) {
  p = SkipWs(s, p);
  if (p >= s.size()) return std::string_view::npos;
  char c = s[p];
  if (c == '"') return SkipString(s, p);
  if (c == '{' || c == '[') {
    int depth = 0;
    while (p < s.size()) {
      char d = s[p];
      // Strings are jumped over whole, so that a bracket inside one, as in {"a":"}"}, does not
      // change the depth.
      if (d == '"') {
        p = SkipString(s, p);
        if (p == std::string_view::npos) return p;
        continue;
      }
      if (d == '{' || d == '[') {
        ++depth;
      } else if (d == '}' || d == ']') {
        if (--depth == 0) return p + 1;
      }
      ++p;
    }
    return std::string_view::npos;
  }
  // number or literal: up to the next delimiter
  size_t start = p;
  while (p < s.size()) {
    char d = s[p];
    if (d == ',' || d == '}' || d == ']' || d == ' ' || d == '\t' || d == '\n' || d == '\r') break;
    ++p;
  }
  // No characters before a delimiter means that the value is absent, as in {"a":,}.
  return p == start ? std::string_view::npos : p;
}

TJsonMember JsonFindMember(std::string_view json, std::string_view path) {
  std::string_view doc = json;
  while (true) {
    size_t dot = path.find('.');
    std::string_view name = dot == std::string_view::npos ? path : path.substr(0, dot);
    TJsonMember m = FindInObject(doc, name);
    // Ends at the last name or where the path cannot descend. For {"a":{"b":5}} and a.b, the first
    // round yields the object {"b":5}, the second the Number 5. A scalar or array in mid-path
    // gives Missing, but Invalid is passed on so that broken text stays distinguishable.
    if (dot == std::string_view::npos || m.Kind != TJsonValueKind::Object) {
      if (dot != std::string_view::npos && m.Kind != TJsonValueKind::Invalid) return {};
      return m;
    }
    doc = m.Raw;
    path = path.substr(dot + 1);
  }
}

// The literal must not view the buffer out, which is cleared before the literal is read.
bool JsonUnquoteInto(std::string_view lit, std::string& out) {
  out.clear();
  if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"') return false;
  std::string_view s = lit.substr(1, lit.size() - 2);
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      // copy the run up to the next escape at once
      size_t next = s.find('\\', i);
      if (next == std::string_view::npos) next = s.size();
      out.append(s.data() + i, next - i);
      // One short of the next escape, because the loop's own increment adds the last step.
      i = next - 1;
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        uint32_t cp;
        if (!ReadHex4(s, i + 1, cp)) return false;
        i += 4;
        // At this point i stands on the last hex digit, so a second escape fills i + 1 to i + 6.
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If the second unit
        // is no low surrogate, i stays put and that escape is decoded on its own in the next
        // round.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 < s.size() && s[i + 1] == '\\' && s[i + 2] == 'u') {
          uint32_t lo;
          if (ReadHex4(s, i + 3, lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            i += 6;
          }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // lone surrogate
        AppendUtf8(out, cp);
        break;
      }
      default: return false;
    }
  }
  return true;
}

std::optional<std::string> JsonUnquote(std::string_view lit) {
  std::string out;
  if (!JsonUnquoteInto(lit, out)) return std::nullopt;
  return out;
}

void JsonAppendQuoted(std::string& out, std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  out += '"';
  for (char ch : text) {
    // Without the unsigned cast, bytes of multi-byte UTF-8 could be negative where char is signed,
    // and would pass the test for control characters below.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

std::string JsonQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  JsonAppendQuoted(out, text);
  return out;
}

}  // namespace ulvek
