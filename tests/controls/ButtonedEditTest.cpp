/*
 * Checks an edit with a glyph button at each end: the text margins the buttons take, the image
 * index picked for each mouse state, and where clicks and right-clicks go. Most tests send events
 * straight to a button's Glyph widget and read the result from its State and from
 * CurrentImageIndex. The right-click test shows a real window instead, because there the passing
 * of the event from glyph to edit is itself under test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "controls/ButtonedEdit.h"
#include "tests/controls/WidgetEvents.h"

namespace ulvek {
namespace {

TEST(ButtonedEditTest, NoImagesMeansNoGlyphsAndNoMargins) {
  QWidget host;
  TButtonedEdit2 edit(&host);
  edit.resize(120, 21);
  EXPECT_FALSE(edit.RightButton()->Visible());
  // Both buttons are visible before a list is set, so the zero glyph size and margins come from
  // the lack of images, not from hidden buttons.
  edit.LeftButton()->SetVisible(true);
  edit.RightButton()->SetVisible(true);
  EXPECT_EQ(edit.RightButton()->Glyph->size(), QSize(0, 0));
  EXPECT_EQ(edit.textMargins(), QMargins());
  auto* images = new TEditImageList(16, 16);
  edit.SetImages(images);
  // Each visible button takes the image width plus 2 pixels on its own side: 16 + 2 = 18.
  EXPECT_EQ(edit.textMargins(), QMargins(18, 0, 18, 0));
  EXPECT_EQ(edit.RightButton()->Glyph->size(), QSize(16, 16));
  delete images;  // a freed list is forgotten; the edit stays usable
  EXPECT_EQ(edit.Images(), nullptr);
  EXPECT_EQ(edit.textMargins(), QMargins());
}

TEST(ButtonedEditTest, ImageIndexFallsBackByState) {
  QWidget host;
  TButtonedEdit2 edit(&host);
  TEditButton* b = edit.RightButton();
  b->SetImageIndex(1);
  EXPECT_EQ(b->CurrentImageIndex(), 1);
  test::Enter(b->Glyph);
  EXPECT_EQ(b->Glyph->State, TGlyphState::gsHot);
  EXPECT_EQ(b->CurrentImageIndex(), 1);  // no hot image: the normal one
  b->SetHotImageIndex(2);
  EXPECT_EQ(b->CurrentImageIndex(), 2);
  test::Press(b->Glyph, QPoint(0, 0));
  EXPECT_EQ(b->Glyph->State, TGlyphState::gsPressed);
  b->SetPressedImageIndex(3);
  EXPECT_EQ(b->CurrentImageIndex(), 3);
  // The pointer is still over the glyph, so a release goes back to hot; only the leave gives
  // normal.
  test::Release(b->Glyph, QPoint(0, 0));
  EXPECT_EQ(b->Glyph->State, TGlyphState::gsHot);
  test::Leave(b->Glyph);
  EXPECT_EQ(b->Glyph->State, TGlyphState::gsNormal);
  // Hot index 2 and pressed index 3 are set by now, yet a disabled button must fall back to the
  // normal index 1.
  b->SetEnabled(false);
  EXPECT_EQ(b->CurrentImageIndex(), 1);
  b->SetDisabledImageIndex(4);
  EXPECT_EQ(b->CurrentImageIndex(), 4);
}

TEST(ButtonedEditTest, DropDownGlyphNeverPressedAndClickGetsTheEdit) {
  QWidget host;
  TButtonedEdit2 edit(&host);
  TButtonedEdit2* sender = nullptr;
  edit.OnLeftButtonClick = [&](TButtonedEdit2* e) { sender = e; };
  edit.LeftButton()->Glyph->resize(16, 16);
  test::Click(edit.LeftButton()->Glyph, QPoint(2, 2));
  EXPECT_EQ(sender, &edit);
  QMenu menu;
  edit.RightButton()->DropDownMenu = &menu;
  test::Press(edit.RightButton()->Glyph, QPoint(0, 0));
  EXPECT_NE(edit.RightButton()->Glyph->State, TGlyphState::gsPressed);
  menu.close();
}

// A right-click on a glyph, made with the mouse on the shown window: the
// edit's own popup menu opens when it has one, and nothing opens when it has
// none (never the line edit's standard text menu).
TEST(ButtonedEditTest, RightClickOnAGlyphOpensOnlyTheEditsOwnMenu) {
  for (const bool ownMenu : {false, true}) {
    SCOPED_TRACE(ownMenu ? "with a menu of its own" : "without a menu");
    QWidget host;
    host.resize(200, 60);
    TButtonedEdit2 edit(&host);
    edit.setGeometry(10, 10, 150, 24);
    // Declared after the edit and so destroyed before it, which relies on the edit forgetting a
    // freed list.
    TEditImageList images(16, 16);
    edit.SetImages(&images);
    edit.RightButton()->SetVisible(true);
    QMenu menu;
    menu.addAction("Copy all");
    int asked = 0;
    if (ownMenu) {
      edit.setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(&edit, &QWidget::customContextMenuRequested, &menu, [&](const QPoint& pos) {
        ++asked;
        menu.popup(edit.mapToGlobal(pos));
      });
    }
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QWidget* glyph = edit.RightButton()->Glyph;
    ASSERT_TRUE(glyph->isVisible());
    const QPoint at = glyph->mapTo(&host, glyph->rect().center());
    // Clicking the window handle lets Qt find the widget under the point and pass an unhandled
    // context menu event on to its parent.
    QTest::mouseClick(host.windowHandle(), Qt::RightButton, {}, at);
    QApplication::processEvents();
    QWidget* popup = QApplication::activePopupWidget();
    if (ownMenu) {
      EXPECT_EQ(asked, 1);
      EXPECT_EQ(popup, &menu);
    } else {
      EXPECT_EQ(popup, nullptr) << "a menu opened: " << (popup ? popup->metaObject()->className() : "");
    }
    if (popup) popup->close();
    QApplication::processEvents();
  }
}

}  // namespace
}  // namespace ulvek
