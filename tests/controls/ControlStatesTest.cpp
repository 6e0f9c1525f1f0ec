// Remembered layouts of controls put back after they were moved around.

#include "controls/ControlStates.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "controls/AlignLayout.h"

namespace ulvek {
namespace {

TEST(ControlStatesTest, RestoresParentBoundsMarginsMinimumAndVisibility) {
  QWidget form, other;
  form.resize(400, 300);
  auto* a = new QWidget(&form);
  auto* b = new QWidget(&form);
  a->setGeometry(10, 20, 100, 50);
  a->setMinimumSize(30, 40);
  SetAlignMargins(a, QMargins(1, 2, 3, 4), true);
  b->setGeometry(5, 5, 60, 60);
  b->hide();

  TControlStates states;
  // The null entry is dropped, so three pointers give two saved states.
  SaveControlStates(states, {a, nullptr, b});
  ASSERT_EQ(states.size(), 2u);

  // a dialog borrows the controls and changes them
  a->setParent(&other);
  // The minimum goes to zero first, because Qt would otherwise hold the new geometry at the
  // minimum of 30 by 40 instead of 10 by 10.
  a->setMinimumSize(0, 0);
  a->setGeometry(0, 0, 10, 10);
  SetAlignMargins(a, QMargins(9, 9, 9, 9), false);
  b->setParent(&other);
  b->show();

  RestoreControlStates(states);
  EXPECT_EQ(a->parentWidget(), &form);
  EXPECT_EQ(a->geometry(), QRect(10, 20, 100, 50));
  EXPECT_EQ(a->minimumSize(), QSize(30, 40));
  const TAlignLayout* layout = TAlignLayout::Find(&form);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->Margins(a), QMargins(1, 2, 3, 4));
  EXPECT_TRUE(layout->AlignWithMargins(a));
  EXPECT_EQ(b->parentWidget(), &form);
  // The form is never shown, so isVisible would be false either way; isHidden tells the explicit
  // hide apart.
  EXPECT_TRUE(b->isHidden());
  EXPECT_EQ(b->geometry(), QRect(5, 5, 60, 60));
}

TEST(ControlStatesTest, ControlsGoneMeanwhileAreSkipped) {
  QWidget form;
  auto* a = new QWidget(&form);
  auto* b = new QWidget(&form);
  b->setGeometry(1, 2, 3, 4);
  TControlStates states;
  SaveControlStates(states, std::vector<QWidget*>{a, b});
  // The first of the two saved controls dies here. The restore has to notice this and still go on
  // to b, which stands after it in the list.
  delete a;
  b->setGeometry(0, 0, 9, 9);
  RestoreControlStates(states);
  EXPECT_EQ(b->geometry(), QRect(1, 2, 3, 4));
}

}  // namespace
}  // namespace ulvek
