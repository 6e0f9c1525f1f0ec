// Placeholder until the theme work lands: styles nothing.
#include "controls/Themes.h"

namespace ulvek {

void ApplyThemeToControls(const TUlvekColors&, const std::vector<QObject*>&, const std::vector<int>&) {}
void ApplyUIFont(QObject*, QFont&, int, int) {}
void SetThemeFont(const TUlvekColors&, QObject* control, QFont& font, int size, int ppi) {
  ApplyUIFont(control, font, size, ppi);
}
void RefreshFormFonts(QWidget*) {}
bool RoundedStyleOn() { return false; }

}  // namespace ulvek
