#pragma once
// Pixel densities and scaling. Every size in the toolkit is designed at 96
// pixels per inch and multiplied by the control's scale factor when used.
//
// A form is a top-level widget that carries a "PixelsPerInch" value
// (SetFormPPI; the base window sets it from its screen). A control is laid
// out for the PPI of the form it sits on, and for 96 when it sits on none.

class QWidget;
class QScreen;

namespace ulvek {

constexpr int kDesignPPI = 96;

// Marks a widget as a form laid out for ppi pixels per inch.
void SetFormPPI(QWidget* form, int ppi);
// The form's PixelsPerInch, or 0 when the widget is not a form.
int FormPPI(const QWidget* form);
bool IsForm(const QWidget* widget);

// Logical DPI of a screen (the effective DPI), 96 when there is none.
int GetMonitorDpi(const QScreen* screen);
// DPI of the screen that shows the widget's window, 96 when none.
int GetWindowDpi(const QWidget* widget);
// The nearest widget, from the given one upward, that already has a native window.
QWidget* GetWindowedAncestorHandle(QWidget* control);

int GetControlPPI(const QWidget* control);
int GetControlMonitorPPI(const QWidget* control);
double GetScaleFactor(const QWidget* control);
// value x factor, rounded (halves to even).
int ScaleValue(int value, double factor);
// True on old desktop systems with a different frame style: never here.
bool IsLegacyWindows();

struct TCaptionMetrics {
  int Left = 0;  // side frame width
  int Top = 0;   // caption height
};
// Caption height and side frame width of a borderless form at its PPI; with
// flag set (the form is not in the normal state) the caption is 8 lower and
// the side is 1.
TCaptionMetrics GetCaptionMetrics(const QWidget* form, int flag);

}  // namespace ulvek
