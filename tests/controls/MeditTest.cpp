/*
 * Checks the edit dialog with up to three edits, an optional list and an optional check box. Make
 * builds the object without showing it, so layout and start values can be read directly from its
 * controls. Tests that need the dialog on screen first hand a handler to OnNextDialog and then
 * call Execute, since the handler has to end the dialog before Execute can return. The expected
 * positions are taken from the neighbouring controls instead of fixed numbers, so they hold for
 * other control heights.
 */
#include "controls/Medit.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "tests/controls/DialogDriver.h"

namespace ulvek {
namespace {

using test::ButtonCaptioned;
using test::ClickButton;
using test::OnNextDialog;

// Three values and three captions are passed by default, whatever count is; count decides how many
// of the edits show. An empty check or combo caption leaves that control out.
std::unique_ptr<TMedit> Make(int count, const RawUTF8& check = {}, const RawUTF8& combo = {},
                             std::vector<RawUTF8> values = {"1", "2", "3"}) {
  return std::make_unique<TMedit>(nullptr, values, std::vector<RawUTF8>{"A", "B", "C"}, "Titulek", check, combo,
                                  R"(["x","y"])", false, count, 0, dkEditDialog);
}

TEST(MeditTest, OneEditWithoutExtras) {
  auto m = Make(1);
  // isVisibleTo asks whether the edit would show once cPanel does, which works although no dialog
  // is open.
  EXPECT_TRUE(m->edt_0->isVisibleTo(m->cPanel));
  EXPECT_FALSE(m->edt_1->isVisibleTo(m->cPanel));
  EXPECT_FALSE(m->edt_2->isVisibleTo(m->cPanel));
  EXPECT_FALSE(m->chck->isVisibleTo(m->cPanel));
  EXPECT_FALSE(m->ComboShown);
  EXPECT_EQ(m->gb_copy->height(), 9 + m->edt_0->y() + m->edt_0->height() + 8);
  EXPECT_EQ(m->cPanel->height(), m->gb_copy->height() + 8);
  EXPECT_EQ(m->cPanel->width(), m->gb_copy->width() + 6);
  EXPECT_EQ(m->edt_0->text(), "1");
  EXPECT_EQ(m->edt_0->LabelCaption()->text(), "A");
}

TEST(MeditTest, ListAndCheckBoxFollowTheEdits) {
  auto m = Make(2, "Zaškrtnout", "Seznam");
  ASSERT_TRUE(m->ComboShown);
  EXPECT_EQ(m->cmb->parentWidget(), m->gb_copy);
  // The controls stack downwards: the list stands 18 below the last shown edit, the check box 8
  // below the list, and the group box grows to hold both.
  EXPECT_EQ(m->cmb->y(), m->edt_1->y() + m->edt_1->height() + 18);
  EXPECT_EQ(m->cmb->Items(), QStringList({"x", "y"}));
  EXPECT_EQ(m->cmb->ItemIndex(), 0);
  EXPECT_TRUE(m->CheckShown);
  EXPECT_EQ(m->chck->y(), m->cmb->y() + m->cmb->height() + 8);
  EXPECT_EQ(m->gb_copy->height(), 2 * 9 + 8 + m->chck->y() + m->chck->height());
  EXPECT_FALSE(m->IsChecked());
  m->chck->SetChecked(true);
  EXPECT_TRUE(m->IsChecked());
}

// With a count of 0 the list and the check box stay away even though both have captions.
TEST(MeditTest, NoListWithoutEdits) {
  auto m = Make(0, "Zaškrtnout", "Seznam");
  EXPECT_FALSE(m->ComboShown);
  EXPECT_FALSE(m->CheckShown);
  EXPECT_FALSE(m->IsChecked());
}

TEST(MeditTest, LongFirstValueWidensThePanel) {
  const RawUTF8 longText(120, 'W');
  auto narrow = Make(1);
  auto wide = Make(1, {}, {}, {longText});
  QFont f(QStringLiteral("Segoe UI"));
  f.setPointSize(9);
  const int grow = QFontMetrics(f).horizontalAdvance(QString::fromStdString(longText)) - narrow->edt_0->width();
  // The panel widens only by what the text needs beyond the edit's normal width. If the text
  // fitted, the sum below would ask for a narrower panel, so the test stops here.
  ASSERT_GT(grow, 0);
  EXPECT_EQ(wide->cPanel->width(), narrow->cPanel->width() + grow);
}

TEST(MeditTest, ExecuteReturnsTheEditedValues) {
  auto m = Make(2);
  OnNextDialog([](TUlvekQuery* d) {
    // The edit is found as a child of the dialog, so the panel sits inside the dialog while it
    // runs.
    if (auto* e = d->findChild<TUlvekEdit*>("edt_1")) e->setText("změněno");
    EXPECT_EQ(d->IconName, "edtdialog");
    EXPECT_EQ(d->HeaderText, "Titulek");
    ClickButton(ButtonCaptioned(d, "Ok"));
  });
  EXPECT_EQ(m->Execute(), 1);
  // Only the two shown edits come back, though three values went in.
  EXPECT_EQ(m->Values, (std::vector<RawUTF8>{"1", "změněno"}));
  // The panel returns to its owner after the dialog ends, which lets the same object be executed
  // again below.
  EXPECT_EQ(m->cPanel->parentWidget(), m.get());

  OnNextDialog([](TUlvekQuery* d) { d->close(); });
  // Closing without the button gives 2 and empties Values, so a caller must look at the result
  // before reading them.
  EXPECT_EQ(m->Execute(), 2);
  EXPECT_TRUE(m->Values.empty());
}

TEST(MeditTest, ShowCallbackRunsAndFirstEditTakesTheFocus) {
  auto m = Make(1);
  bool called = false;
  QWidget* focused = nullptr;
  m->OnShowDialog = [&](TUlvekQuery*) { called = true; };
  OnNextDialog([&](TUlvekQuery* d) {
    // The pointer is taken while the dialog is open. The edit it names belongs to m and can still
    // be compared after Execute.
    focused = d->FocusEdit;
    d->close();
  });
  m->Execute();
  EXPECT_TRUE(called);
  EXPECT_EQ(focused, m->edt_0);
}

TEST(MeditTest, InsertButtonsPutTheirTextAtTheCaret) {
  auto m = Make(1, {}, {}, {"10 25"});
  const int panelHeight = m->cPanel->height();
  m->AddInsertButtons({"<", "≥"});
  ASSERT_EQ(m->InsertButtons.size(), 2u);
  // The row of buttons adds 30 to the panel, so the height has to be read before the call.
  EXPECT_EQ(m->cPanel->height(), panelHeight + 30);
  EXPECT_EQ(m->InsertButtons[0]->y(), m->edt_0->y() + m->edt_0->height() + 12);
  EXPECT_EQ(m->InsertButtons[1]->x(), m->InsertButtons[0]->x() + m->InsertButtons[0]->width() + 4);
  m->edt_0->setCursorPosition(2);
  m->InsertButtons[1]->Click();
  // The caret stood after "10", so the sign goes between it and the space.
  EXPECT_EQ(m->edt_0->text(), "10≥ 25");
  m->edt_0->setSelection(0, 2);
  m->InsertButtons[0]->Click();
  // A selection is replaced: "10" gives way to "<" and the rest stays.
  EXPECT_EQ(m->edt_0->text(), "<≥ 25");
}

}  // namespace
}  // namespace ulvek
