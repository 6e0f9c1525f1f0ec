#include "data/text/JsonDepth.h"

#include "data/base/UlvekLog.h"

namespace ulvek {

std::string JsonTooDeepMessage() {
  return "JSON text nested deeper than " + std::to_string(kJsonDepthLimit) + " levels";
}

void ReportJsonTooDeep() { TUlvekLog::Family().Add(sllWarning, JsonTooDeepMessage() + ": refused"); }

bool JsonTooDeep(std::string_view text, size_t limit) {
  if (text.size() <= limit) return false;  // each level takes a bracket
  size_t depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace ulvek
