#pragma once
// The item editor as the editor of the safety-data-sheet library and of the
// items of every register file, registered in the program's editor registry.

namespace ulvek {

class TEditorRegistry;

// Registers the item editor for ldMSDS and the register item tables.
void RegisterItemEditor(TEditorRegistry& registry);

}  // namespace ulvek
