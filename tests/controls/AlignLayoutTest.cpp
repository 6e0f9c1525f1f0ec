/*
 * Checks the rectangles AlignRects works out for aligned and anchored children, then the same
 * rules on live widgets. The first two tests pass plain items and a client rectangle, and compare
 * results by index, so a result stands at the place of its item whatever order the items were laid
 * out in. The others go through SetAlign and TAlignLayout, where a change realigns at once unless
 * DisableAlign holds it back until EnableAlign.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "controls/AlignLayout.h"

namespace ulvek {
namespace {

TAlignItem Item(TAlign a, QRect bounds) {
  TAlignItem it;
  it.Align = a;
  it.Bounds = bounds;
  return it;
}

struct TLayoutCase {
  const char* Name;
  std::vector<TAlignItem> Items;
  std::vector<QRect> Expected;
};

TEST(AlignLayoutTest, Rules) {
  const QRect client(0, 0, 200, 100);
  TAlignItem withMargins = Item(TAlign::alTop, QRect(0, 0, 10, 20));
  withMargins.WithMargins = true;
  // Left, top, right, bottom: in a client 200 wide the item gets 200 - 1 - 3 = 196 at (1, 2), and
  // the next top child starts at 2 + 20 + 4 = 26.
  withMargins.Margins = QMargins(1, 2, 3, 4);
  TAlignItem marginsOff = withMargins;
  marginsOff.WithMargins = false;
  TAlignItem hidden = Item(TAlign::alTop, QRect(0, 0, 10, 30));
  hidden.Visible = false;
  // Its y of 90 would sort it after the other top child; First overrides the position.
  TAlignItem first = Item(TAlign::alTop, QRect(0, 90, 10, 10));
  first.First = true;
  // Both left children of the tie case sit at x 0, so the position cannot decide and the stamp
  // does.
  TAlignItem later = Item(TAlign::alLeft, QRect(0, 0, 30, 10));
  later.Stamp = 5;
  // In the mixed case top and bottom take the full width first, leaving 100 - 10 - 25 = 65 in
  // height; left and right then leave 200 - 30 - 40 = 130 for the client. The items are listed in
  // another order on purpose: the alignment decides, not the list.
  const TLayoutCase cases[] = {
      {"top fills the width and keeps its height", {Item(TAlign::alTop, QRect(5, 50, 10, 20))}, {QRect(0, 0, 200, 20)}},
      {"two tops follow their positions",
       {Item(TAlign::alTop, QRect(0, 40, 10, 20)), Item(TAlign::alTop, QRect(0, 10, 10, 30))},
       {QRect(0, 30, 200, 20), QRect(0, 0, 200, 30)}},
      {"bottom then left, right and client share the rest",
       {Item(TAlign::alClient, QRect()), Item(TAlign::alRight, QRect(0, 0, 40, 5)),
        Item(TAlign::alLeft, QRect(0, 0, 30, 5)), Item(TAlign::alBottom, QRect(0, 0, 5, 25)),
        Item(TAlign::alTop, QRect(0, 0, 5, 10))},
       {QRect(30, 10, 130, 65), QRect(160, 10, 40, 65), QRect(0, 10, 30, 65), QRect(0, 75, 200, 25),
        QRect(0, 0, 200, 10)}},
      {"margins count only when switched on", {withMargins, marginsOff}, {QRect(1, 2, 196, 20), QRect(0, 26, 200, 20)}},
      {"hidden children take no room",
       {hidden, Item(TAlign::alTop, QRect(0, 5, 10, 10))},
       {QRect(0, 0, 10, 30), QRect(0, 0, 200, 10)}},
      {"a tie goes to the child placed last",
       {Item(TAlign::alLeft, QRect(0, 0, 20, 10)), later},
       {QRect(30, 0, 20, 100), QRect(0, 0, 30, 100)}},
      {"a child marked first leads its side",
       {Item(TAlign::alTop, QRect(0, 0, 10, 20)), first},
       {QRect(0, 10, 200, 20), QRect(0, 0, 200, 10)}},
      {"equal positions keep registration order",
       {Item(TAlign::alLeft, QRect(0, 0, 20, 10)), Item(TAlign::alLeft, QRect(0, 0, 30, 10))},
       {QRect(0, 0, 20, 100), QRect(20, 0, 30, 100)}},
      {"right-aligned children from the right edge inward",
       {Item(TAlign::alRight, QRect(150, 0, 50, 5)), Item(TAlign::alRight, QRect(0, 0, 30, 5))},
       {QRect(150, 0, 50, 100), QRect(120, 0, 30, 100)}},
      {"no room left gives zero sizes",
       {Item(TAlign::alTop, QRect(0, 0, 1, 150)), Item(TAlign::alClient, QRect())},
       {QRect(0, 0, 200, 150), QRect(0, 150, 200, 0)}},
  };
  for (const auto& c : cases) {
    const auto got = AlignRects(c.Items, client);
    // An assertion, because the loop below indexes Expected by the size of the result.
    ASSERT_EQ(got.size(), c.Expected.size()) << c.Name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.Expected[i]) << c.Name << " #" << i;
  }
}

TEST(AlignLayoutTest, Anchors) {
  const auto anchored = [](int anchors) {
    TAlignItem it = Item(TAlign::alNone, QRect(10, 10, 20, 20));
    it.Anchors = anchors;
    it.AnchorBase = it.Bounds;
    it.AnchorParent = QSize(100, 100);
    return it;
  };
  // The parent grows by 100 and 50. A right or bottom anchor shifts the child by that much, and
  // opposite anchors together stretch it: 20 + 100 = 120. With no anchor the centre keeps its
  // share of the parent: 20 of 100 becomes 40 of 200 and 30 of 150, so the corner lands on (30,
  // 20).
  const QRect bigger(0, 0, 200, 150);
  const struct {
    int Anchors;
    QRect Expected;
  } cases[] = {
      {akLeft | akTop, QRect(10, 10, 20, 20)},
      {akRight | akBottom, QRect(110, 60, 20, 20)},
      {akLeft | akRight | akTop, QRect(10, 10, 120, 20)},
      {akLeft | akTop | akBottom, QRect(10, 10, 20, 70)},
      {0, QRect(30, 20, 20, 20)},
  };
  for (const auto& c : cases) EXPECT_EQ(AlignRects({anchored(c.Anchors)}, bigger)[0], c.Expected) << c.Anchors;
}

TEST(AlignLayoutTest, ContainerResizeRealigns) {
  QWidget parent;
  parent.resize(300, 200);
  // Declared after the parent, so they are destroyed before it and the parent does not try to
  // delete them.
  QWidget top(&parent), bottom(&parent), client(&parent);
  top.resize(10, 30);
  bottom.resize(10, 20);
  SetAlign(&top, TAlign::alTop);
  SetAlign(&bottom, TAlign::alBottom);
  SetAlign(&client, TAlign::alClient);
  parent.show();  // a hidden widget learns of size changes only when shown
  EXPECT_EQ(client.geometry(), QRect(0, 30, 300, 150));
  parent.resize(400, 300);
  EXPECT_EQ(top.geometry(), QRect(0, 0, 400, 30));
  EXPECT_EQ(bottom.geometry(), QRect(0, 280, 400, 20));
  EXPECT_EQ(client.geometry(), QRect(0, 30, 400, 250));
  // Changing a child's height, or hiding it, realigns at once.
  top.resize(top.width(), 50);
  EXPECT_EQ(client.geometry(), QRect(0, 50, 400, 230));
  top.hide();
  EXPECT_EQ(client.geometry(), QRect(0, 0, 400, 280));
  EXPECT_EQ(GetAlign(&client), TAlign::alClient);
}

TEST(AlignLayoutTest, DisabledAlignWaitsAndPaddingInsets) {
  QWidget parent;
  parent.resize(100, 100);
  QWidget a(&parent);
  TAlignLayout* layout = TAlignLayout::Of(&parent);
  layout->DisableAlign();
  layout->SetAlign(&a, TAlign::alClient);
  EXPECT_NE(a.geometry(), QRect(0, 0, 100, 100));
  layout->EnableAlign();
  EXPECT_EQ(a.geometry(), QRect(0, 0, 100, 100));
  // One pixel off every side: 100 - 2 = 98.
  layout->SetPadding(QMargins(1, 1, 1, 1));
  EXPECT_EQ(a.geometry(), QRect(1, 1, 98, 98));
}

TEST(AlignLayoutTest, SetPositionReordersASide) {
  QWidget parent;
  parent.resize(300, 20);
  QWidget a(&parent), b(&parent), c(&parent);
  int x = 0;
  for (QWidget* w : {&a, &b, &c}) {
    // The x is set before the alignment, since the positions decide the order within a side.
    w->setGeometry(x, 0, 50, 20);
    x += 50;
    SetAlign(w, TAlign::alLeft);
  }
  TAlignLayout* layout = TAlignLayout::Of(&parent);
  layout->SetPosition(&a, QPoint(1000, 0));
  EXPECT_EQ(b.x(), 0);
  EXPECT_EQ(c.x(), 50);
  EXPECT_EQ(a.x(), 100);
  // From the last to the first each to the front: the order of the list.
  layout->DisableAlign();
  // All three ask for x -1 and the one placed last ends up in front, so placing c, b, a gives a,
  // b, c.
  for (QWidget* w : {&c, &b, &a}) layout->SetPosition(w, QPoint(-1, 0));
  layout->EnableAlign();
  EXPECT_EQ(a.x(), 0);
  EXPECT_EQ(b.x(), 50);
  EXPECT_EQ(c.x(), 100);
}

}  // namespace
}  // namespace ulvek
