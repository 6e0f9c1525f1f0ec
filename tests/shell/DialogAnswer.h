#pragma once
// Answers the next dialog of the toolkit (kept apart from the main window's
// header: the dialog header has a MainForm() of its own).

namespace ulvek::test {

// The next question shown is answered Yes (6) or No (7).
void AnswerNextDialog(int result);

}  // namespace ulvek::test
