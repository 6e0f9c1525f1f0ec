#pragma once
// Styling of controls by the colour theme: every form passes its controls to
// ApplyThemeToControls with a small style number (variant) per control, and
// the control's class decides which theme colours and fonts it takes.

#include <QFont>
#include <vector>

#include "data/UlvekColors.h"

class QObject;
class QWidget;

namespace ulvek {

// Styles controls[i] with variants[i]; a null entry is skipped. Missing
// variants count as 0.
void ApplyThemeToControls(const TUlvekColors& theme, const std::vector<QObject*>& controls,
                          const std::vector<int>& variants);
// The UI font of the system information (name and size) at a PPI: size -1 is
// the UI size, PPI -1 the control's (the active form's for a non-control).
void ApplyUIFont(QObject* control, QFont& font, int size = -1, int ppi = -1);
void SetThemeFont(const TUlvekColors& theme, QObject* control, QFont& font, int size = -1, int ppi = -1);
// Re-applies the UI font to the fonts of a form's components.
void RefreshFormFonts(QWidget* form);
// True when the rounded style of the operating-system kind is on.
bool RoundedStyleOn();

}  // namespace ulvek
