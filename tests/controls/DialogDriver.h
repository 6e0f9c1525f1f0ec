#pragma once
// Drives the modal dialogs of the toolkit in tests: an action runs on the
// next dialog that is shown (from inside its modal loop), found among the
// visible top-level windows.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "controls/UlvekDialog.h"
#include "controls/UlvekSVGButton.h"
#include "tests/controls/WidgetEvents.h"
#include "tests/support/TestScope.h"

namespace ulvek::test {

// The visible dialog shown last (a nested one before its parent). The
// dialog of a wait (TWaitDialog) asks nothing: WaitDialogShown finds it.
inline TUlvekQuery* ShownDialog(TUlvekQuery* except = nullptr) {
  TUlvekQuery* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* q = qobject_cast<TUlvekQuery*>(w);
        q && q != except && q->isVisible() && q->objectName() != QLatin1String("wait_dialog")) {
      if (!found || q->parentWidget() == found) found = q;
    }
  return found;
}

// The dialog of a wait while it is shown, else none.
inline TUlvekQuery* WaitDialogShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* q = qobject_cast<TUlvekQuery*>(w); q && q->isVisible() && q->objectName() == QLatin1String("wait_dialog"))
      return q;
  return nullptr;
}

// Runs the action on the next dialog, waiting for it up to waitMs (it may
// come only after a request); a dialog the action leaves open is closed on
// the next turn of its loop, so a failing test cannot hang. The wait ends
// with the test: a dialog that never came cannot be taken later by a wait
// left over, which would answer the next test's dialog into the finished
// test's variables.
inline void OnNextDialog(std::function<void(TUlvekQuery*)> action, TUlvekQuery* except = nullptr, int waitMs = 10000,
                         int delayMs = 0) {
  QTimer::singleShot(delayMs, TestScope(), [action = std::move(action), except, waitMs]() mutable {
    TUlvekQuery* d = ShownDialog(except);
    if (!d) {
      if (waitMs > 0) OnNextDialog(std::move(action), except, waitMs - 10, 10);
      return;
    }
    QPointer<TUlvekQuery> guard(d);
    action(d);
    QTimer::singleShot(0, TestScope(), [guard] {
      if (guard && guard->isVisible()) guard->close();
    });
  });
}

// A user who confirms every dialog shown while this object lives (its first
// button), keeping the headers and texts of what was shown.
class TDialogConfirmer {
 public:
  TDialogConfirmer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      TUlvekQuery* d = ShownDialog();
      if (!d || d->Buttons.empty()) return;
      Shown << (d->HeaderLabel ? d->HeaderLabel->text() : QString()) + " | " +
                   (d->TextLabel ? d->TextLabel->text() : QString());
      Click(d->Buttons.front(), QPoint(3, 3));
    });
    timer_.start(20);
  }
  QStringList Shown;

 private:
  QTimer timer_;
};

// The button of a caption, none when absent.
inline TUlvekSVGButton* ButtonCaptioned(TUlvekQuery* d, const QString& caption) {
  for (TUlvekSVGButton* b : d->Buttons)
    if (b->Caption() == caption) return b;
  return nullptr;
}

inline QStringList Captions(TUlvekQuery* d) {
  QStringList out;
  for (TUlvekSVGButton* b : d->Buttons) out << b->Caption();
  return out;
}

inline void ClickButton(TUlvekSVGButton* b) {
  if (!b) return;
  Click(b, QPoint(3, 3));
}

}  // namespace ulvek::test
