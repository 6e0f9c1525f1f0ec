/*
 * Translates between Qt widgets and the plain bounds, states and monitor numbers that the position
 * helpers work with. On load and on save, the store registered at the seam wraps the form in a
 * fresh TWidgetPosition, takes a new monitor list and hands both to the helper.
 * ConnectFormPositions has to run before forms can reach this store through the seam.
 */
#include "controls/FormGeometry.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include "controls/Dpi.h"
#include "controls/UlvekAppForm.h"
#include "controls/UlvekBaseForm.h"

namespace ulvek {

namespace {

// Right and bottom lie one past the last pixel: left 0 and width 1920 give 1920, where
// QRect::right() would give 1919. ToRect relies on this to get the same size back.
TBounds ToBounds(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToRect(const TBounds& b) { return QRect(b.Left, b.Top, b.Width(), b.Height()); }

}  // namespace

std::vector<TMonitorInfo> CurrentMonitors() {
  std::vector<TMonitorInfo> monitors;
  for (QScreen* s : QGuiApplication::screens())
    monitors.push_back({ToBounds(s->geometry()), ToBounds(s->availableGeometry()), GetMonitorDpi(s)});
  return monitors;
}

TWindowState TWidgetPosition::State() const {
  const Qt::WindowStates s = form_->windowState();
  // Qt can report both flags for a maximized window that was minimized; minimized wins.
  if (s & Qt::WindowMinimized) return TWindowState::Minimized;
  if (s & Qt::WindowMaximized) return TWindowState::Maximized;
  return TWindowState::Normal;
}

void TWidgetPosition::SetState(TWindowState state) {
  // Only these two flags are replaced; others, such as full screen, survive.
  Qt::WindowStates s = form_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (state == TWindowState::Minimized) s |= Qt::WindowMinimized;
  if (state == TWindowState::Maximized) s |= Qt::WindowMaximized;
  form_->setWindowState(s);
}

TBounds TWidgetPosition::Bounds() const { return ToBounds(form_->geometry()); }

void TWidgetPosition::SetBounds(const TBounds& bounds) { form_->setGeometry(ToRect(bounds)); }

TBounds TWidgetPosition::NormalBounds() const {
  // Falls back in steps: the remembered bounds of a base form, then Qt's normal geometry, then the
  // current geometry.
  if (auto* base = qobject_cast<TUlvekBaseForm*>(form_); base && base->RestoreBounds.isValid())
    return ToBounds(base->RestoreBounds);
  return ToBounds(form_->normalGeometry().isValid() ? form_->normalGeometry() : form_->geometry());
}

void TWidgetPosition::SetNormalBounds(const TBounds& bounds) {
  if (auto* base = qobject_cast<TUlvekBaseForm*>(form_)) base->RestoreBounds = ToRect(bounds);
}

int32_t TWidgetPosition::MinHeight() const { return form_->minimumHeight(); }

void TWidgetPosition::SetMinHeight(int32_t height) { form_->setMinimumHeight(height); }

// The index matches the order of CurrentMonitors; -1 means no screen.
int32_t TWidgetPosition::Monitor() const {
  QScreen* screen = form_->screen();
  return screen ? static_cast<int32_t>(QGuiApplication::screens().indexOf(screen)) : -1;
}

void TWidgetPosition::RepaintFrame() { form_->update(); }

namespace {

class TSavedFormPositions final : public IFormPositionStore {
 public:
  bool Load(QWidget* form, const RawUTF8& key) override {
    if (!form) return false;
    TWidgetPosition position(form);
    TScreen screen;
    // Stays false unless the helper reports a restored position.
    bool restored = false;
    RestoreFormPosition(screen, position, CurrentMonitors(), true, key, &restored);
    return restored;
  }
  void Save(QWidget* form, const RawUTF8& key) override {
    if (!form) return;
    TWidgetPosition position(form);
    TScreen screen;
    SaveFormPosition(screen, position, CurrentMonitors(), true, key);
  }
};

}  // namespace

void ConnectFormPositions() { TSeam<IFormPositionStore>::Connect(std::make_shared<TSavedFormPositions>()); }

}  // namespace ulvek
