#pragma once
// The hourglass of the editors while they wait for the central server, and
// the few small waits and log lines they share.

#include <functional>
#include <string_view>

class QWidget;

namespace ulvek {

// Shows (true) or takes back (false) the editors' wait cursor; calls do not
// nest: one take-back ends any number of shows.
void SetEditorBusyCursor(bool busy);
bool EditorBusyCursorShown();
// Logs an error of an editor (never shown).
void LogEditorError(std::string_view text);

class TJSONData;
// Closing an editor while its record is still being saved asks "m13" first.
// True: the user keeps waiting. False: nothing is pending, or the save was
// cancelled (`beforeCancel` runs just before).
bool KeepWaitingForPendingSave(TJSONData* record, QWidget* owner, const std::function<void()>& beforeCancel = {});

}  // namespace ulvek
