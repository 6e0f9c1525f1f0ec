#pragma once
// Window updates of a widget held back for a scope (the editors rebuild
// pages and sections under it). A lock inside a locked parent gives back
// what the widget had itself, not the parent's state: otherwise the widget
// would stay without updates once the parent's lock ends.

#include <QWidget>

namespace ulvek {

class TUpdatesLock {
 public:
  explicit TUpdatesLock(QWidget* w) : w_(w), was_(w && !w->testAttribute(Qt::WA_ForceUpdatesDisabled)) {
    if (w_) w_->setUpdatesEnabled(false);
  }
  ~TUpdatesLock() {
    if (w_) w_->setUpdatesEnabled(was_);
  }
  TUpdatesLock(const TUpdatesLock&) = delete;
  TUpdatesLock& operator=(const TUpdatesLock&) = delete;

 private:
  QWidget* w_;
  bool was_;
};

}  // namespace ulvek
