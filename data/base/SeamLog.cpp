/*
 * Logs an unconnected seam once per name and stays silent on repeats.
 */
#include "data/base/SeamLog.h"

#include <mutex>
#include <set>
#include <string>

namespace ulvek {

void LogSeamNotConnected(const char* seamName, TLogLevel level) {
  static std::mutex mutex;
  static std::set<std::string> said;
  {
    // Released before the log write, which therefore never runs under this lock.
    std::lock_guard g(mutex);
    if (!said.insert(seamName).second) return;
  }
  TUlvekLog::Family().Add(level, std::string("seam not connected, nothing done: ") + seamName);
}

}  // namespace ulvek
