#pragma once
// Connects the hooks that the headless layers (the data store, the server
// client, the data module) leave for windows to the toolkit: error dialogs
// and their message tables, the desktop opener, the answers of background
// jobs, the colour theme and the edit menu's translate captions. The program
// block calls both once its application object exists.

namespace ulvek {

struct TDataModuleSeams;

void ConnectToolkit();
void ConnectToolkitSeams(TDataModuleSeams& seams);

}  // namespace ulvek
