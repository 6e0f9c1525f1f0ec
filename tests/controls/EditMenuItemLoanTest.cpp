// An item of the shared edit menu lent to one window: its handler runs for
// the window's own controls, the item's previous handler for every other
// control, and the previous handler is the item's again after the loan.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "controls/EditPopupMenu.h"

namespace ulvek {
namespace {

TEST(EditMenuItemLoanTest, TheWindowsHandlerServesItsControlsAndThePreviousOneTheRest) {
  QWidget other;
  auto* foreign = new QLineEdit(&other);
  auto window = std::make_unique<QWidget>();
  auto* own = new QLineEdit(window.get());
  TMenuItem* item = EditPopupMenu().MenuItem(emTranslate);
  ASSERT_TRUE(item);
  const auto kept = item->OnClick;
  QStringList calls;
  item->OnClick = [&calls](TMenuItem*) { calls << "previous"; };
  const auto click = [&](QWidget* control) {
    EditPopupMenu().Prepare(control);
    item->OnClick(item);
  };
  {
    TEditMenuItemLoan loan;
    loan.Bind(
        emTranslate, window.get(), [&](QWidget* c) { return c == own; },
        [&calls](QWidget* c) { calls << "own:" + c->objectName(); });
    own->setObjectName("own");
    EXPECT_TRUE(loan.Bound());
    click(own);
    click(foreign);
    loan.Release();
    click(own);
    EXPECT_EQ(calls, QStringList({"own:own", "previous", "previous"}));

    // a window that is gone leaves every control to the previous handler
    calls.clear();
    loan.Bind(emTranslate, window.get(), [](QWidget*) { return true; }, [&calls](QWidget*) { calls << "own"; });
    window.reset();
    click(foreign);
    EXPECT_EQ(calls, QStringList({"previous"}));
  }
  // the loan's end gives the item its handler back
  calls.clear();
  click(foreign);
  EXPECT_EQ(calls, QStringList({"previous"}));
  item->OnClick = kept;
}

}  // namespace
}  // namespace ulvek
