// The report dialog's progress bar as progress messages move it.

#include <gtest/gtest.h>

#include "data/base/ThreadMessages.h"
#include "reports/engine/ReportProgressBar.h"

namespace ulvek::test {
namespace {

// Runs messages (kind, percent) over a bar that starts empty under a text
// panel; the bar's positions and whether the panel shows text after each.
struct TBar {
  int Position = 0;
  bool ShowsText = true;
  void Apply(uint8_t kind, int percent) {
    const TReportBarStep step = ReportBarStep(kind, percent, Position, ShowsText);
    if (step.ToProgress) ShowsText = false;
    if (step.Position >= 0) Position = step.Position;
    if (step.ToText) ShowsText = true;
  }
};

TEST(ReportProgressBarTest, MessagesAddTheirPercentUpTo99AndRestartAbove98) {
  struct Case {
    std::vector<std::pair<uint8_t, int>> Messages;
    int Position;
    bool ShowsText;
  };
  const Case cases[] = {
      {{{pkStarted, 1}}, 1, false},
      {{{pkProgress, 60}, {pkProgress, 50}}, 99, false},                // never beyond 99
      {{{pkProgress, 60}, {pkProgress, 50}, {pkProgress, 10}}, 10, false},  // above 98: from 0 again
      {{{pkProgress, 98}, {pkProgress, 1}}, 99, false},                 // 98 is not above 98
      {{{pkProgress, 30}, {pkFinished, 100}}, 0, true},                 // done: empty text panel
      {{{pkProgress, 30}, {pkFailed, 0}}, 0, true},
      {{{pkFinished, 100}}, 0, true},
      {{{pkProgress, 40}, {pkNoConnection, 0}}, 40, false},             // other kinds change nothing
      {{{pkProgress, -5}}, 0, false},
  };
  for (const Case& c : cases) {
    TBar bar;
    for (const auto& [kind, percent] : c.Messages) bar.Apply(kind, percent);
    EXPECT_EQ(bar.Position, c.Position) << c.Messages.size() << " messages, last kind " << int(c.Messages.back().first);
    EXPECT_EQ(bar.ShowsText, c.ShowsText) << c.Messages.size() << " messages";
  }
}

}  // namespace
}  // namespace ulvek::test
