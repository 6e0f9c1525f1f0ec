#pragma once
// The web view of a legislation page: no context menu of its own, no new
// windows, and finding text with its matches highlighted one after another.

#include <QString>
#include <QWebEngineView>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TWebBrowser : public QWebEngineView {
  Q_OBJECT
 public:
  // Fills the panel's client area.
  explicit TWebBrowser(QWidget* parentPanel);

  // Finds text in the page: a new text starts at its first match, the same
  // text again moves to the next and wraps after the last. At most 50
  // matches are counted. An empty text ends the search. Waits for the page.
  void FindAndHighlight(const QString& text, int depth, int& currentMatch, int& matchCount);
  // Ends the search of that text and forgets the count.
  void ClearHighlight(const QString& text);

  int CurrentMatch() const { return currentMatch_; }
  int MatchCount() const { return matchCount_; }

  static constexpr int MaxMatches = 50;

 private:
  // One step of the page's search; false when the page did not answer.
  bool FindStep(const QString& text, int& active, int& total);
  void StopFinding();

  int currentMatch_ = 0;
  int matchCount_ = -1;  // -1: not counted yet
  QString lastSearch_ = QStringLiteral("@#$%^&**(");
};

}  // namespace ulvek
