#pragma once
// A fast reader of single members of a JSON object text, without building a
// document. Used by the SQL function JsonGet over every row of a table.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace ulvek {

enum class TJsonValueKind { Missing, Null, False, True, Number, String, Object, Array, Invalid };

struct TJsonMember {
  TJsonValueKind Kind = TJsonValueKind::Missing;
  std::string_view Raw;  // the value's text as it stands in the document (strings with quotes)
};

// The kind of a value text a scan has already found well formed, by its
// first character (Missing for an empty text).
TJsonValueKind JsonKindOfScanned(std::string_view raw);

// Finds a member of the top-level object; the name is compared exactly first,
// then without regard to ASCII case. A dotted path ("a.b") descends into
// nested objects. Missing for anything that is not an object.
TJsonMember JsonFindMember(std::string_view json, std::string_view path);

// The position of the first character at or after pos that is no JSON white space.
size_t JsonSkipWs(std::string_view json, size_t pos);

// The raw values of the named members of a top-level object, in one pass
// (names compared exactly; a repeated name gives its last value, as the JSON
// library reads it); values of names not found are left as they are. False
// for anything that is not an object.
bool JsonScanMembers(std::string_view json, std::initializer_list<std::string_view> names, std::string_view* values);
// The same for a list of count names.
bool JsonScanMemberList(std::string_view json, const std::string_view* names, size_t count, std::string_view* values);

// Skips one JSON value starting at pos (after white space); returns the
// position after it or npos when the text is malformed.
size_t JsonSkipValue(std::string_view json, size_t pos);

// The content of a JSON string literal (with its quotes) unescaped to UTF-8.
// nullopt when the literal is malformed.
std::optional<std::string> JsonUnquote(std::string_view literal);
// The same into a buffer the caller reuses; false (and a partial text) when malformed.
bool JsonUnquoteInto(std::string_view literal, std::string& out);

// Writes a text as a JSON string literal with the library's conventions
// (control characters as \u00XX in upper case, UTF-8 kept raw).
void JsonAppendQuoted(std::string& out, std::string_view text);
std::string JsonQuote(std::string_view text);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, uint32_t codePoint);

// True for a number by the JSON grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJSONNumber(std::string_view text);

}  // namespace ulvek
