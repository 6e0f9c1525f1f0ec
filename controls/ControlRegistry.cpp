// Placeholder until the control registry lands.
#include "controls/ControlRegistry.h"

#include "controls/SvgEffects.h"

namespace ulvek {

bool TranslateComponents(QWidget*, TBasicData*, const std::vector<QObject*>&) { return false; }
int IndexOfSVGImage(const TSvgImageList& list, const QString& name) { return list.IndexOfName(name); }

}  // namespace ulvek
