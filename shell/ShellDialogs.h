#pragma once
// The main window's questions, asked through the message dialog.

#include <QWidget>

#include "data/base/DialogResult.h"
#include "data/base/UlvekTypes.h"

namespace ulvek {

// The question of the message row "m" + number with Yes and No; the
// fallback text when the row is missing.
TDialogResult AskTranslatedQuestion(int number, QWidget* owner, const RawUTF8& fallback = {});
// The owner of the program's dialogs.
void SetDialogMainWindow(QWidget* form);

}  // namespace ulvek
