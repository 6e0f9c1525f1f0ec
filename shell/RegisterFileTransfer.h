#pragma once
// The settings window's export and import of a register file: the import
// dialog behind the settings window's seam.

namespace ulvek {

// Connects IRegisterFileTransfer to the import dialog.
void ConnectRegisterFileTransfer();

}  // namespace ulvek
