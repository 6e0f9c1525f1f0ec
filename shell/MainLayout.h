#pragma once
// The main window's layout rules as plain functions: the module buttons'
// width and gap by window width, language and density, the news column and
// the chat by window width and settings, the height split between news and
// chat, and where rows dragged onto the tab strip of register files may drop.

#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// The density scale of a window: pixels per inch over 96.
inline double DensityScale(int ppi) { return ppi > 0 ? ppi / 96.0 : 1.0; }

// One module button of the ribbon, in device pixels.
struct TRibbonMetrics {
  int Gap = 0;    // the left margin of each button
  int Width = 0;  // the button's width
  int DropDownSize = 6;
  int DropDownOutSideOffset = 4;
};

// The module buttons for a client width in device pixels at a density: the
// width in 96-dpi pixels picks a band (600-719, 720-769, 770-819, any other);
// languages other than "CZ" have wider buttons and smaller gaps; other
// densities shrink both a little so that all buttons keep fitting.
TRibbonMetrics RibbonMetrics(int clientWidth, int ppi, const RawUTF8& language);

// The news column shows only on windows wider than 780 pixels at 96 dpi.
bool NewsColumnShown(int clientWidth, int ppi);

// What of the right column is visible.
struct THomeColumnVisibility {
  bool News = false;      // the news viewer and its caption
  bool Chat = false;      // the chat viewer and its caption
  bool ChatEdit = false;  // the edit that sends chat messages
};
// chatSize 4 hides the chat; the edit needs the right to edit too.
THomeColumnVisibility HomeColumnVisibility(bool newsColumnShown, int chatSize, bool editRight);

// The heights of the news and the chat viewers in a column of height
// columnHeight: editTop the chat edit's top margin, editHeight its height,
// labelHeight the chat caption's height, bottomMargins the bottom margins of
// the chat caption and both viewers together. The news take about half the
// column, and a fifth of that more for each step of chatSize (1 to 3).
struct TNewsChatHeights {
  int News = 0;
  int Chat = 0;
};
TNewsChatHeights NewsChatHeights(int columnHeight, int editTop, int editHeight, int labelHeight, int bottomMargins,
                                 int chatSize, bool chatShown);

// The index of the tab whose span holds x: the tab widths are added one by one
// from the first shown tab, starting at startX; -1 when x lies before the
// first or after the last shown tab.
int TabIndexAtX(const std::vector<int>& widths, int firstShown, int startX, int x);

// Rows dragged from a register file's grid may drop on another open file's
// tab: only with more than one file open and not on the active tab.
bool RowDropAllowed(int openFiles, int tabUnderMouse, int activeTab);

}  // namespace ulvek
