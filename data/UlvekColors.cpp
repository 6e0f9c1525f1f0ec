// Placeholder until the colour-theme work lands: the built-in theme only.
#include "data/UlvekColors.h"

namespace ulvek {

const TUlvekColors& BuiltInColors() {
  static const TUlvekColors colors;
  return colors;
}

const TColorField* ColorFields(int& count) {
  count = 0;
  return nullptr;
}

bool ColorsFromJson(TUlvekColors&, std::string_view) { return false; }

RawUTF8 ColorsToJson(const TUlvekColors&) { return {}; }

void LoadColorTheme(TUlvekColors& theme, int) { theme = BuiltInColors(); }

}  // namespace ulvek
