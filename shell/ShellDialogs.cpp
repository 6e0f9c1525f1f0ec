#include "shell/ShellDialogs.h"

#include "controls/UlvekDialog.h"

namespace ulvek {

int AskTranslatedQuestion(int number, QWidget* owner, const RawUTF8& fallback) {
  return ShowTranslatedQuestion(number, {}, {6, 7}, owner, fallback);
}

void SetDialogMainWindow(QWidget* form) { SetMainForm(form); }

}  // namespace ulvek
