// Edits under the user's own keyboard on the X server: Tab goes from edit
// to edit, never onto a picker's inner button, and what was typed stays;
// letters typed into a picker field neither open its list nor land in it,
// Space opens the list.

#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "controls/UlvekEdit.h"
#include "tests/support/RealWindows.h"
#include "tests/xcb/ToolkitFixture.h"

namespace ulvek {
namespace {

using namespace ulvek::test;

// A window of three edits: a text, a picker (with its button) and a text.
struct TEditsWindow {
  TEditsWindow() {
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("edits"));
    auto* layout = new QVBoxLayout(window.get());
    for (TUlvekEdit** e : {&first, &picker, &last}) {
      *e = new TUlvekEdit(window.get());
      layout->addWidget(*e);
    }
    first->setObjectName(QStringLiteral("edt_ic"));
    picker->setObjectName(QStringLiteral("edt_producer_id"));
    last->setObjectName(QStringLiteral("edt_dic"));
    picker->SetEditType(TEditControlType::AEButton);
    picker->OnRightButtonClick = [this](TButtonedEdit2*) { ++listsOpened; };
    window->resize(360, 160);
  }
  std::unique_ptr<QWidget> window;
  TUlvekEdit *first = nullptr, *picker = nullptr, *last = nullptr;
  int listsOpened = 0;
};

class TypedEditInputTest : public ToolkitFixture {};

TEST_F(TypedEditInputTest, TabGoesFromEditToEditAndKeepsWhatWasTyped) {
  ASSERT_TRUE(OnRealWindows());
  TEditsWindow w;
  ASSERT_TRUE(ShowAndWait(w.window.get()));
  ASSERT_TRUE(w.picker->RightButton() && w.picker->RightButton()->Glyph && w.picker->RightButton()->Glyph->isVisible())
      << "the picker shows no button";
  ASSERT_TRUE(XClick(w.first->mapToGlobal(w.first->rect().center())));
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.first; }, 5000));
  ASSERT_TRUE(XType(QStringLiteral("24681357")));
  ASSERT_TRUE(WaitUntil([&] { return w.first->text() == QLatin1String("24681357"); }, 5000)) << w.first->text().toStdString();
  ASSERT_TRUE(XKey(QStringLiteral("Tab")));
  EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.picker; }, 5000))
      << "Tab went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
  ASSERT_TRUE(XKey(QStringLiteral("Tab")));
  EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.last; }, 5000))
      << "the second Tab went to "
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
  EXPECT_EQ(w.first->text().toStdString(), "24681357");
  EXPECT_EQ(w.listsOpened, 0);
}

TEST_F(TypedEditInputTest, LettersTypedIntoAPickerOpenNothingAndSpaceOpensItsList) {
  ASSERT_TRUE(OnRealWindows());
  TEditsWindow w;
  ASSERT_TRUE(ShowAndWait(w.window.get()));
  ASSERT_TRUE(XClick(w.picker->mapToGlobal(QPoint(10, w.picker->height() / 2))));
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.picker; }, 5000));
  ASSERT_TRUE(XType(QStringLiteral("Che")));
  // the keys have arrived once a Tab after them has moved the focus on
  ASSERT_TRUE(XKey(QStringLiteral("shift+Tab")));
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.first; }, 5000));
  EXPECT_EQ(w.listsOpened, 0) << "typing opened the list";
  EXPECT_TRUE(w.picker->text().isEmpty()) << w.picker->text().toStdString();
  ASSERT_TRUE(XKey(QStringLiteral("Tab")));
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.picker; }, 5000));
  ASSERT_TRUE(XKey(QStringLiteral("space")));
  EXPECT_TRUE(WaitUntil([&] { return w.listsOpened == 1; }, 5000)) << "Space did not open the list";
}

}  // namespace
}  // namespace ulvek
