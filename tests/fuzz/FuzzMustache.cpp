// Fuzz target: the page-template renderer. The input is a template, then
// after its first zero byte a JSON context; without one (or when it does not
// parse) a fixed context with flags, nested objects and arrays of equal and
// distinct elements is used. Besides never crashing, overflowing the stack or
// running away, a rendering either gives text within the bound and no error,
// or nothing and an error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "reports/Mustache.h"

using namespace ulvek;
using json = nlohmann::ordered_json;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const json& FixedContext() {
  static const json context = json::parse(R"({
    "a": true, "b": false, "n": 0, "s": "<x & 'y'>", "e": "", "f": 1.5, "z": null,
    "o": {"a": {"b": {"c": "deep"}}, "l": [1, 2]},
    "l": [1, 2, 3], "same": ["x", "x", "x"], "two": [{"v": 1}, {"v": 2}], "rows": [{"v": 1}, {"v": 1}],
    "mixed": [1, 1.0, 1, 0.0, -0.0, [1], [1], {"a": 1}, {"a": 1}, "1", true, null], "none": []
  })");
  return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string_view tmpl = input.substr(0, cut);
  json parsed;
  if (cut != std::string_view::npos) {
    // Contexts come from the program's own documents; a shallow one is enough
    // here, and keeps nlohmann's own recursive walks (dump, hash) in bounds.
    parsed = json::parse(
        input.substr(cut + 1), [](int depth, json::parse_event_t, json&) { return depth <= 24; }, false);
  }
  const json& context = parsed.is_discarded() || parsed.is_null() ? FixedContext() : parsed;

  std::string error = "stale";
  const std::string out = RenderMustache(tmpl, context, &error);
  if (error.empty()) Check(out.size() <= MustacheMaxOutput);
  else Check(out.empty());
  // Text without tags is its own rendering.
  if (tmpl.find("{{") == std::string_view::npos) Check(out == tmpl && error.empty());
  return 0;
}
