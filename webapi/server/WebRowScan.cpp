#include "webapi/server/WebRowScan.h"

#include <cstring>

#include "data/base/UlvekTypes.h"

namespace ulvek {
namespace {

constexpr size_t kRowScanNone = std::string_view::npos;
constexpr int kRowScanDepth = 64;  // deeper values go to the full parse

inline bool RowScanIsWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline size_t RowScanSkipWs(std::string_view s, size_t p) {
  while (p < s.size() && RowScanIsWs(s[p])) ++p;
  return p;
}

inline bool RowScanTail(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at p (lead byte >= 0x80) when it is
// well formed by the rules the library's reader applies; 0 otherwise.
size_t RowScanUtf8Length(std::string_view s, size_t p) {
  const auto at = [&](size_t i) { return p + i < s.size() ? static_cast<unsigned char>(s[p + i]) : 0; };
  const unsigned char c = at(0);
  if (c >= 0xC2 && c <= 0xDF) return RowScanTail(at(1)) ? 2 : 0;
  if (c == 0xE0) return at(1) >= 0xA0 && at(1) <= 0xBF && RowScanTail(at(2)) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return RowScanTail(at(1)) && RowScanTail(at(2)) ? 3 : 0;
  if (c == 0xED) return at(1) >= 0x80 && at(1) <= 0x9F && RowScanTail(at(2)) ? 3 : 0;
  if (c == 0xF0) return at(1) >= 0x90 && at(1) <= 0xBF && RowScanTail(at(2)) && RowScanTail(at(3)) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return RowScanTail(at(1)) && RowScanTail(at(2)) && RowScanTail(at(3)) ? 4 : 0;
  if (c == 0xF4) return at(1) >= 0x80 && at(1) <= 0x8F && RowScanTail(at(2)) && RowScanTail(at(3)) ? 4 : 0;
  return 0;
}

inline int RowScanHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes a string runs over without a closer look: printable ASCII but the
// quote and the backslash.
struct TRowScanPlainBytes {
  bool Plain[256] = {};
  constexpr TRowScanPlainBytes() {
    for (int c = 0x20; c < 0x80; ++c) Plain[c] = c != '"' && c != '\\';
  }
};
constexpr TRowScanPlainBytes kRowScanPlain;

// The string at p (s[p] == '"'): the position after it, or none. written
// is cleared for escapes the library writes otherwise ("\/", "\u....").
size_t RowScanString(std::string_view s, size_t p, bool& written, bool& escaped) {
  ++p;
  const size_t n = s.size();
  while (p < n) {
    while (p < n && kRowScanPlain.Plain[static_cast<unsigned char>(s[p])]) ++p;
    if (p >= n) break;
    const auto c = static_cast<unsigned char>(s[p]);
    if (c == '"') return p + 1;
    if (c < 0x20) return kRowScanNone;  // raw control characters: the stored-text repair of the full parse
    if (c < 0x80 && c != '\\') {
      ++p;
      continue;
    }
    if (c >= 0x80) {
      const size_t n = RowScanUtf8Length(s, p);
      if (n == 0) return kRowScanNone;
      p += n;
      continue;
    }
    escaped = true;
    if (p + 1 >= s.size()) return kRowScanNone;
    switch (s[p + 1]) {
      case '"':
      case '\\':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': p += 2; break;
      case '/':
        written = false;
        p += 2;
        break;
      case 'u': {
        if (p + 6 > s.size()) return kRowScanNone;
        int v = 0;
        for (size_t i = 2; i < 6; ++i) {
          const int h = RowScanHex(s[p + i]);
          if (h < 0) return kRowScanNone;
          v = v * 16 + h;
        }
        if (v >= 0xD800 && v <= 0xDFFF) return kRowScanNone;  // surrogates: the full parse judges them
        written = false;
        p += 6;
        break;
      }
      default: return kRowScanNone;
    }
  }
  return kRowScanNone;
}

// The number at p by the JSON grammar; written only for a plain whole
// number the library writes back digit for digit.
size_t RowScanNumber(std::string_view s, size_t p, bool& written) {
  const size_t start = p;
  const auto digit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  if (p < s.size() && s[p] == '-') ++p;
  if (!digit(p)) return kRowScanNone;
  if (s[p] == '0') ++p;
  else
    while (digit(p)) ++p;
  bool whole = true;
  if (p < s.size() && s[p] == '.') {
    ++p;
    if (!digit(p)) return kRowScanNone;
    while (digit(p)) ++p;
    whole = false;
  }
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    if (!digit(p)) return kRowScanNone;
    while (digit(p)) ++p;
    whole = false;
  }
  const std::string_view text = s.substr(start, p - start);
  const size_t digits = text.size() - (text[0] == '-' ? 1 : 0);
  if (!whole || digits > 18 || text == "-0") written = false;
  return p;
}

size_t RowScanLiteral(std::string_view s, size_t p) {
  for (std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")})
    if (s.substr(p, word.size()) == word) return p + word.size();
  return kRowScanNone;
}

// A scalar at p; the position after it or none.
size_t RowScanScalar(std::string_view s, size_t p, bool& written, bool& escaped) {
  if (p >= s.size()) return kRowScanNone;
  const char c = s[p];
  if (c == '"') return RowScanString(s, p, written, escaped);
  if (c == '-' || (c >= '0' && c <= '9')) return RowScanNumber(s, p, written);
  if (c == 't' || c == 'f' || c == 'n') return RowScanLiteral(s, p);
  return kRowScanNone;
}

// A key and its colon inside a nested object; the position of the value.
size_t RowScanNestedKey(std::string_view s, size_t p, bool& written) {
  p = RowScanSkipWs(s, p);
  if (p >= s.size() || s[p] != '"') return kRowScanNone;
  bool escaped = false;
  p = RowScanString(s, p, written, escaped);
  if (p == kRowScanNone) return p;
  p = RowScanSkipWs(s, p);
  if (p >= s.size() || s[p] != ':') return kRowScanNone;
  return p + 1;
}

// Any value at p (no white space before it). Nested objects are never
// taken as written: the library merges their repeated keys.
size_t RowScanValue(std::string_view s, size_t p, bool& written, bool& escaped) {
  char closers[kRowScanDepth];
  int depth = 0;
  bool nestedEscapes = false;
  while (true) {
    // a value
    if (p >= s.size()) return kRowScanNone;
    const char c = s[p];
    if (c == '[' || c == '{') {
      if (depth == kRowScanDepth) return kRowScanNone;
      closers[depth++] = c == '[' ? ']' : '}';
      if (c == '{') written = false;
      const size_t q = RowScanSkipWs(s, p + 1);
      if (q != p + 1) written = false;
      if (q < s.size() && s[q] == closers[depth - 1]) {
        --depth;
        p = q + 1;
      } else if (c == '{') {
        p = RowScanNestedKey(s, q, written);
        if (p == kRowScanNone) return p;
        const size_t v = RowScanSkipWs(s, p);
        if (v != p) written = false;
        p = v;
        continue;
      } else {
        p = q;
        continue;
      }
    } else {
      p = RowScanScalar(s, p, written, depth > 0 ? nestedEscapes : escaped);
      if (p == kRowScanNone) return p;
    }
    // what follows a value inside its containers
    while (depth > 0) {
      const size_t q = RowScanSkipWs(s, p);
      if (q != p) written = false;
      p = q;
      if (p >= s.size()) return kRowScanNone;
      if (s[p] == closers[depth - 1]) {
        --depth;
        ++p;
        continue;
      }
      if (s[p] != ',') return kRowScanNone;
      ++p;
      if (closers[depth - 1] == '}') {
        p = RowScanNestedKey(s, p, written);
        if (p == kRowScanNone) return p;
      }
      const size_t v = RowScanSkipWs(s, p);
      if (v != p) written = false;
      p = v;
      break;
    }
    if (depth == 0) {
      if (nestedEscapes) written = false;
      return p;
    }
  }
}


}  // namespace

bool TJsonRowScan::Read(std::string_view s) {
  members_.clear();
  size_t p = RowScanSkipWs(s, 0);
  if (p >= s.size() || s[p] != '{') return false;
  p = RowScanSkipWs(s, p + 1);
  if (p < s.size() && s[p] == '}') return RowScanSkipWs(s, p + 1) == s.size();
  while (true) {
    if (p >= s.size() || s[p] != '"') return false;
    bool keyWritten = true, keyEscaped = false;
    const size_t keyEnd = RowScanString(s, p, keyWritten, keyEscaped);
    if (keyEnd == kRowScanNone || keyEscaped) return false;
    TRowScanMember m;
    m.Key = s.substr(p + 1, keyEnd - p - 2);
    p = RowScanSkipWs(s, keyEnd);
    if (p >= s.size() || s[p] != ':') return false;
    p = RowScanSkipWs(s, p + 1);
    m.Written = true;
    const size_t end = RowScanValue(s, p, m.Written, m.Escaped);
    if (end == kRowScanNone) return false;
    m.Raw = s.substr(p, end - p);
    m.Kind = JsonKindOfScanned(m.Raw);
    members_.push_back(m);
    p = RowScanSkipWs(s, end);
    if (p < s.size() && s[p] == ',') {
      p = RowScanSkipWs(s, p + 1);
      continue;
    }
    return p < s.size() && s[p] == '}' && RowScanSkipWs(s, p + 1) == s.size();
  }
}

const TRowScanMember* TJsonRowScan::Find(std::string_view name) const {
  const TRowScanMember* exact = nullptr;
  const size_t n = name.size();
  const char first = n ? name[0] : '\0';
  for (const TRowScanMember& m : members_)
    if (m.Key.size() == n && (n == 0 || (m.Key[0] == first && std::memcmp(m.Key.data(), name.data(), n) == 0)))
      exact = &m;
  if (exact) return exact;
  for (size_t i = 0; i < members_.size(); ++i) {
    const std::string_view key = members_[i].Key;
    if (key.size() != name.size() || !EqualsNoCaseASCII(key, name)) continue;
    // the library keeps a repeated key once, with its last value
    const TRowScanMember* last = &members_[i];
    for (size_t j = i + 1; j < members_.size(); ++j)
      if (members_[j].Key == key) last = &members_[j];
    return last;
  }
  return nullptr;
}

}  // namespace ulvek
