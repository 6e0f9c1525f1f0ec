/*
 * Builds one log line; a blank is added only once there is text, so empty leading parts leave
 * none.
 */
#include "server/ServerLog.h"

namespace ulvek {

void ServerLog(TLogLevel level, const std::vector<std::string>& parts, int code) {
  std::string text;
  for (const auto& p : parts) {
    if (!text.empty()) text += ' ';
    text += p;
  }
  if (code != 0) text += " [" + std::to_string(code) + "]";
  TUlvekLog::Family().Add(level, text);
}

}  // namespace ulvek
