/*
 * Shows no report: a request is passed to the seam log as a warning and answered with false.
 */
#include "server/WizardPreviews.h"

#include "data/base/SeamLog.h"

namespace ulvek {

bool IWizardPreviews::TNull::ShowWizardPreview(QObject*, TWizardReportKind, const nlohmann::ordered_json&,
                                               const QString&, const RawUTF8&) {
  LogSeamNotConnected(kSeamName, sllWarning);
  return false;
}

}  // namespace ulvek
