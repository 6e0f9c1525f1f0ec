#pragma once
// Typing a text as a user does, accented letters too (QTest's key clicks
// know only US-ASCII): one key press and release per character, with the
// events of each key handled before the next.

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace ulvek::test {

inline void TypeText(QWidget* w, const QString& text) {
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
    QApplication::processEvents();
  }
}

}  // namespace ulvek::test
