/*
 * Forwards to the dialog functions, offering Yes and No, in that order, as the only answers.
 */
#include "shell/ShellDialogs.h"

#include "controls/UlvekDialog.h"

namespace ulvek {

TDialogResult AskTranslatedQuestion(int number, QWidget* owner, const RawUTF8& fallback) {
  return ShowTranslatedQuestion(number, {}, {mrDialogYes, mrDialogNo}, owner, fallback);
}

void SetDialogMainWindow(QWidget* form) { SetMainForm(form); }

}  // namespace ulvek
