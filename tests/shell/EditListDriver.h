#pragma once
// Drives the editable list of the started program as a user does: the list
// of a table taken from the program's form list, its rows found by the text
// they show and chosen with the mouse, and the next modal window of a kind.

#include <QApplication>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/store/VTFormList.h"
#include "server/DataModule.h"
#include "server/UpdateThread.h"
#include "views/GridModel.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/GridView.h"
#include "tests/support/TestScope.h"

namespace ulvek::test {

// The data set of a table, opened when the program has not opened it yet.
inline TBasicData* DataSet(TDataModul& module, LoadData ld) {
  TAllData* all = module.AllData();
  if (!all->GetObject(ld)) all->CreateObject(ld);
  TBasicData* ds = all->GetObject(ld);
  if (ds && (!ds->Columns || ds->Columns->empty())) ds->LoadColumns();
  return ds;
}

// The list of a table as the form list hands it out.
inline TvtEditForm* Open(TDataModul& module, QWidget* owner, LoadData ld, int editFlags, int options = 0,
                         const TSQLUlvekTableDB* preselected = nullptr) {
  TVTFormArgs args;
  args.Owner = owner;
  args.DataSet = DataSet(module, ld);
  args.Mode = editFlags;
  args.Options = options;
  args.Preselected = preselected;
  return dynamic_cast<TvtEditForm*>(module.VTFormList()->GetForm(args));
}

// Runs the action on the next modal window of the kind, from inside its loop.
template <typename T>
void WhenModal(std::function<void(T*)> action, int waitMs = 10000) {
  QTimer::singleShot(20, TestScope(), [action = std::move(action), waitMs]() mutable {
    auto* shown = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (!shown) {
      if (waitMs > 0) WhenModal<T>(std::move(action), waitMs - 20);
      return;
    }
    action(shown);
  });
}

// Runs the action on the pick list window once it is shown (from inside its
// modal loop); the window is closed afterwards if the action left it open.
inline void OnPickListShown(std::function<void(TvtForm*)> action, int waitMs = 10000) {
  QTimer::singleShot(20, TestScope(), [action = std::move(action), waitMs]() mutable {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* pick = qobject_cast<TvtForm*>(w); pick && pick->isVisible()) {
        QPointer<TvtForm> guard(pick);
        action(pick);
        QTimer::singleShot(0, TestScope(), [guard] {
          if (guard && guard->isVisible()) guard->close();
        });
        return;
      }
    if (waitMs > 0) OnPickListShown(std::move(action), waitMs - 20);
  });
}

// The grid row (display order) whose cells hold the text; -1 when none.
inline int RowWithText(TvtForm& form, const QString& text) {
  TVgWrap* wrap = form.Wrapper();
  if (!wrap) return -1;
  for (int node = 0; node < wrap->Tree()->RootNodeCount(); ++node)
    for (int c = 0; c < wrap->ColumnCount; ++c)
      if (wrap->CellText(node, c) == text) return wrap->RowOfNode(node);
  return -1;
}

// Clicks the row that shows the text until it is the focused row (the grid
// may still be taking rows in); false when it never is.
inline bool FocusRowWithText(TvtForm& form, const QString& text) {
  return QTest::qWaitFor(
      [&] {
        const int row = RowWithText(form, text);
        if (row < 0) return false;
        const QPoint cell = form.vt->visualRect(form.vt->model()->index(row, 0)).center();
        QTest::mouseClick(form.vt->viewport(), Qt::LeftButton, {}, cell);
        TVgWrap* wrap = form.Wrapper();
        const int focused = wrap->Tree()->FocusedNode;
        return focused >= 0 && wrap->RowOfNode(focused) == RowWithText(form, text);
      },
      5000);
}

// One synchronisation with the central server, waited for.
inline void Synchronise(TDataModul& module) {
  auto thread = module.UpdThread();
  if (!thread) return;
  thread->SetEnabled(true);
  thread->TriggerAndWait(true, 10000);
  QTest::qWait(200);
}

}  // namespace ulvek::test
