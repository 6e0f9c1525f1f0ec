#pragma once
// The program's shared SVG image lists: the tool images of buttons and menus
// and the icons of message dialogs. Both live as long as the program and are
// filled from the icon resources on first use.

namespace ulvek {

class TSvgImageList;

// "back", "copy", "cut", "paste", "remove", "selectall", "translate",
// "output" (the export button), "help".
TSvgImageList& ToolList();
// The dialog pictures by name: "question", "error", "info", "warning",
// "ushield", "reportqd", "copy32", "ufi", "edtdialog".
TSvgImageList& DialogList();

}  // namespace ulvek
