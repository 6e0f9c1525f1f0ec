#include "controls/Dpi.h"

#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <cstdlib>

#include "platform/Rounding.h"

namespace ulvek {

namespace {
constexpr const char* kPPIProperty = "PixelsPerInch";
// Caption and frame of a standard overlapped window at 96 PPI.
constexpr int kCaptionHeight = 23, kFrameWidth = 8;
}  // namespace

void SetFormPPI(QWidget* form, int ppi) {
  if (form && ppi > 0) form->setProperty(kPPIProperty, ppi);
}

int FormPPI(const QWidget* form) {
  if (!form) return 0;
  // The PPI is a dynamic property (no class declares it): most widgets have
  // none, and a look at their names spares the search through the class's
  // declared properties that a read by name makes first.
  if (!form->dynamicPropertyNames().contains(kPPIProperty)) return 0;
  const QVariant v = form->property(kPPIProperty);
  return v.isValid() ? v.toInt() : 0;
}

bool IsForm(const QWidget* widget) { return FormPPI(widget) > 0; }

int GetMonitorDpi(const QScreen* screen) {
  if (!screen) return kDesignPPI;
  const int dpi = static_cast<int>(RoundHalfEven(screen->logicalDotsPerInchX()));
  return dpi > 0 ? dpi : kDesignPPI;
}

int GetWindowDpi(const QWidget* widget) {
  if (!widget) return kDesignPPI;
  return GetMonitorDpi(widget->window()->screen());
}

QWidget* GetWindowedAncestorHandle(QWidget* control) {
  for (QWidget* w = control; w; w = w->parentWidget())
    if (w->internalWinId()) return w;
  return nullptr;
}

int GetControlPPI(const QWidget* control) {
  if (!control) return kDesignPPI;
  // a property read by name is dear: once per widget asked
  if (const int own = FormPPI(control); own > 0) return own;
  const QWidget* top = control;
  while (top->parentWidget()) top = top->parentWidget();
  if (top == control) return kDesignPPI;
  const int ppi = FormPPI(top);
  return ppi > 0 ? ppi : kDesignPPI;
}

int GetControlMonitorPPI(const QWidget* control) {
  if (!control) return kDesignPPI;
  QWidget* parent = control->parentWidget();
  if (QWidget* h = parent ? GetWindowedAncestorHandle(parent) : nullptr) return GetWindowDpi(h);
  return IsForm(control) ? FormPPI(control) : kDesignPPI;
}

double GetScaleFactor(const QWidget* control) { return GetControlPPI(control) / static_cast<double>(kDesignPPI); }

int ScaleValue(int value, double factor) { return static_cast<int>(RoundHalfEven(value * factor)); }

bool IsLegacyWindows() { return false; }

TCaptionMetrics GetCaptionMetrics(const QWidget* form, int flag) {
  TCaptionMetrics r;
  const double scale = GetScaleFactor(form);
  r.Top = std::abs(ScaleValue(kCaptionHeight + kFrameWidth, scale));
  r.Left = std::abs(ScaleValue(kFrameWidth, scale));
  if (flag) {
    r.Top -= 8;
    r.Left = 1;
  }
  return r;
}

}  // namespace ulvek
