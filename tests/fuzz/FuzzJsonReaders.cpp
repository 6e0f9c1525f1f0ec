// Fuzz target: the readers of JSON from outside (web bodies, imported
// register files, central-server answers, settings files) all read through
// ParseJson. Besides never crashing: a text nested beyond the limit is
// refused (as a discarded value, or a parse_error when exceptions are asked
// for), any other text reads exactly as the library alone reads it, and what
// is read can be copied, compared and written again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "views/exchange/RegisterFileExchange.h"

using namespace ulvek;

namespace {

template <class J>
void Check(std::string_view text, bool deep) {
  const J read = ParseJson<J>(text, nullptr, false);
  if (deep && !read.is_discarded()) abort();
  if (!deep && read.is_discarded() != J::parse(text, nullptr, false).is_discarded()) abort();
  bool threw = false;
  try {
    (void)ParseJson<J>(text.begin(), text.end());
  } catch (const typename J::parse_error&) {
    threw = true;
  }
  if (threw != read.is_discarded()) abort();
  if (read.is_discarded()) return;
  const J copy = read;
  if (copy != read) abort();
  if (J::parse(copy.dump()) != read) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool deep = JsonTooDeep(text);
  Check<nlohmann::json>(text, deep);
  Check<nlohmann::ordered_json>(text, deep);
  for (const nlohmann::ordered_json& doc : {ParseJSONOrNull(text), ParseStoredJSON(text)}) {
    if (deep && !doc.is_null()) abort();
    (void)doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  TFileExport d;
  if (ParseFileExport(text, d) && deep) abort();
  return 0;
}
