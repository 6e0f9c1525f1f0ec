#pragma once
// The program's shared SVG image lists: the tool images of buttons and menus
// and the icons of message dialogs. Both live as long as the program.

namespace ulvek {

class TSvgImageList;

TSvgImageList& ToolList();
TSvgImageList& DialogList();

}  // namespace ulvek
