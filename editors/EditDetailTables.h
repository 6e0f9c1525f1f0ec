#pragma once
// The per-table behaviour of the record editor: a table of handlers by
// table id. The editor runs a table's AfterCreate once after a successful
// build and its OnValueChange after the generic part of a picker's value
// change. A table without an entry gets the generic editor. An error in a
// table's AfterCreate is logged and shown and the editor does not open;
// errors of a value change are logged and ignored.

#include <QObject>
#include <functional>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TvtEditDetailForm;

struct TEditDetailTableHandlers {
  std::function<void(TvtEditDetailForm& editor)> AfterCreate;
  std::function<void(TvtEditDetailForm& editor, QObject* sender)> OnValueChange;
};

// Puts a table's handlers in place (replacing an earlier entry).
void RegisterEditDetailTable(LoadData table, TEditDetailTableHandlers handlers);
// The handlers of a table; nullptr when it has none.
const TEditDetailTableHandlers* FindEditDetailTable(LoadData table);
// Runs the table's AfterCreate for the editor (nothing for a table without
// one); false when it failed.
bool RunEditDetailAfterCreate(TvtEditDetailForm& editor, LoadData table);
void RunEditDetailValueChange(TvtEditDetailForm& editor, LoadData table, QObject* sender);

}  // namespace ulvek
