#pragma once
// The hourglass of the editors while they wait for the central server, and
// the few small waits and log lines they share.

#include <string_view>

namespace ulvek {

// Shows (true) or takes back (false) the editors' wait cursor; calls do not
// nest: one take-back ends any number of shows.
void SetEditorBusyCursor(bool busy);
bool EditorBusyCursorShown();
// Logs an error of an editor (never shown).
void LogEditorError(std::string_view text);

}  // namespace ulvek
