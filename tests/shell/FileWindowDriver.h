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
#include "views/widgets/GridView.h"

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

// Clicks an item's cell in the grid as the user does; true once the item is
// the current row. The rows' heights are measured on a timer after a change:
// until then the scroll range and the rows' places are not final, so the
// cell is looked for once they are.
inline bool ClickGridItem(TFileGrid* grid, int64_t id, int column = 0) {
  if (!QTest::qWaitFor([grid] { return !grid->vt->MeasureTimer().isActive(); }, 5000)) return false;
  const int node = grid->Binding()->FindNodeByID(id);
  if (node < 0) return false;
  const QModelIndex index = grid->Binding()->index(grid->Binding()->RowOfNode(node), column);
  static_cast<QAbstractItemView*>(grid->vt)->scrollTo(index);
  QTest::mouseClick(grid->vt->viewport(), Qt::LeftButton, {}, grid->vt->visualRect(index).center());
  return QTest::qWaitFor([&] { return grid->CurrentRowId() == id; }, 2000);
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
