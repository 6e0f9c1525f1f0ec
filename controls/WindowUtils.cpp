/*
 * Stateless helpers for widgets: focus, input state, event pumping, text measuring and wrapping,
 * and list filling. ArrayItems turns a JSON array text into strings for both the measuring and the
 * filling of lists, and FlushInput drains the event queue behind a filter for both mouse and
 * keyboard. The waiting, flushing and error box routines run the event loop, so other handlers can
 * run before they return. ConnectDesktopOpener registers an opener that hands links and files to
 * the main thread, and it must be called before requests can reach the desktop through that
 * opener.
 */
#include "controls/WindowUtils.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "controls/AlignLayout.h"
#include "controls/UlvekComboList.h"
#include "data/base/LogDropped.h"
#include "data/files/FileUtils.h"
#include "data/settings/SystemInfo.h"
#include "data/text/JsonDepth.h"
#include "platform/MainThread.h"
#include "platform/Rounding.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

constexpr int kMeasurePPI = 96;

// A point is 1/72 inch, so 8 points give 8 * 96 / 72 = 10.67, rounded to 11 pixels.
int PointsToPixels96(int points) { return static_cast<int>(RoundHalfEven(points * kMeasurePPI / 72.0)); }

// The items of a JSON array text as texts (a non-text item as its JSON text).
QStringList ArrayItems(const RawUTF8& jsonArray) {
  QStringList items;
  const json a = ParseJson<json>(jsonArray, nullptr, false);
  // Text that does not parse to an array yields an empty list, which callers treat like an empty
  // array.
  if (!a.is_array()) return items;
  for (const json& v : a) items << QString::fromStdString(v.is_string() ? v.get<std::string>() : v.dump());
  return items;
}

// Swallows the input events of one kind while the queue is drained.
class TInputEater : public QObject {
 public:
  // True swallows mouse events and lets keys through; false does the reverse.
  explicit TInputEater(bool mouse) : mouse_(mouse) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Input goes to windows and widgets. Events for other objects may come from
    // other threads through Qt's queue, whose locking the thread sanitizer
    // cannot see: they pass unread.
    if (!watched->isWidgetType() && !watched->isWindowType()) return false;
    // Returning true stops delivery, so the event is taken off the queue without reaching its
    // widget. Timers, paints and other kinds fall to the default and are delivered as usual.
    switch (e->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel: return mouse_;
      case QEvent::KeyPress:
      case QEvent::KeyRelease: return !mouse_;
      default: return false;
    }
  }

 private:
  bool mouse_;
};

void FlushInput(bool mouse) {
  auto* app = QCoreApplication::instance();
  // Widget events are delivered on the main thread, so a call from elsewhere does nothing.
  if (!app || !IsMainThread()) return;
  TInputEater eater(mouse);
  // The filter sits on the application object and therefore sees an event before its receiver
  // does. It must be in place before processEvents and is taken off straight after, so that later
  // input gets through again.
  app->installEventFilter(&eater);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
  app->removeEventFilter(&eater);
}

}  // namespace

void SafeSetFocus(QWidget* control) {
  try {
    if (!control || !control->isVisible() || !control->isEnabled()) return;
    // A control can be visible in its own right only within a shown parent; the parent is asked
    // separately before the focus moves.
    if (control->parentWidget() && !control->parentWidget()->isVisible()) return;
    control->setFocus(Qt::OtherFocusReason);
  } catch (...) {
    LogDroppedException("setting the focus");
  }
}

bool IsMouseOverControl(const QWidget* control) {
  if (!control) return false;
  // The global cursor position is mapped into the control's own coordinates, where rect() starts
  // at 0,0. Only the rectangle counts, so a point covered by another window still gives true.
  return control->rect().contains(control->mapFromGlobal(QCursor::pos()));
}

bool IsMouseButtonDown(int button) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  switch (button) {
    case 0: return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
    case 1: return (QGuiApplication::mouseButtons() & Qt::RightButton) != 0;
    default: return false;
  }
}

void WaitProcessingMessages(int ms, bool onlyWhileButton) {
  // The predicate is the stop condition: the wait ends early once the left button is up, and at
  // once if it was not down to begin with.
  if (onlyWhileButton) WaitMs(ms, [] { return !IsMouseButtonDown(0); });
  else WaitMs(ms);
}

void FlushMouseMessages() { FlushInput(true); }
void FlushKeyboardMessages() { FlushInput(false); }

void ShowErrorBox(const QString& text, const QString& caption) {
  // Message boxes need a QApplication; a console program or one without an application object
  // returns silently.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QApplication::beep();
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  // Blocks in a nested event loop until the user closes the box.
  box.exec();
}

int ControlOuterHeight(const QWidget* control) {
  if (!control) return 0;
  int h = control->height();
  const TAlignLayout* layout = control->parentWidget() ? TAlignLayout::Find(control->parentWidget()) : nullptr;
  // Margins count only if the parent has an align layout, the control is aligned in it and its
  // margins are switched on. A height of 20 with margins 3 and 3 then gives 26; otherwise it stays
  // 20.
  if (layout && layout->Align(control) != TAlign::alNone && layout->AlignWithMargins(control)) {
    const QMargins m = layout->Margins(control);
    h += m.top() + m.bottom();
  }
  return h;
}

int MaxItemTextWidth(const RawUTF8& jsonArray, const QFont& font) {
  const QFontMetrics fm(font);
  int widest = 30;
  for (const QString& item : ArrayItems(jsonArray)) widest = std::max(widest, fm.horizontalAdvance(item));
  return widest;
}

QString WrapTextToWidth(const QString& text, int width, int margin) {
  const TOS* os = GetOS();
  QFont f(DesktopFontFamily(os ? os->FontName : QString()));
  // A size in pixels, not points, keeps the measured widths independent of the screen's
  // resolution.
  f.setPixelSize(PointsToPixels96(os ? os->FontSize : 8));
  const QFontMetrics fm(f);
  const int limit = width + margin;
  if (fm.horizontalAdvance(text) < limit) return text;
  // Words keep their trailing blank.
  QStringList words;
  QString word;
  for (QChar c : text) {
    word += c;
    if (c == QChar(' ')) {
      words << word;
      word.clear();
    }
  }
  // The last word usually has no blank after it and would be lost without this.
  if (!word.isEmpty()) words << word;
  QString result;
  int sum = 0;
  for (const QString& w : words) {
    result += w;
    sum += fm.horizontalAdvance(w);
    if (sum > limit) {
      result = result.trimmed() + QChar('\n');
      sum = 0;
    }
  }
  return result.trimmed();
}

void WrapTextLines(const QString& text, const QString& lineBreak, const QString& breakChars, QString& result,
                   int& lineCount, int column) {
  // These texts come back as they are, with their own line breaks kept and counted as one line.
  if (text.size() < column || column <= 0) {
    result = text;
    lineCount = 1;
    return;
  }
  QString t = text;
  t.remove(QStringLiteral("\r\n"));
  t.remove(QChar('\n'));
  const QString breaks = breakChars.isEmpty() ? QStringLiteral(" -\t") : breakChars;
  result.clear();
  lineCount = 1;
  int lineStart = 0;   // in t
  // An index into t, or -1 while the current line has no place to break.
  int lastBreak = -1;  // last break character of the current line
  bool quoted = false;
  for (int i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    // A quote toggles the state and is not itself a break character. An unclosed quote suppresses
    // breaks to the end of the text.
    if (c == QChar('"')) quoted = !quoted;
    else if (!quoted && breaks.contains(c)) lastBreak = i;
    // Cuts once the line outgrows column and an earlier break exists. With column 5, "ab cdef"
    // reaches 6 characters at "e" while lastBreak is 2, giving "ab" and then "cdef". A stretch
    // without a break character runs on until one turns up.
    if (i - lineStart + 1 > column && lastBreak >= lineStart && lastBreak < i) {
      QString line = t.mid(lineStart, lastBreak - lineStart + 1);
      while (line.endsWith(QChar(' '))) line.chop(1);  // no trailing blank at a break
      result += line + lineBreak;
      ++lineCount;
      lineStart = lastBreak + 1;
      // The old break lies before the new line, so the search starts afresh.
      lastBreak = -1;
    }
  }
  result += t.mid(lineStart);
}

void FillComboList(TUlvekComboList* combo, const RawUTF8& jsonArray, const QVariant& selection) {
  if (!combo) return;
  const QStringList items = ArrayItems(jsonArray);
  combo->SetItems(items);
  const auto type = selection.typeId();
  // Numeric types are taken as an index and not range-checked here; a number held as text, such as
  // "5", is matched as text further down.
  if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
      type == QMetaType::ULongLong || type == QMetaType::Double) {
    combo->SetItemIndex(selection.toInt());
    return;
  }
  QString wanted = selection.toString();
  const json a = ParseJson<json>(wanted.toStdString(), nullptr, false);
  if (a.is_array()) {
    // For ["b","c"] the wanted text is "b". A non-text element is dumped the same way as in
    // ArrayItems, so both sides compare equal.
    wanted = a.empty() ? QString() : QString::fromStdString(a[0].is_string() ? a[0].get<std::string>() : a[0].dump());
    if (a.empty()) {
      combo->SetItemIndex(items.isEmpty() ? -1 : 0);
      return;
    }
  }
  // With duplicate items the first match wins. No match selects item 0, or -1 when the list is
  // empty.
  const int at = items.indexOf(wanted);
  combo->SetItemIndex(at >= 0 ? at : (items.isEmpty() ? -1 : 0));
}

namespace {

class TDesktopServicesOpener final : public IDesktopOpener {
 public:
  bool Open(const QString& target) override {
    // The lambda holds its own copy of target because it may run after the caller's string is
    // gone.
    QueueOnMainThread([target] {
      // The lower-case copy serves only the prefix test; the link is opened in its original case,
      // which can matter in paths.
      const QString lower = target.trimmed().toLower();
      const bool link = lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://")) ||
                        lower.startsWith(QStringLiteral("mailto:"));
      if (link) {
        QDesktopServices::openUrl(QUrl(target.trimmed()));
        return;
      }
      const QFileInfo fi(target);
      // ExecuteFile has already refused anything but folders and documents.
      QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
    });
    // Says that the request was passed on, not that anything opened.
    return true;
  }
};

}  // namespace

void ConnectDesktopOpener() { TSeam<IDesktopOpener>::Connect(std::make_shared<TDesktopServicesOpener>()); }

int FormWindowState(const QWidget* form) {
  if (!form) return 0;
  const QWidget* owner = form->parentWidget() ? form->parentWidget()->window() : form;
  const Qt::WindowStates state = owner->windowState();
  // States are bit flags and can be combined, so minimised is tested first: a maximised window
  // that is minimised gives 1. Full screen counts as maximised.
  if (state & Qt::WindowMinimized) return 1;
  if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) return 2;
  return 0;
}

}  // namespace ulvek
