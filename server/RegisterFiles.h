#pragma once
// Register files: a company's register file (a row of FILES) opened as two
// per-file tables, its item table (TABLE0..TABLE49) and its workplace list
// (AOULIST0..AOULIST49), filled from the central server by an update thread;
// and closing them again. At most 50 register files are open at a time.

#include <QObject>
#include <cstdint>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"

namespace ulvek {

// Result codes of opening and closing.
enum TRegisterFileResult : int {
  rfrDone = 0,       // opened and filled, or both tables closed
  rfrTooMany = 1,    // 50 register files are open already
  rfrNoFile = 2,     // no free table id, or no FILES row of that file name
  rfrNotFilled = 3,  // no column definitions, or filling ended other than "Ok" or "NA"
  rfrNotClosed = 4,  // a table could not be closed
  rfrArriving = 5,   // opened; the rows arrive later
};

// Opens the FILES row whose "filename" is the name (see OpenRegisterFile).
int OpenRegisterFileByName(const RawUTF8& fileName, LoadData& itemTable, LoadData& aouTable,
                           const QObject* control = nullptr, TMessageTargetPtr window = {});
// Opens the register file of a FILES row id into the first free table pair.
// With a window the call returns at once (rfrArriving) and the update
// thread reports to it with WM_OPEN_TABLE_NOTIFICATION; without one it
// waits up to 5,000 ms for the rows. The thread is registered under control.
int OpenRegisterFile(LoadData& itemTable, LoadData& aouTable, const QObject* control, int64_t fileId,
                     TMessageTargetPtr window = {});
// Removes the workplace list, then the item table: rfrDone or rfrNotClosed.
// Only a register table with its own workplace list is closed.
int CloseRegisterFile(LoadData itemTable, LoadData aouTable);
// Closes every open register file, the last table first.
void CloseAllRegisterFiles();

}  // namespace ulvek
