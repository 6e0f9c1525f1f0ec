#pragma once
// A small logic-less Mustache renderer over JSON documents.
//
//   {{name}}      the value, escaped for HTML (& < > " ')
//   {{{name}}}    the value as it is ({{&name}} likewise)
//   {{#name}}..{{/name}}  a section: once per element of a non-empty array,
//                 once with an object or any other truthy value pushed as the
//                 current context; skipped for false, null, 0, "" and []
//   {{^name}}..{{/name}}  an inverted section: rendered when the value is falsy
//   {{! text}}    a comment
//   {{.}}         the current context itself
// Names are looked up from the innermost context outwards, members matched
// without regard to case (an exact match first); "a.b" looks up a, then its
// member b. Partials ({{>name}}) and delimiter changes render nothing.
// Numbers print in the C locale; objects and arrays as their JSON text.
// A section left open runs to the end of the template; a stray closing tag
// is dropped. Rendering never throws.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ulvek {

std::string RenderMustache(std::string_view tmpl, const nlohmann::ordered_json& context);

// The truth of a value in a section.
bool MustacheTruthy(const nlohmann::ordered_json& value);

}  // namespace ulvek
