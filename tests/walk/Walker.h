#pragma once
// The walker: a user's hands and eyes on the running program. The program
// runs its own event loop on the main thread, modal windows included; the
// walk runs on a thread of its own, gives its input through the X server
// (xdotool) as the user's mouse and keyboard do, and looks at the windows
// through calls that the main thread runs between its events. So a window
// that runs a modal loop of its own never stops the walk.

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <chrono>
#include <functional>
#include <thread>
#include <type_traits>

#include "tests/support/RealWindows.h"

namespace ulvek::test {

class TWalker {
 public:
  // Runs f on the main thread and hands back its result.
  template <typename F>
  auto Gui(F f) -> decltype(f()) {
    using R = decltype(f());
    // already on the main thread (a look from inside a look)
    if (QThread::currentThread() == qApp->thread()) return f();
    if constexpr (std::is_void_v<R>) {
      QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
    } else {
      R result{};
      QMetaObject::invokeMethod(qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
      return result;
    }
  }

  // Looks at the program until the condition (run on the main thread)
  // holds; false when the time ran out.
  bool Until(const std::function<bool()>& condition, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!Gui(condition)) {
      if (deadline.hasExpired()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return true;
  }

  // Waits until the condition, asked from the walk's own thread (a look
  // from outside the program, such as a request to its web server), holds.
  bool UntilOutside(const std::function<bool()>& condition, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
      if (deadline.hasExpired()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  // The widget that find gives once it is shown (null when it never is).
  template <typename T>
  T* WaitFor(const std::function<T*()>& find, int timeoutMs = 30000) {
    QPointer<T> found;
    Until(
        [&] {
          T* w = find();
          found = w;
          return w && w->isVisible();
        },
        timeoutMs);
    return Gui([&]() -> T* { return found && found->isVisible() ? found.data() : nullptr; });
  }

  // A click of the user's mouse on a point of the widget (its centre by
  // default); false when the widget is not shown.
  bool ClickOn(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    return ClickAt(w, QPoint(-1, -1), button);
  }
  bool ClickAt(QWidget* w, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
    QPointer<QWidget> guard(w);
    QPoint global;
    const bool shown = Gui([&] {
      if (!guard || !guard->isVisible()) return false;
      const QPoint at = local.x() < 0 ? guard->rect().center() : local;
      global = guard->mapToGlobal(at);
      return true;
    });
    return shown && XClick(global, button);
  }
  bool DoubleClickAt(QWidget* w, QPoint local) {
    QPointer<QWidget> guard(w);
    QPoint global;
    const bool shown = Gui([&] {
      if (!guard || !guard->isVisible()) return false;
      global = guard->mapToGlobal(local);
      return true;
    });
    return shown && XDoubleClick(global);
  }
  // Keys and text from the user's keyboard, to the window that has the focus.
  bool Key(const QString& keys) { return XKey(keys); }
  bool Type(const QString& text) { return XType(text); }

  // Whether the widget has the keyboard focus.
  bool Focused(QWidget* w) {
    QPointer<QWidget> guard(w);
    return Gui([&] { return guard && QApplication::focusWidget() == guard.data(); });
  }
};

}  // namespace ulvek::test
