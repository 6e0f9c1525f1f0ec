#pragma once
// The progress bar of a report dialog's status panel, as a report's
// progress messages move it: running messages add their percent (the bar
// never passes 99 and starts again from 0 once it stands above 98); a done
// or failed message empties the panel.

#include <cstdint>

namespace ulvek {

struct TReportBarStep {
  bool ToProgress = false;  // the panel switches from text to the bar (and is widened)
  int Position = -1;        // the bar's new position; -1: unchanged
  bool ToText = false;      // the panel returns to text, emptied
};

// The step of one progress message (kind 0 started, 1 running, 2 done,
// 4 failed) with its percent, for a bar at position while the panel shows
// text (showsText) or the bar.
TReportBarStep ReportBarStep(uint8_t kind, int percent, int position, bool showsText);

}  // namespace ulvek
