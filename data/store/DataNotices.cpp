/*
 * Swaps the connection state in atomically, so simultaneous equal reports emit one signal.
 */
#include "data/store/DataNotices.h"

namespace ulvek {

TDataNotices::TDataNotices(QObject* parent) : QObject(parent) {}

void TDataNotices::ReportConnection(TConnection state) {
  if (connection_.exchange(state) != state) emit ConnectionChanged(state);
}

}  // namespace ulvek
