// The program's question dialog under the user's own keyboard on the X
// server: Enter presses the button that has the focus when the dialog opens
// (the default one), Escape closes the dialog as a close without a button
// (cancel when offered, else no, else the last answer).

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

#include "controls/UlvekDialog.h"
#include "controls/UlvekSVGButton.h"
#include "tests/support/RealWindows.h"
#include "tests/xcb/ToolkitFixture.h"

namespace ulvek {
namespace {

using namespace ulvek::test;

// Runs the action on the next question dialog once it is shown, from inside
// its modal loop; a dialog the action leaves open is closed, so that a
// failing test cannot hang.
void OnNextDialog(std::function<void(TUlvekQuery*)> action, int waitMs = 10000) {
  QTimer::singleShot(10, qApp, [action = std::move(action), waitMs]() mutable {
    TUlvekQuery* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* q = qobject_cast<TUlvekQuery*>(w); q && q->isVisible()) shown = q;
    if (!shown) {
      if (waitMs > 0) OnNextDialog(std::move(action), waitMs - 10);
      return;
    }
    QPointer<TUlvekQuery> guard(shown);
    action(shown);
    QTimer::singleShot(0, qApp, [guard] {
      if (guard && guard->isVisible()) guard->close();
    });
  });
}

class DialogInputTest : public ToolkitFixture {};

TEST_F(DialogInputTest, EnterPressesTheDefaultButtonAndEscapeClosesAsCancel) {
  ASSERT_TRUE(OnRealWindows());
  const struct {
    const char* Name;
    std::vector<int> Results;
    int DefaultButton;
    const char* Key;
    int Answer;
  } cases[] = {
      // (the buttons stand in the dialog's own order: Ok, Ano, Ne, Přepsat, Zrušit)
      {"Enter, the first button by default", {6, 7}, 0, "Return", 6},
      {"Enter, the second button the default", {6, 7}, 1, "Return", 7},
      {"Enter on the keypad", {2, 15, 1}, 1, "KP_Enter", 15},
      {"Escape with yes and no", {6, 7}, 0, "Escape", 7},
      {"Escape with cancel offered", {1, 2}, 0, "Escape", 2},
      {"Escape, the focus on another button", {2, 15, 1}, 1, "Escape", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    bool ready = false, closedByKey = false;
    std::string focused;
    OnNextDialog([&](TUlvekQuery* d) {
      QPointer<TUlvekQuery> dialog(d);
      // the dialog is the window the keyboard types into, its default button has the focus
      ready = WaitUntil([&] {
        return dialog && QApplication::activeWindow() == dialog && QApplication::focusWidget() &&
               QApplication::focusWidget()->window() == dialog;
      });
      if (!ready) return;
      if (auto* b = qobject_cast<TUlvekSVGButton*>(QApplication::focusWidget())) focused = b->Caption().toStdString();
      if (!XKey(QString::fromLatin1(c.Key))) return;
      closedByKey = WaitUntil([&] { return !dialog || !dialog->isVisible(); }, 5000);
    });
    const int answer = ShowQueryDialog("Odebrat látku ze skladu?", "Odebrání", c.Results, nullptr, {}, dkQuestion, {},
                                       c.DefaultButton);
    ASSERT_TRUE(ready) << "the dialog did not take the keyboard";
    EXPECT_TRUE(closedByKey) << c.Key << " did not close the dialog (focus on " << focused << ")";
    EXPECT_EQ(answer, c.Answer) << "the focus was on " << focused;
  }
}

}  // namespace
}  // namespace ulvek
