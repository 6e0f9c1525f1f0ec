#pragma once
// The one placement rule of the windows a form opens: a window is moved into
// the available area (the work area) of its opener's screen (opener: the
// window it belongs to; none: the screen under the window's centre). A
// window larger than the area keeps its left and top edge in it.

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace ulvek {

inline void KeepInsideScreen(QWidget* window, const QWidget* opener = nullptr) {
  if (!window || !window->isWindow()) return;
  const QWidget* anchor = opener ? opener->window() : nullptr;
  QScreen* screen = anchor && anchor->isVisible() ? anchor->screen() : nullptr;
  if (!screen) screen = QGuiApplication::screenAt(window->frameGeometry().center());
  if (!screen) screen = window->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = window->frameGeometry();
  const int left = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
  const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
  if (left != frame.left() || top != frame.top()) window->move(left, top);
}

}  // namespace ulvek
