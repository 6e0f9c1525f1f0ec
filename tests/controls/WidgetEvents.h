/*
 * Builds each Qt event on the stack and hands it to QApplication::sendEvent, which delivers it
 * synchronously: the widget's handlers have run when a helper returns, so a test can check the
 * result on the next line. Press and Release both go through SendMouse, and positions are in the
 * widget's own coordinates.
 */
#pragma once
// Mouse and key events sent straight to a widget, for offscreen tests.

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace ulvek::test {

inline void SendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton) {
  // Qt reports the buttons still down after the event, so a press includes its own button and a
  // release does not.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

inline void Press(QWidget* w, const QPoint& pos, Qt::MouseButton b = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonPress, pos, b);
}
inline void Release(QWidget* w, const QPoint& pos, Qt::MouseButton b = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonRelease, pos, b);
}
inline void Click(QWidget* w, const QPoint& pos) {
  Press(w, pos);
  Release(w, pos);
}
inline void Move(QWidget* w, const QPoint& pos) {
  // No button is reported as held, so a handler sees hovering, not dragging, even between Press
  // and Release.
  QMouseEvent e(QEvent::MouseMove, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
inline void Enter(QWidget* w) {
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(w->mapToGlobal(QPoint(1, 1))));
  QApplication::sendEvent(w, &e);
}
inline void Leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}
inline void Key(QWidget* w, int key) {
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &up);
}

}  // namespace ulvek::test
