// Placeholder until the dialog work fills the lists.
#include "controls/AppImages.h"

#include "controls/SvgEffects.h"

namespace ulvek {

TSvgImageList& ToolList() {
  static TSvgImageList list;
  return list;
}

TSvgImageList& DialogList() {
  static TSvgImageList list;
  return list;
}

}  // namespace ulvek
