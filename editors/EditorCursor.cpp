/*
 * Keeps one flag for whether the editors' override cursor is set, and asks the user before closing
 * an editor cancels a save still pending.
 */
#include "editors/EditorCursor.h"

#include <QApplication>
#include <QCursor>
#include <string>

#include "controls/UlvekDialog.h"
#include "data/base/UlvekLog.h"
#include "server/RecordDocuments.h"

namespace ulvek {

namespace {
bool busyShown = false;  // main thread only
}  // namespace

void SetEditorBusyCursor(bool busy) {
  // Qt stacks override cursors, so a repeated show must not push a second one that a single
  // restore would leave behind.
  if (busy == busyShown) return;
  busyShown = busy;
  if (busy) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  else QApplication::restoreOverrideCursor();
}

bool EditorBusyCursorShown() { return busyShown; }

void LogEditorError(std::string_view text) { TUlvekLog::Family().Add(sllError, text); }

bool KeepWaitingForPendingSave(TJSONData* record, QWidget* owner, const std::function<void()>& beforeCancel) {
  if (!record || record->Pending == jpNone) return false;
  // The question needs the normal cursor; only the answer to go on waiting brings the hourglass
  // back.
  SetEditorBusyCursor(false);
  const TDialogResult answer = ShowTranslatedQuestion(13, {}, {mrDialogYes, mrDialogNo}, owner,
                                                      "Záznam se stále ukládá. Zavřít okno a ukládání zrušit?");
  if (answer == mrDialogNo) {
    SetEditorBusyCursor(true);
    return true;
  }
  if (beforeCancel) beforeCancel();
  record->CancelUpdate();
  return false;
}

}  // namespace ulvek
