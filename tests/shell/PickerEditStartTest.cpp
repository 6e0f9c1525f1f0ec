// After the program's own start, an edit set up as a picker opens its list
// when the user presses its button: the pick runs (its before-pick callback
// is called), asks the data module's form list for the list and shows it in
// the table-view window until the user cancels it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "controls/ControlRegistry.h"
#include "controls/UlvekEdit.h"
#include "data/store/VTFormList.h"
#include "tests/shell/DesktopFixture.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/TableViewForm.h"
#include "controls/UlvekSVGButton.h"

namespace ulvek {
namespace {

class PickerEditStartTest : public test::DesktopFixture {};

TEST_F(PickerEditStartTest, APickerEditsButtonRunsThePick) {
  bool formList = false, hasHandler = false, handlerGoneForText = false, listShown = false;
  std::vector<std::string> calls;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    formList = TStaticVTPick::FormList() == module.VTFormList();
    QWidget window;
    window.resize(300, 80);
    TUlvekEdit* edit = TStaticControlAction::CreateEdit("edt_producer_id", "", &window);
    ASSERT_TRUE(edit);
    edit->setGeometry(10, 20, 240, 24);
    TSeam<IEditSetup>::Get()->SetupEdit(edit, static_cast<int>(TEditControlType::AEButton), -1);
    hasHandler = bool(edit->OnRightButtonClick);
    TControlData* data = AllControls().GetObject(edit);
    data->SetKind(ldPelNpk);
    data->OnBeforePick() = [&](QObject* s) {
      calls.push_back(s == edit ? "before" : "before of another");
      AllControls().GetObject(s)->ContinuePick = true;
    };
    data->OnAfterPick() = [&](QObject*) { calls.push_back("after"); };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* glyph = edit->RightButton()->Glyph;
    ASSERT_TRUE(glyph->isVisible());
    // the list opens modally: the user cancels it
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* list = qobject_cast<TvtForm*>(w); list && list->isVisible()) {
          listShown = true;
          watch.stop();
          QTest::mouseClick(list->btn_cancel, Qt::LeftButton);
        }
    });
    watch.start();
    QTest::mouseClick(glyph, Qt::LeftButton, Qt::NoModifier, glyph->rect().center());
    watch.stop();
    // set up again as a plain text edit, the button no longer picks
    TSeam<IEditSetup>::Get()->SetupEdit(edit, static_cast<int>(TEditControlType::AEText), -1);
    handlerGoneForText = !edit->OnRightButtonClick;
    AllControls().RemoveControls({edit});
    (void)form;
  }));
  EXPECT_TRUE(formList) << "the picks do not use the data module's form list";
  EXPECT_TRUE(hasHandler) << "a picker edit's button opens no list";
  EXPECT_TRUE(listShown) << "the pick showed no list";
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "after"}));
  EXPECT_TRUE(handlerGoneForText);
}

}  // namespace
}  // namespace ulvek
