#pragma once
// Steps of the user's own mouse in the main window on the X server, for the
// tests that run the program's own start: where an item of a register file
// and a file's tab are on the screen, what the stand-in server has stored,
// and the click that answers the next dialog.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <set>
#include <string>

#include "controls/UlvekDialog.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "tests/peer/PeerServer.h"
#include "tests/support/RealWindows.h"
#include "tests/support/TestScope.h"
#include "views/GridModel.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {

// The centre of an item's row (its second column) on the screen.
inline QPoint ItemOnScreen(TFileGrid* grid, int64_t id) {
  const int node = grid->Binding()->FindNodeByID(id);
  if (node < 0) return {};
  const QModelIndex index = grid->Binding()->index(grid->Binding()->RowOfNode(node), 1);
  static_cast<QAbstractItemView*>(grid->vt)->scrollTo(index);
  return grid->vt->viewport()->mapToGlobal(grid->vt->visualRect(index).center());
}

// The centre of the tab whose caption names the file, on the screen.
inline QPoint TabOnScreen(TUlvekTabSet* tabs, const QString& name) {
  for (const TTabPosition& pos : tabs->CalcTabPositions())
    if (pos.Visible && tabs->TabList()->GetTab(pos.Index)->Caption().contains(name))
      return tabs->mapToGlobal(QPoint((pos.Rect.Left + pos.Rect.Right) / 2, (pos.Rect.Top + pos.Rect.Bottom) / 2));
  return {};
}

inline std::set<int64_t> StoredIds(peer::TPeerServer& server, const std::string& table) {
  std::set<int64_t> ids;
  for (const auto& row : server.Rows(table, peer::SampleCustomerId)) ids.insert(row.value("id", int64_t(0)));
  return ids;
}

// The user's click on the first button of the next dialog shown (but not of
// the one given, nor a wait's), once it is there; the wait ends with the test.
inline void ClickFirstButtonOfNextDialog(std::function<void(TUlvekQuery*)> before, TUlvekQuery* except = nullptr,
                                         int waitMs = 20000) {
  QTimer::singleShot(10, TestScope(), [before = std::move(before), except, waitMs]() mutable {
    TUlvekQuery* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* q = qobject_cast<TUlvekQuery*>(w); q && q != except && q->isVisible() && !q->Buttons.empty() &&
                                                   q->objectName() != QLatin1String("wait_dialog"))
        shown = q;
    if (!shown) {
      if (waitMs > 0) ClickFirstButtonOfNextDialog(std::move(before), except, waitMs - 10);
      return;
    }
    if (before) before(shown);
    XClick(shown->Buttons.front()->mapToGlobal(QPoint(5, 5)));
    // a dialog the click missed is closed, so that a failing test cannot hang
    QTimer::singleShot(5000, TestScope(), [guard = QPointer<TUlvekQuery>(shown)] {
      if (guard && guard->isVisible()) guard->close();
    });
  });
}

}  // namespace ulvek::test
