#pragma once
// The main window's questions, asked through the message dialog.

#include <QWidget>

#include "data/UlvekTypes.h"

namespace ulvek {

// The question of the message row "m" + number with Yes (6) and No (7);
// the fallback text when the row is missing.
int AskTranslatedQuestion(int number, QWidget* owner, const RawUTF8& fallback = {});
// The owner of the program's dialogs.
void SetDialogMainWindow(QWidget* form);

}  // namespace ulvek
