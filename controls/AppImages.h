#pragma once
// The program's shared SVG image lists: the tool images of buttons and menus
// and the icons of message dialogs. Both live as long as the program and are
// filled from the icon resources on first use.

namespace ulvek {

class TSvgImageList;

// "back", "copy", "cut", "paste", "remove", "selectall", "translate",
// "output" (the export button), "help", "filterdark", "setupdark".
TSvgImageList& ToolList();
// The pictures of language and report-output menus: "REPORT_EXCEL",
// "REPORT_PDF", "REPORT_HTML", "REPORT_TEXT", "REPORT_PRINT".
TSvgImageList& LngList();
// The dialog pictures by name: "question", "error", "info", "warning",
// "ushield", "reportqd", "copy32", "ufi", "edtdialog".
TSvgImageList& DialogList();

}  // namespace ulvek
