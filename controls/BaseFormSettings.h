#pragma once
// What the base window takes from the program's settings. The settings file
// and the system information are not in place yet, so these are defaults
// that the program may replace at start-up (SetBaseFormSettings).

#include <QString>
#include <set>

#include "controls/Colors.h"

namespace ulvek {

struct TBaseFormSettings {
  // The system information's font kind; kinds in RoundedStyleOS draw rounded shapes.
  int FontKind = 0;
  std::set<int> RoundedStyleOS{4, 5, 6};
  TColor CaptionColor = clSilver;
  // Caption bar font: the desktop's sans-serif at this size.
  double CaptionFontPoints = 10;
  // Form font size (the forms are designed in an 8-point sans-serif).
  double FormFontPoints = 8.25;
  // Width of the resize edges inside the window, at 96 PPI.
  int ResizeEdge = 20;

  bool RoundedStyle() const { return RoundedStyleOS.count(FontKind) > 0; }
};

const TBaseFormSettings& BaseFormSettings();
void SetBaseFormSettings(const TBaseFormSettings& settings);

}  // namespace ulvek
