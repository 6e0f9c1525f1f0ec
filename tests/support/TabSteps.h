#pragma once
// What a user does with a tab set.

#include <QApplication>
#include <QTest>

#include "controls/UlvekTabSet.h"

namespace ulvek::test {

// Clicks a tab until it is the active one. The click goes where the tab set
// itself places the tab now: the places it painted last may be old ones
// while a busy machine has not painted its new tabs yet. False when the tab
// is missing, hidden or never becomes active.
inline bool ClickTabUntilActive(TUlvekTabSet* tabs, int index) {
  TUlvekTab* tab = tabs ? tabs->TabList()->GetTab(index) : nullptr;
  if (!tab || !tab->Visible()) return false;
  return QTest::qWaitFor(
      [&] {
        if (tabs->ActiveTabIndex() == index) return true;
        for (const TTabPosition& p : tabs->CalcTabPositions())
          if (p.Index == index && p.Visible && !p.Rect.ToQRect().isEmpty())
            QTest::mouseClick(tabs, Qt::LeftButton, {}, p.Rect.ToQRect().center());
        return tabs->ActiveTabIndex() == index;
      },
      10000);
}

}  // namespace ulvek::test
