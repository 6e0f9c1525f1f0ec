/*
 * Puts a cheap length test in front of the bracket scan for nesting depth, and words the refusal
 * once for both the exception and the log.
 */
#include "data/text/JsonDepth.h"

#include "data/base/UlvekLog.h"

namespace ulvek {

std::string JsonTooDeepMessage() {
  return "JSON text nested deeper than " + std::to_string(kJsonDepthLimit) + " levels";
}

void ReportJsonTooDeep() { TUlvekLog::Family().Add(sllWarning, JsonTooDeepMessage() + ": refused"); }

bool JsonTooDeep(std::string_view text, size_t limit) {
  if (text.size() <= limit) return false;  // each level takes a bracket
  return detail::ScanTooDeep(text.begin(), text.end(), limit);
}

}  // namespace ulvek
