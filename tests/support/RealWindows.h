#pragma once
// Real windows on a real X server, for the test programs that
// tests/support/on-xvfb.sh runs (labels "xcb" and "walk"): waits on
// conditions, input that enters the program where the platform's own input
// enters (the window's handle) or through the X server itself (xdotool), and
// the check that every window lies on its screen.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QProcess;

namespace ulvek::test {

// True on the xcb platform with a display (the harness's test programs).
bool OnRealWindows();

// Runs the event loop until the condition holds; false when the time ran out.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// Shows the window and waits until the window manager has mapped it, it is
// exposed and its frame is known.
bool ShowAndWait(QWidget* window);

// Input through the window's platform handle: the event enters Qt where the
// X server's events enter, so popups, grabs, focus and the mouse capture act
// as on a real click. Positions are in the widget's coordinates.
void Press(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {});
void Release(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {});
void Click(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {});
inline void Click(QWidget* w) { Click(w, w->rect().center()); }
void DoubleClick(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton);
// A key to the widget's window: its focus widget gets it, as from the keyboard.
void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {});

// Input through the X server (xdotool), as from the user's own mouse and
// keyboard; each returns once xdotool has handed the events to the server,
// and the program sees them through its event loop: wait for their effect
// with WaitUntil. False when xdotool failed.
bool XMouseMove(QPoint global);
bool XClick(QPoint global, Qt::MouseButton button = Qt::LeftButton);
// A click with keys held down through it, in xdotool's names ("shift", "ctrl").
bool XClickHolding(QPoint global, const QString& keys, Qt::MouseButton button = Qt::LeftButton);
bool XDoubleClick(QPoint global);
bool XPress(QPoint global, Qt::MouseButton button = Qt::LeftButton);
bool XRelease(Qt::MouseButton button = Qt::LeftButton);
// A gesture of the user's mouse that the X server plays while the program
// goes on (a drag runs a loop of its own until the button comes up): the
// button goes down at the first point, the pointer visits the others pauseMs
// apart, and the button comes up at the last. Wait on the process's end.
// holding: keys held down through the whole gesture, in xdotool's names ("ctrl").
std::unique_ptr<QProcess> XDragAsync(const std::vector<QPoint>& path, int pauseMs,
                                     Qt::MouseButton button = Qt::LeftButton, const QString& holding = {});
// The points from a to b in steps of about stepPx (both ends included).
std::vector<QPoint> PathBetween(QPoint a, QPoint b, int stepPx = 20);
// keys in xdotool's names: "Return", "Escape", "ctrl+s", "Tab"
bool XKey(const QString& keys);
// text typed letter by letter, accented letters too
bool XType(const QString& text);

// The window's frame (title bar included) on the screen.
QRect FrameOnScreen(const QWidget* window);
// Whether the window's frame lies fully inside the available area of its
// screen; why says where it lies when it does not.
bool InsideAvailableScreen(const QWidget* window, QString* why = nullptr);
// Every visible top-level window that does not lie fully inside its screen's
// available area, described for a failure message (empty: all inside).
QStringList WindowsOffScreen();

}  // namespace ulvek::test
