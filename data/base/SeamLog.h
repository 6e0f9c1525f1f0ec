#pragma once
// What the null objects of the seams (platform/Seams.h) write to the log.

#include "data/base/UlvekLog.h"

namespace ulvek {

// Says once per seam that nothing is connected to it and the call did
// nothing: at debug level, or as a warning where the user misses something.
void LogSeamNotConnected(const char* seamName, TLogLevel level = sllDebug);

}  // namespace ulvek
