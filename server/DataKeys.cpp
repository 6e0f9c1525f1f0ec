// Placeholder until the data-key work lands.
#include "server/DataKeys.h"

namespace ulvek {

RawUTF8 ControlTextToKey(char, const QString&) { return {}; }

}  // namespace ulvek
