/*
 * Stands in for the opener by logging a warning; nothing opens.
 */
#include "editors/ExpScenarioOpener.h"

#include "data/base/SeamLog.h"

namespace ulvek {

void IExpScenarioOpener::TNull::OpenExpScenarios(QWidget*, int64_t, TBasicData*) {
  LogSeamNotConnected(kSeamName, sllWarning);
}

}  // namespace ulvek
