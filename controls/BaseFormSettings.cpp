/*
 * Keeps one settings record for the program; a replacement shows through references that callers
 * already hold.
 */
#include "controls/BaseFormSettings.h"

namespace ulvek {

namespace {
TBaseFormSettings& Current() {
  static TBaseFormSettings settings;
  return settings;
}
}  // namespace

const TBaseFormSettings& BaseFormSettings() { return Current(); }

void SetBaseFormSettings(const TBaseFormSettings& settings) { Current() = settings; }

}  // namespace ulvek
