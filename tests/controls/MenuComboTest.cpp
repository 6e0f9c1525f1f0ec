/*
 * Checks the popup menu and the combo list that opens one. Placement and text completion are plain
 * functions, tested with tables of numbers. The widget tests open real popup windows and drive
 * them with ClickRow and key events, while counters in the callbacks show which rows ran. A popup
 * window can be gone after a click or a key, so the tests hold it in a QPointer or fetch it again
 * from the menu after each opening.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "controls/UlvekComboList.h"
#include "controls/UlvekMenuPopup.h"
#include "tests/controls/WidgetEvents.h"

namespace ulvek {
namespace {

// The control stands at (10, 20) and is 100 x 21, so its right edge is 110 and its lower edge 41.
// Positions 0 and 1 are the lower corners, 2 and 3 the upper ones. Position 4 is the middle, where
// 21 / 2 rounds down to 10 and gives y = 30. Position 5 is the lower right corner again, but it
// also sets the flag.
TEST(MenuPopupTest, PopupPointAtControl) {
  const struct {
    int Position;
    QPoint Expected;
    bool Right;
  } cases[] = {{0, {10, 41}, false},  {1, {110, 41}, false}, {2, {10, 20}, false},
               {3, {110, 20}, false}, {4, {60, 30}, false},  {5, {110, 41}, true}};
  for (const auto& c : cases) {
    bool right = false;
    EXPECT_EQ(PopupPointAtControl({10, 20}, {100, 21}, c.Position, 0, 0, right), c.Expected) << c.Position;
    EXPECT_EQ(right, c.Right);
  }
  bool right = false;
  EXPECT_EQ(PopupPointAtControl({10, 20}, {100, 21}, 0, 0, -1, right), QPoint(10, 40));  // one pixel over the edge
}

TEST(MenuPopupTest, MovesUpNearTheBottom) {
  // From 100 a menu 215 high ends at 315, well above the 1040 that the taskbar leaves, so the top
  // stays. From 1000 it would end at 1215, so it moves up to 785 and ends at the point asked for.
  EXPECT_EQ(PopupTop(100, 5, 100000, 5, 1080, 0, 40), 100);
  // 100 + 5 x 22 + 5 = 215 does not fit under 1000 on a 1080 screen with a 40 taskbar
  EXPECT_EQ(PopupTop(1000, 5, 100000, 5, 1080, 0, 40), 1000 - 215);
}

TEST(MenuPopupTest, ScrollsAfterPopupCountAndHidesTrailingSeparator) {
  TUlvekMenuPopup menu;
  for (int i = 0; i < 12; ++i) menu.Items()->Add(QStringLiteral("Item %1").arg(i));
  menu.Items()->Add(QStringLiteral("-"));
  menu.PopupCount = 8;
  menu.Popup(10, 10);
  TPopupForm* w = menu.PopupWindow();
  ASSERT_NE(w, nullptr);
  // Thirteen entries with a limit of 8 make the list scroll. The second menu has the same captions
  // and no limit set, so the width differs by the scroll bar.
  EXPECT_EQ(w->VisibleRows(), 8);
  EXPECT_FALSE(w->RowShown(12));  // separator with nothing after it
  TUlvekMenuPopup wide;
  for (int i = 0; i < 12; ++i) wide.Items()->Add(QStringLiteral("Item %1").arg(i));
  wide.Popup(10, 10);
  EXPECT_GT(w->width(), wide.PopupWindow()->width());  // scroll bar + 16
  menu.CloseWindows();
  EXPECT_EQ(menu.PopupWindow(), nullptr);
}

TEST(MenuPopupTest, KeepOpenItemsAndKeys) {
  TUlvekMenuPopup menu;
  int clicks = 0;
  TMenuItem* keep = menu.Items()->Add(QStringLiteral("Column"), [&](TMenuItem* m) {
    m->Checked = !m->Checked;
    ++clicks;
  });
  keep->KeepOpen = true;
  menu.Items()->Add(QStringLiteral("-"));
  TMenuItem* off = menu.Items()->Add(QStringLiteral("Disabled"), [&](TMenuItem*) { ++clicks; });
  off->Enabled = false;
  int closed = 0;
  menu.Items()->Add(QStringLiteral("Close"), [&](TMenuItem*) { ++closed; });
  menu.Popup(10, 10);
  QPointer<TPopupForm> w = menu.PopupWindow();
  // A KeepOpen row runs its handler and leaves the window up, so the same window can take the next
  // clicks.
  w->ClickRow(0);
  EXPECT_TRUE(keep->Checked);
  EXPECT_TRUE(w->isVisible());
  w->ClickRow(1);  // separator
  w->ClickRow(2);  // disabled
  // Neither the separator nor the disabled row ran: the one click is from row 0.
  EXPECT_EQ(clicks, 1);
  w->SetItemIndex(0);
  test::Key(w, Qt::Key_Down);  // skips the separator
  // Row 1 is the separator. The disabled row 2 is not passed over: the keys can stand on it,
  // though a click does not run it.
  EXPECT_EQ(w->ItemIndex(), 2);
  test::Key(w, Qt::Key_Down);
  EXPECT_EQ(w->ItemIndex(), 3);
  test::Key(w, Qt::Key_Return);
  EXPECT_EQ(closed, 1);
  // The window may already be deleted here, in which case the QPointer is null; both states count
  // as closed.
  EXPECT_FALSE(w && w->isVisible());
  menu.Popup(10, 10);
  w = menu.PopupWindow();
  test::Key(w, Qt::Key_Escape);
  EXPECT_FALSE(w && w->isVisible());
}

TEST(MenuPopupTest, CancelIsOneShot) {
  TUlvekMenuPopup menu;
  menu.Items()->Add(QStringLiteral("A"));
  bool cancel = true;
  // The handler runs before the window is made, so the Cancel it sets stops that same Popup. It
  // asks for this the first time only and writes false on the second call, which then opens.
  menu.OnPopup = [&] {
    menu.Cancel = cancel;
    cancel = false;
  };
  menu.Popup(0, 0);
  EXPECT_EQ(menu.PopupWindow(), nullptr);
  menu.Popup(0, 0);
  EXPECT_NE(menu.PopupWindow(), nullptr);
}

TEST(ComboListTest, Completion) {
  const QStringList items = {QStringLiteral("Abc"), QStringLiteral("abd")};
  const struct {
    const char* Text;
    bool Matched;
    int Index;
    const char* Result;
    // SelStart and SelLength mark the part that was added: "ab" becomes "Abc" with one character
    // selected from 2 on. Case and leading spaces do not matter, and the first matching entry
    // wins. Index -2 means text without a match, -1 no text at all.
    int SelStart, SelLength;
  } cases[] = {{"ab", true, 0, "Abc", 2, 1},
               {"  ABD", true, 1, "abd", 3, 0},
               {"x", false, -2, "", 0, 0},
               {"", false, -1, "", 0, 0}};
  for (const auto& c : cases) {
    const TCompletion r = CompleteComboText(items, QString::fromUtf8(c.Text));
    EXPECT_EQ(r.Matched, c.Matched) << c.Text;
    EXPECT_EQ(r.ItemIndex, c.Index) << c.Text;
    EXPECT_EQ(r.Text, QString::fromUtf8(c.Result)) << c.Text;
    EXPECT_EQ(r.SelStart, c.SelStart) << c.Text;
    EXPECT_EQ(r.SelLength, c.SelLength) << c.Text;
  }
}

TEST(ComboListTest, TypingCompletesAndFiresOnlyOnMatch) {
  QWidget host;
  TUlvekComboList combo(&host);
  combo.SetItems({QStringLiteral("Abc"), QStringLiteral("abd")});
  int changes = 0;
  combo.OnChange = [&](TUlvekComboList*) { ++changes; };
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(&combo, &a);
  combo.setText(QStringLiteral("ab"));
  // setText does not emit textEdited, so the signal is sent by hand to stand for typing.
  emit combo.textEdited(combo.text());
  EXPECT_EQ(combo.text(), QStringLiteral("Abc"));
  EXPECT_EQ(combo.selectedText(), QStringLiteral("c"));
  EXPECT_EQ(combo.ItemIndex(), 0);
  // The key press above may already have completed an entry, so the exact count is left open and
  // the later check compares with the count taken here.
  EXPECT_GE(changes, 1);
  const int before = changes;
  combo.setText(QStringLiteral("x"));
  emit combo.textEdited(combo.text());
  EXPECT_EQ(changes, before);
}

TEST(ComboListTest, ItemIndexPickAndClear) {
  QWidget host;
  TUlvekComboList combo(&host);
  combo.SetStyle(TComboBoxStyle::csDropDownList);
  EXPECT_EQ(combo.EditType(), TEditControlType::AeComboList);
  combo.SetItems({QStringLiteral("one"), QStringLiteral("two")}, {QVariant(1), QVariant(2)});
  combo.SetItemIndex(2);  // out of range: ignored
  EXPECT_EQ(combo.ItemIndex(), -1);
  combo.SetItemIndex(1);
  EXPECT_EQ(combo.text(), QStringLiteral("two"));
  // reordered entries keep the selection on the same object
  combo.SetItems({QStringLiteral("two"), QStringLiteral("one"), QStringLiteral("zero")},
                 {QVariant(2), QVariant(1), QVariant(0)});
  // The values carry the selection: "two" has the value 2 and moved from index 1 to 0.
  EXPECT_EQ(combo.ItemIndex(), 0);
  int changes = 0;
  combo.OnChange = [&](TUlvekComboList*) { ++changes; };
  combo.DropDown();
  TPopupForm* w = combo.Menu()->PopupWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ItemIndex(), 0);  // the checked entry
  EXPECT_TRUE(w->RowItem(0)->Checked);
  w->ClickRow(0);  // the selected entry again: no change
  EXPECT_EQ(changes, 0);
  combo.DropDown();
  // The click closed the first window, so the list is dropped down again and its window fetched
  // anew.
  combo.Menu()->PopupWindow()->ClickRow(2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(combo.text(), QStringLiteral("zero"));
  EXPECT_TRUE(combo.Modified());
  // Unlike the index past the end, which was ignored, -1 is accepted: it means no selection and
  // empties the text.
  combo.SetItemIndex(-1);
  EXPECT_EQ(combo.text(), QString());
  combo.SetItemIndex(0);
  combo.Clear();
  // Clear takes the entries away but leaves the text that was shown.
  EXPECT_EQ(combo.text(), QStringLiteral("two"));
  EXPECT_TRUE(combo.Items().isEmpty());
}

TEST(ComboListTest, SelectedFontName) {
  QWidget host;
  TUlvekComboList combo(&host);
  combo.SetItems({QStringLiteral("Arial"), QStringLiteral("Carlito")});
  combo.SetSelectedFontName(QStringLiteral("Carlito"));
  EXPECT_EQ(combo.ItemIndex(), 1);
  combo.SetSelectedFontName(QStringLiteral("arial"));  // case differs only: nothing
  EXPECT_EQ(combo.ItemIndex(), 1);
  combo.SetSelectedFontName(QStringLiteral("DejaVu Sans"));
  // A name that is not in the list is added to it and selected, while the one differing only in
  // case added nothing.
  EXPECT_EQ(combo.Items().size(), 3);
  EXPECT_EQ(combo.SelectedFontName(), QStringLiteral("DejaVu Sans"));
}

}  // namespace
}  // namespace ulvek
