#pragma once
// Small window routines: focus, mouse and keyboard state, message pumping,
// the plain error box, text measuring and wrapping, filling combo lists, and
// the desktop opener behind ExecuteFile (data/files/FileUtils.h).
//
// Fonts and text widths measure as reports/Fonts.h says.

#include <QFont>
#include <QString>
#include <QVariant>

#include "data/base/UlvekTypes.h"
#include "reports/Fonts.h"

class QWidget;

namespace ulvek {

class TUlvekComboList;

// Gives the control the focus when it, and its parent, are visible and it is
// enabled; any error is swallowed.
void SafeSetFocus(QWidget* control);
// The mouse cursor lies inside the control; false for none.
bool IsMouseOverControl(const QWidget* control);
// 0 the primary, 1 the secondary button is held now (the desktop already
// reports swapped buttons as primary and secondary); false for other values.
bool IsMouseButtonDown(int button);
// Processes the application's events for ms milliseconds; with
// onlyWhileButton it also stops as soon as the left mouse button is released.
// Callers must tolerate events arriving during the wait.
void WaitProcessingMessages(int ms, bool onlyWhileButton);
// Drop the pending mouse (move, buttons, wheel) or keyboard events, for at
// most 1000 ms. Other pending events are processed on the way.
void FlushMouseMessages();
void FlushKeyboardMessages();
// Beeps and shows a modal error box without an owner window.
void ShowErrorBox(const QString& text, const QString& caption);
// The control's height plus its top and bottom margins when it is aligned
// and uses margins; 0 for none.
int ControlOuterHeight(const QWidget* control);

// The widest item of a JSON array text in the font, at least 30.
int MaxItemTextWidth(const RawUTF8& jsonArray, const QFont& font);
// Breaks the text at blanks into lines no wider than width + margin (in the
// program's user-interface font); a text that fits comes back unchanged.
QString WrapTextToWidth(const QString& text, int width, int margin);
// Breaks the text into lines of at most column characters, after the last
// break character that fits (line breaks removed first, text between double
// quotes never broken); lineCount = the number of lines.
void WrapTextLines(const QString& text, const QString& lineBreak, const QString& breakChars, QString& result,
                   int& lineCount, int column);
// Fills the combo list with the items of a JSON array text and selects: the
// index when selection is a number, else the item with its text (the first
// item of a JSON array text), else the first item.
void FillComboList(TUlvekComboList* combo, const RawUTF8& jsonArray, const QVariant& selection);

// The window state of the form's parent form, or of the form itself when it
// has no parent: 0 normal (also for none), 1 minimised, 2 maximised.
int FormWindowState(const QWidget* form);

// Connects ExecuteFile to the desktop: links and documents that ExecuteFile
// lets through open in the user's programs, on the main thread.
void ConnectDesktopOpener();

}  // namespace ulvek
