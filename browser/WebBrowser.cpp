/*
 * Finds text by driving the page's asynchronous search step by step and waiting for each answer.
 * FindAndHighlight keeps the wanted match, the limited count and the last text between calls, and
 * compares them with the active match the page reports. When the two differ, it steps on or
 * restarts the search until they agree.
 */
#include "browser/WebBrowser.h"

#include <QVBoxLayout>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <memory>

#include "platform/MainThread.h"

namespace ulvek {
namespace {
constexpr int FindWaitMs = 5000;
}

// Views on the same panel share its one vertical layout, created by the first. A panel with a
// layout of another kind keeps it, and the view is not added.
TWebBrowser::TWebBrowser(QWidget* parentPanel) : QWebEngineView(parentPanel) {
  setContextMenuPolicy(Qt::NoContextMenu);
  if (parentPanel) {
    auto* layout = qobject_cast<QVBoxLayout*>(parentPanel->layout());
    if (!layout && !parentPanel->layout()) {
      layout = new QVBoxLayout(parentPanel);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
    }
    if (layout) layout->addWidget(this);
  }
}

// On a timeout active and total keep their old values, so the result must be checked first.
bool TWebBrowser::FindStep(const QString& text, int& active, int& total) {
  auto done = std::make_shared<bool>(false);
  auto result = std::make_shared<QWebEngineFindTextResult>();
  page()->findText(text, {}, [done, result](const QWebEngineFindTextResult& r) {
    *result = r;
    *done = true;
  });
  WaitMs(FindWaitMs, [done] { return *done; });
  if (!*done) return false;
  active = result->activeMatch();
  total = result->numberOfMatches();
  return true;
}

// An empty text ends the page's search; waiting for the answer makes the next FindStep start from
// the top.
void TWebBrowser::StopFinding() {
  auto done = std::make_shared<bool>(false);
  page()->findText(QString(), {}, [done](const QWebEngineFindTextResult&) { *done = true; });
  WaitMs(FindWaitMs, [done] { return *done; });
}

void TWebBrowser::FindAndHighlight(const QString& text, int depth, int& currentMatch, int& matchCount) {
  if (text.isEmpty()) {
    if (matchCount_ >= 0 || lastSearch_ != QStringLiteral("@#$%^&**(")) StopFinding();
    lastSearch_.clear();
    matchCount_ = -1;
    currentMatch_ = 0;
    currentMatch = 0;
    matchCount = 0;
    return;
  }
  if (text != lastSearch_) {
    StopFinding();
    currentMatch_ = 1;
    matchCount_ = -1;
    lastSearch_ = text;
  } else {
    ++currentMatch_;
  }
  // The page's search walks its matches itself: step until its active match
  // is the one wanted, starting again from the top when it is past it (the
  // count is limited, the page's is not).
  int active = 0, total = 0;
  if (!FindStep(text, active, total)) {
    currentMatch = currentMatch_ = 0;
    matchCount = matchCount_ = 0;
    return;
  }
  // Counted once for each text and capped: 80 matches in the page give 50.
  if (matchCount_ < 0) matchCount_ = std::min(total, MaxMatches);
  // With 50 counted of 80, the step after match 50 wants 51 and wraps to 1, while the page is
  // already at 51; the loop below then restarts the search to reach 1.
  if (matchCount_ < currentMatch_) currentMatch_ = 1;
  if (matchCount_ == 0) currentMatch_ = 0;
  for (int guard = 0; matchCount_ > 0 && active != currentMatch_ && guard <= MaxMatches + 1; ++guard) {
    if (active > currentMatch_ || active == 0) {
      StopFinding();
      if (!FindStep(text, active, total)) break;
      continue;
    }
    if (!FindStep(text, active, total)) break;
  }
  // the walk could not reach the match (the page changed): from the first again
  if (matchCount_ > 1 && active != currentMatch_ && depth < 100) {
    // Makes the text differ from the last one, so the nested call treats it as new and starts at
    // match 1; depth ends the retries at 100.
    lastSearch_ = QStringLiteral("@#$%^&**(");
    FindAndHighlight(text, depth + 1, currentMatch, matchCount);
    return;
  }
  currentMatch = currentMatch_;
  matchCount = matchCount_;
}

// lastSearch_ stays, so the same text searched again is recounted but goes on from the match after
// the last one.
void TWebBrowser::ClearHighlight(const QString& text) {
  matchCount_ = -1;
  if (!text.isEmpty()) StopFinding();
}

}  // namespace ulvek
