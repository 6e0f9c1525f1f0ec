/*
 * Drives widgets in two ways and checks where their windows lie. Widget input goes through
 * HandleOf to the top-level window's handle and is sent by QTest inside the program; screen input
 * is handed to an xdotool process, which moves the X server's pointer or keys. RunXdotool blocks
 * without running the event loop, so the program handles that input only afterwards, usually in
 * WaitUntil. Show a window with ShowAndWait before aiming at global positions, since its frame may
 * still move until then.
 */
#include "tests/support/RealWindows.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace ulvek::test {

namespace {

// pos goes in as the widget's coordinates and comes out as the top-level window's: (5,5) in a
// child placed at (10,40) becomes (15,45). Callers must therefore call this before they use pos.
QWindow* HandleOf(QWidget* w, QPoint& pos) {
  QWidget* top = w->window();
  pos = w->mapTo(top, pos);
  // winId() makes the native window, without which a widget never shown has no handle.
  if (!top->windowHandle()) top->winId();
  return top->windowHandle();
}

bool RunXdotool(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  if (!p.waitForStarted(5000)) return false;
  p.waitForFinished(15000);
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// X counts the middle button as 2 and the right as 3; any other button falls back to the left.
QString XButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::RightButton: return QStringLiteral("3");
    case Qt::MiddleButton: return QStringLiteral("2");
    default: return QStringLiteral("1");
  }
}

QString Describe(const QWidget* w) {
  QString name = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) name += QStringLiteral(" ") + w->objectName();
  if (!w->windowTitle().isEmpty()) name += QStringLiteral(" \"") + w->windowTitle() + QStringLiteral("\"");
  return name;
}

QString RectText(const QRect& r) {
  return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

bool OnRealWindows() {
  return QGuiApplication::platformName() == QLatin1String("xcb") && !qEnvironmentVariableIsEmpty("DISPLAY");
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    // The last round of events may have fulfilled the condition, so it is asked once more.
    if (deadline.hasExpired()) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents leaves deleteLater() objects alive; without this a condition waiting for a
    // widget's destruction would run into the timeout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

bool ShowAndWait(QWidget* window) {
  window->show();
  if (!QTest::qWaitForWindowExposed(window, 10000)) return false;
  // the frame is known once the window manager has put its decoration round it
  const Qt::WindowType type = window->windowType();
  // Popups, tool tips and frameless windows get no decoration and would wait the full five seconds
  // for nothing. The wait's result is not used: an undecorated window still counts as shown.
  if ((type == Qt::Window || type == Qt::Dialog) && !(window->windowFlags() & Qt::FramelessWindowHint))
    WaitUntil([&] { return window->frameGeometry() != window->geometry(); }, 5000);
  return window->isVisible();
}

void Press(QWidget* w, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  QWindow* h = HandleOf(w, pos);
  QTest::mousePress(h, button, mods, pos);
}

void Release(QWidget* w, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  QWindow* h = HandleOf(w, pos);
  QTest::mouseRelease(h, button, mods, pos);
}

void Click(QWidget* w, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  QWindow* h = HandleOf(w, pos);
  QTest::mouseClick(h, button, mods, pos);
}

void DoubleClick(QWidget* w, QPoint pos, Qt::MouseButton button) {
  QWindow* h = HandleOf(w, pos);
  // the press, release, press, double click, release of a real double click
  QTest::mouseClick(h, button, {}, pos);
  QTest::mouseDClick(h, button, {}, pos);
}

void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods) {
  // HandleOf needs a variable to write to, though a key has no position.
  QPoint none;
  QTest::keyClick(HandleOf(w, none), key, mods);
}

bool XMouseMove(QPoint global) {
  // (no --sync: it waits for ever when the pointer already stands there; the
  // server takes the requests of one xdotool after the other's in order)
  return RunXdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

bool XClick(QPoint global, Qt::MouseButton button) {
  // A failed move stops here, so the click never lands where the pointer happened to be.
  return XMouseMove(global) && RunXdotool({QStringLiteral("click"), XButton(button)});
}

bool XClickHolding(QPoint global, const QString& keys, Qt::MouseButton button) {
  // one xdotool, so that the keys come up again also when the click fails
  return XMouseMove(global) && RunXdotool({QStringLiteral("keydown"), keys, QStringLiteral("click"), XButton(button),
                                           QStringLiteral("keyup"), keys});
}

bool XDoubleClick(QPoint global) {
  return XMouseMove(global) &&
         RunXdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
}

bool XPress(QPoint global, Qt::MouseButton button) {
  return XMouseMove(global) && RunXdotool({QStringLiteral("mousedown"), XButton(button)});
}

bool XRelease(Qt::MouseButton button) { return RunXdotool({QStringLiteral("mouseup"), XButton(button)}); }

// Returns as soon as xdotool runs, or null for an empty path or a failed start. The caller owns
// the process and must keep it until it ends: destroying a running QProcess kills it, and the
// button would stay down.
std::unique_ptr<QProcess> XDragAsync(const std::vector<QPoint>& path, int pauseMs, Qt::MouseButton button,
                                     const QString& holding) {
  if (path.empty()) return nullptr;
  // xdotool sleeps in seconds: 250 ms becomes "0.250".
  const QString pause = QString::number(pauseMs / 1000.0, 'f', 3);
  QStringList args;
  if (!holding.isEmpty()) args << QStringLiteral("keydown") << holding;
  args << QStringLiteral("mousemove") << QString::number(path.front().x()) << QString::number(path.front().y())
       << QStringLiteral("mousedown") << XButton(button);
  // The first point was visited before the press; a path of one point gives press, pause, release.
  for (size_t i = 1; i < path.size(); ++i)
    args << QStringLiteral("sleep") << pause << QStringLiteral("mousemove") << QString::number(path[i].x())
         << QString::number(path[i].y());
  args << QStringLiteral("sleep") << pause << QStringLiteral("mouseup") << XButton(button);
  // The keys come up after the button, so the drop still sees them held.
  if (!holding.isEmpty()) args << QStringLiteral("keyup") << holding;
  auto p = std::make_unique<QProcess>();
  p->start(QStringLiteral("xdotool"), args);
  if (!p->waitForStarted(5000)) return nullptr;
  return p;
}

std::vector<QPoint> PathBetween(QPoint a, QPoint b, int stepPx) {
  const QPoint d = b - a;
  // The longer axis sets the count: (0,0) to (100,30) by 20 gives 5 steps and six points, the
  // third being (40,12). The inner max prevents division by zero; the outer keeps one step, so
  // equal ends give the same point twice.
  const int steps = std::max(1, std::max(std::abs(d.x()), std::abs(d.y())) / std::max(1, stepPx));
  std::vector<QPoint> path;
  // Each point is computed from a, so rounding does not add up and the last is exactly b.
  for (int i = 0; i <= steps; ++i) path.push_back(a + d * i / steps);
  return path;
}

bool XKey(const QString& keys) {
  // Modifiers still held are lifted for the stroke, so that only those in keys count.
  return RunXdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool XType(const QString& text) {
  return RunXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

QRect FrameOnScreen(const QWidget* window) { return window->frameGeometry(); }

bool InsideAvailableScreen(const QWidget* window, QString* why) {
  const QScreen* screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen->availableGeometry();
  const QRect frame = FrameOnScreen(window);
  // Touching the edges counts as inside, so a maximised window passes; why is left untouched then.
  if (area.contains(frame)) return true;
  if (why) *why = Describe(window) + QStringLiteral(" at ") + RectText(frame) + QStringLiteral(" outside ") + RectText(area);
  return false;
}

QStringList WindowsOffScreen() {
  QStringList out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->windowType() == Qt::Desktop) continue;
    QString why;
    if (!InsideAvailableScreen(w, &why)) out << why;
  }
  return out;
}

}  // namespace ulvek::test
