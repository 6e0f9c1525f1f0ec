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
//
// The work is bounded: sections nest at most MustacheMaxDepth deep, and a
// rendering stops once it has taken MustacheMaxSteps steps (a text, tag or
// array element rendered) or its text would pass MustacheMaxOutput bytes. A
// section over an array renders its body once per distinct element value; an
// element equal to an earlier one (same type, same content) repeats its text.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ulvek {

// The program's pages nest a few sections deep and take a few
// thousand steps; the bounds leave them ample room and keep a hostile or
// broken template or context to a fraction of a second and a small stack.
constexpr int MustacheMaxDepth = 64;
constexpr size_t MustacheMaxSteps = size_t(1) << 20;
constexpr size_t MustacheMaxOutput = size_t(8) << 20;

// The rendered text; empty when a bound is passed, and then *error (when
// given) says which; otherwise *error is cleared.
std::string RenderMustache(std::string_view tmpl, const nlohmann::ordered_json& context, std::string* error = nullptr);

// The truth of a value in a section.
bool MustacheTruthy(const nlohmann::ordered_json& value);

}  // namespace ulvek
