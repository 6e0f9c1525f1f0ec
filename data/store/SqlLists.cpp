/*
 * Turns JSON arrays, separated texts, string arrays and integers into SQL list texts, and parses
 * such a list back into typed values. The writers build a comma-joined body and add the
 * parentheses last; apart from the integer writer they pass items through AppendItem, which lets
 * IsSQLNumber decide between bare and quoted. Writers and parser must agree on quoting: a quote
 * doubled on the way out is made single again in ParseSQLList. Nothing is kept between calls.
 */
#include "data/store/SqlLists.h"

#include <charconv>

#include "data/text/JsonScan.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {
namespace {

// A JSON number, true, false or null as a typed value.
bool TypedValue(std::string_view s, TSqlValue& v) {
  if (s == "true") return v = int64_t{1}, true;
  if (s == "false") return v = int64_t{0}, true;
  if (s == "null") return v = std::monostate{}, true;
  if (s.empty()) return false;
  int64_t i;
  // Integers are tried first and must use up the whole text. 9223372036854775808 is one too large
  // for int64_t, so it falls through and becomes a double; 1.5 stops at the point and does the
  // same.
  auto [pi, ei] = std::from_chars(s.data(), s.data() + s.size(), i);
  if (ei == std::errc() && pi == s.data() + s.size()) return v = i, true;
  // from_chars would also take inf and nan as doubles, so the number check comes first.
  if (!IsSQLNumber(s)) return false;
  double d;
  // from_chars rejects a leading plus, hence +5 becomes the double 5, not an integer.
  std::string_view t = s[0] == '+' ? s.substr(1) : s;
  auto [pd, ed] = std::from_chars(t.data(), t.data() + t.size(), d);
  if (ed == std::errc() && pd == t.data() + t.size()) return v = d, true;
  return false;
}

// An item in SQL: numbers bare, everything else quoted.
void AppendItem(RawUTF8& out, std::string_view item, bool bareNumbers, char quote = '\'') {
  if (bareNumbers && IsSQLNumber(item)) {
    out.append(item);
    return;
  }
  out += quote;
  for (char c : item) {
    if (c == quote) out += quote;
    out += c;
  }
  out += quote;
}

// The items of a JSON array: strings quoted, numbers bare, anything else quoted as written.
void AppendJSONItems(RawUTF8& out, std::string_view json, char quote) {
  bool first = true;
  for (std::string_view raw : JSONArrayRawItems(json)) {
    if (!first) out += ',';
    first = false;
    if (raw.front() == '"') {
      // When unquoting fails, the text between the outer quotes is kept with its escapes, and
      // AppendItem still doubles the quotes in it.
      auto text = JsonUnquote(raw);
      AppendItem(out, text ? *text : std::string(raw.substr(1, raw.size() - 2)), false, quote);
    } else {
      AppendItem(out, raw, true, quote);
    }
  }
}

// No item gives an empty text instead of ().
RawUTF8 Wrap(const RawUTF8& body, bool any) { return any ? "(" + body + ")" : RawUTF8(); }

}  // namespace

std::vector<TSqlValue> ParseSQLList(std::string_view list) {
  std::vector<TSqlValue> items;
  RawUTF8 trimmed = TrimUTF8(list);
  std::string_view s = trimmed;
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') {
    // The untrimmed original is kept, so outer blanks survive in this single item.
    items.emplace_back(std::string(list));
    return items;
  }
  std::string_view body = s.substr(1, s.size() - 2);
  size_t i = 0;
  auto skipWs = [&] {
    while (i < body.size() && static_cast<unsigned char>(body[i]) <= ' ') ++i;
  };
  skipWs();
  if (i >= body.size()) return items;  // ()
  // The bound includes the end so that a trailing comma still yields an item: (1,) gives 1 and an
  // empty text.
  while (i <= body.size()) {
    skipWs();
    if (i < body.size() && (body[i] == '\'' || body[i] == '"')) {
      char q = body[i++];
      std::string text;
      while (i < body.size()) {
        if (body[i] == q) {
          if (i + 1 < body.size() && body[i + 1] == q) {
            text += q;
            i += 2;
            continue;
          }
          break;
        }
        text += body[i++];
      }
      // Without a closing quote i ends one past the body, which the bounds tests below allow for.
      ++i;  // closing quote
      items.emplace_back(std::move(text));
      skipWs();
    } else {
      size_t start = i;
      while (i < body.size() && body[i] != ',') ++i;
      RawUTF8 raw = TrimUTF8(body.substr(start, i - start));
      TSqlValue v;
      if (TypedValue(raw, v)) items.push_back(v);
      else items.emplace_back(raw);
    }
    if (i >= body.size()) break;
    if (body[i] == ',') {
      ++i;
    } else {
      // garbage after an item: take the rest as text so nothing matches by accident
      items.emplace_back(std::string(body.substr(i)));
      break;
    }
  }
  return items;
}

RawUTF8 QuoteSQLText(std::string_view text) {
  RawUTF8 out;
  out.reserve(text.size() + 2);
  AppendItem(out, text, false);
  return out;
}

bool IsSQLNumber(std::string_view s) {
  size_t i = 0, digits = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  // Digits on both sides of the point count together, so 5. and .5 pass but a lone point does not.
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t d = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == d) return false;
  }
  return i == s.size();
}

RawUTF8 JSONArrayToSQLList(std::string_view text, bool doubleToSingle) {
  if (text.size() < 2 || text[0] != '[') return RawUTF8(text);
  // The items are read and written again, so that no quote in an item can
  // end its literal early.
  RawUTF8 body;
  AppendJSONItems(body, text, doubleToSingle ? '\'' : '"');
  // An empty array gives (), which ParseSQLList reads as no items.
  return "(" + body + ")";
}

RawUTF8 TextToSQLList(std::string_view text, bool unquoted, std::string_view separator) {
  RawUTF8 body;
  // A JSON array ignores both unquoted and separator.
  if (IsJSONArrayText(text)) {
    AppendJSONItems(body, text, '\'');
    return Wrap(body, !body.empty());
  }
  bool any = false;
  for (const RawUTF8& part : SplitText(text, separator)) {
    if (any) body += ',';
    any = true;
    AppendItem(body, part, unquoted);
  }
  return Wrap(body, any);
}

RawUTF8 RawUTF8ArrayToSQLList(const TRawUTF8Array& items, bool unquoted) {
  RawUTF8 body;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) body += ',';
    AppendItem(body, items[i], unquoted);
  }
  return Wrap(body, !items.empty());
}

RawUTF8 IntegersToSQLList(const std::vector<int64_t>& values) {
  RawUTF8 body;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) body += ',';
    body += std::to_string(values[i]);
  }
  return "(" + body + ")";
}

RawUTF8 TextsToSQLList(const TRawUTF8Array& items, bool unquoted, bool jsonQuote) {
  RawUTF8 body;
  bool any = false;
  for (const RawUTF8& item : items) {
    // Items may be skipped, so the comma depends on any and not on the position.
    if (unquoted && item.empty()) continue;
    if (any) body += ',';
    any = true;
    AppendItem(body, item, unquoted);
  }
  if (!any) return {};
  RawUTF8 list = "(" + body + ")";
  if (!jsonQuote) return list;
  RawUTF8 escaped = EscapeJSONText(list);
  return ReplaceAllText(escaped, "'", "\\u0027");
}

}  // namespace ulvek
