#pragma once
// The answers of the program's questions and the kinds of its dialogs, by
// name. Every layer that asks the user something (through the message dialog
// of the toolkit, or a seam that leads to it) speaks in these terms.

#include <cstdint>

namespace ulvek {

// Result codes of the dialogs.
enum TDialogResult : int {
  mrDialogOk = 1,
  mrDialogCancel = 2,
  mrDialogPrevious = 5,
  mrDialogYes = 6,
  mrDialogNo = 7,
  mrDialogNext = 11,
  mrDialogTest = 12,
  mrDialogYesVerified = 14,  // 1 or 6 with the verification box checked
  mrDialogOverwrite = 15,
};

// Dialog kinds (they pick the picture when the caller names none).
enum TDialogKind : uint8_t {
  dkNone = 0,
  dkQuestion = 2,
  dkError = 3,
  dkInformation = 4,
  dkEditDialog = 5,  // the small input dialog's picture
  dkShield = 6,
  dkReport = 7,
  dkCopy = 8,
  dkUfi = 9,
};

}  // namespace ulvek
