/*
 * Translates one progress message into the change it makes to the panel, without keeping state:
 * the caller passes the bar's position in and applies the step.
 */
#include "reports/engine/ReportProgressBar.h"

#include <algorithm>

#include "data/base/ThreadMessages.h"

namespace ulvek {

TReportBarStep ReportBarStep(uint8_t kind, int percent, int position, bool showsText) {
  TReportBarStep step;
  switch (kind) {
    case pkStarted:
    case pkProgress: {
      step.ToProgress = showsText;
      // a panel that showed text starts its bar from 0
      int bar = showsText ? 0 : position;
      if (bar > 98) bar = 0;
      // From 98 a message of 5 gives 99; from 99 it gives 5.
      step.Position = std::clamp(bar + std::max(0, percent), 0, 99);
      break;
    }
    case pkFinished:
    case pkFailed:
      step.ToProgress = showsText;
      step.Position = 0;
      step.ToText = true;
      break;
    default: break;
  }
  return step;
}

}  // namespace ulvek
