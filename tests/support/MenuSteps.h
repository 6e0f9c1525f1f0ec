#pragma once
// What a user does with a button's drop-down menu.

#include <gtest/gtest.h>

#include <QString>
#include <QTest>

#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"

namespace ulvek::test {

// The user clicks the button: its menu drops down (none: the button has none).
inline TPopupForm* DropDown(TUlvekSVGButton* b) {
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
  TPopupForm* menu = b->DropDownPopup ? b->DropDownPopup->PopupWindow() : nullptr;
  if (menu) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
  }
  return menu;
}

// The row of the menu's entry with the caption, -1 without one.
inline int RowOf(TPopupForm* menu, const QString& caption) {
  for (int i = 0; i < menu->RowCount(); ++i)
    if (menu->RowItem(i)->Caption == caption) return i;
  return -1;
}

}  // namespace ulvek::test
