#pragma once
// Registers the toolkit's implementations of the seams that the headless
// layers (the data store, the server client, the data module) leave for
// windows: error dialogs, error reports and their message tables, the desktop
// opener, window positions, the dossier pool, the answers of background
// jobs, the colour theme and the edit menu's translate captions. The
// program's start-up calls it once its application object exists.

namespace ulvek {

void ConnectToolkit();

}  // namespace ulvek
