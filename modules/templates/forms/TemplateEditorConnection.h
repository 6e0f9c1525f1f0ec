#pragma once
// The text-template editor as the editor of the template lists (safety data
// sheets and emergency cards), registered in the program's editor registry.

namespace ulvek {

class TEditorRegistry;

// Registers the template editor for ldMSDSTemplateData and ldECard.
void RegisterTemplateEditor(TEditorRegistry& registry);
// The same for the registry the program connected.
void ConnectTemplateEditor();

}  // namespace ulvek
