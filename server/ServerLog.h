#pragma once
// Log entries of the central-server client, written to the program's log.
// Entries never hold request bodies or answers: callers pass the function
// name, sizes, status and error texts only (the log masks secrets as well).

#include <string>
#include <vector>

#include "data/base/UlvekLog.h"

namespace ulvek {

// One line: the parts joined by blanks, with the code when it is not 0.
void ServerLog(TLogLevel level, const std::vector<std::string>& parts, int code = 0);

}  // namespace ulvek
