#pragma once
// For catch blocks that let an exception go: a note in the program's log.

#include <string_view>

namespace ulvek {

// Writes at debug level what was being done and what the exception said.
// Call it inside the catch block only. Never throws (a failure to log goes
// to stderr).
void LogDroppedException(std::string_view doing) noexcept;

}  // namespace ulvek
