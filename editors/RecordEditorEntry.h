#pragma once
// The record editor as the editor of every table that has none of its own:
// registered as the default of the editable list's editor registry, which the
// program's start connects.

namespace ulvek {

class TEditorRegistry;

// Registers the record editor as the registry's default.
void RegisterRecordEditor(TEditorRegistry& registry);
// Registers the substance editor for the substance catalogue.
void RegisterSubstanceEditor(TEditorRegistry& registry);
// Connects the program's editor registry with the record editor in it.
void ConnectRecordEditors();

}  // namespace ulvek
