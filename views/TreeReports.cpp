/*
 * Answers a grid print request with a logged warning and leaves the preview as it came.
 */
#include "views/TreeReports.h"

#include "data/base/SeamLog.h"

namespace ulvek {

void ITreeReports::TNull::CreateTreePreview(TPreview&, TGridTree&, const std::vector<uint8_t>&, TBasicData*,
                                            const QString&, const RawUTF8&, const QString&) {
  LogSeamNotConnected(kSeamName, sllWarning);
}

}  // namespace ulvek
