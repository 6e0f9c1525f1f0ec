/*
 * Do-nothing seam implementation: both calls log the missing connection, and loading leaves the
 * item list untouched.
 */
#include "hazard/ConsignmentProducts.h"

#include "data/base/SeamLog.h"

namespace ulvek {

int IConsignmentProducts::TNull::LoadCMRItem(TCMRItems&, LoadData, const RawUTF8&, int64_t) {
  LogSeamNotConnected(kSeamName);
  return -1;
}

void IConsignmentProducts::TNull::PrepareProductPicker(QObject*, QObject*) { LogSeamNotConnected(kSeamName); }

}  // namespace ulvek
