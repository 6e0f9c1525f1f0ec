#pragma once
// What a user does with the keyboard, beyond QTest's single keys.

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace ulvek::test {

// Escape as a user gives it: pressed, and let go while the program handles
// the press. A window that closes on Escape waits until the key is up, so
// that the release does not reach the window below; QTest::keyClick sends
// the release only after the press has been handled, and such a window
// would wait out its whole bound for it first.
inline void PressEscape(QWidget* w) {
  QTimer::singleShot(0, qApp, [target = QPointer<QWidget>(w)] {
    QWidget* to = QApplication::focusWidget();
    if (!to) to = target;
    if (!to) to = QApplication::activeWindow();
    if (to) {
      QTest::keyRelease(to, Qt::Key_Escape);
    } else {
      QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(qApp, &up);
    }
  });
  QTest::keyPress(w, Qt::Key_Escape);
}

}  // namespace ulvek::test
