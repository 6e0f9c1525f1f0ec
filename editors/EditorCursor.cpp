#include "editors/EditorCursor.h"

#include <QApplication>
#include <QCursor>
#include <string>

#include "data/base/UlvekLog.h"

namespace ulvek {

namespace {
bool busyShown = false;  // main thread only
}  // namespace

void SetEditorBusyCursor(bool busy) {
  if (busy == busyShown) return;
  busyShown = busy;
  if (busy) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  else QApplication::restoreOverrideCursor();
}

bool EditorBusyCursorShown() { return busyShown; }

void LogEditorError(std::string_view text) { TUlvekLog::Family().Add(sllError, text); }

}  // namespace ulvek
