#pragma once
// What a user does with a tab set.

#include <QApplication>
#include <QTest>

#include "controls/UlvekTabSet.h"

namespace ulvek::test {

// Clicks a tab until it is the active one: the tab set lays its tabs out on
// its next paint, so a busy machine may still show the old places. False
// when the tab is missing, hidden or never becomes active.
inline bool ClickTabUntilActive(TUlvekTabSet* tabs, int index) {
  TUlvekTab* tab = tabs ? tabs->TabList()->GetTab(index) : nullptr;
  if (!tab || !tab->Visible()) return false;
  return QTest::qWaitFor(
      [&] {
        tabs->update();
        QApplication::processEvents();
        if (tabs->ActiveTabIndex() == index) return true;
        const QRect place = tab->TabRect.ToQRect();
        if (!place.isEmpty()) QTest::mouseClick(tabs, Qt::LeftButton, {}, place.center());
        QTest::qWait(30);
        return tabs->ActiveTabIndex() == index;
      },
      3000);
}

}  // namespace ulvek::test
