#pragma once
// Drives the register-file window and the editors' edits in the program's
// start tests as the user does: the file opened as the file tiles open it,
// and a text typed into an edit after clearing it.

#include <QApplication>
#include <QTest>

#include "controls/UlvekEdit.h"
#include "platform/MainThread.h"
#include "platform/Seams.h"
#include "shell/FileClass.h"
#include "shell/MainForm.h"
#include "views/widgets/FileGrid.h"

namespace ulvek::test {

// Opens a register file as the file tiles do and returns its window once bound.
inline TFileGrid* OpenFileWindow(TMainForm& form, int64_t fileId) {
  TSeam<IFileGridOpener>::Get()->OpenFileGrid(&form, fileId);
  TFileGrid* found = nullptr;
  WaitMs(10000, [&] {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* g = qobject_cast<TFileGrid*>(w); g && g->FileID() == fileId && !g->Closing() && g->Binding())
        found = g;
    return found != nullptr && !found->Opening();
  });
  if (found) WaitMs(5000, [found] { return !found->BackFilling(); });
  return found;
}

// Clicks into the edit, clears it and types the text key by key.
inline void TypeIntoEdit(TUlvekEdit* edit, const QString& text) {
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  for (const QChar c : text) {
    if (c.unicode() < 0x80) QTest::keyClick(edit, c.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

}  // namespace ulvek::test
