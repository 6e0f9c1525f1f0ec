#pragma once
// The fifteen colours a grid paints with, taken from the colour theme.

#include <array>

#include "data/base/UlvekColors.h"

namespace ulvek {

struct TGridColors {
  TColor Fixed = 0;              // separator after the last fixed column
  TColor FirstLine = 0;          // odd display rows
  TColor SecondLine = 0;         // even display rows
  TColor Selected = 0;           // selection
  TColor Search = 0;             // background of search hits; drop target
  TColor Header = 0;             // header background
  TColor Marked = 0;             // background of marked rows
  TColor Line = 0;               // grid lines and header separators
  TColor MarkedFont = 0;         // text of marked rows
  std::array<TColor, 3> Font{};  // text; the second is the tree font's
  TColor SelectedFont = 0;
  TColor SearchFont = 0;
  TColor HeaderFont = 0;
  bool operator==(const TGridColors&) const = default;

  static TGridColors FromTheme(const TUlvekColors& theme) {
    TGridColors c;
    c.Fixed = theme.vtFixed;
    c.FirstLine = theme.vtFirstLine;
    c.SecondLine = theme.vtSecondLine;
    c.Selected = theme.vtSelected;
    c.Search = theme.vtSearch;
    c.Header = theme.vtHeader;
    c.Marked = theme.vtMarked;
    c.Line = theme.vtLine;
    c.MarkedFont = theme.vtMarkedFont;
    c.Font = {theme.vtFont, theme.vtFont, theme.vtFont};
    c.SelectedFont = theme.vtSelectedFont;
    c.SearchFont = theme.vtSearchFont;
    c.HeaderFont = theme.vtHeaderFont;
    return c;
  }
};

}  // namespace ulvek
