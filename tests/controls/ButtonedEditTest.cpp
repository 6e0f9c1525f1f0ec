#include <gtest/gtest.h>

#include <QMenu>

#include "controls/ButtonedEdit.h"
#include "tests/controls/WidgetEvents.h"

namespace ulvek {
namespace {

TEST(ButtonedEditTest, NoImagesMeansNoGlyphsAndNoMargins) {
  QWidget host;
  TButtonedEdit2 edit(&host);
  edit.resize(120, 21);
  EXPECT_FALSE(edit.RightButton()->Visible());
  edit.LeftButton()->SetVisible(true);
  edit.RightButton()->SetVisible(true);
  EXPECT_EQ(edit.RightButton()->Glyph->size(), QSize(0, 0));
  EXPECT_EQ(edit.textMargins(), QMargins());
  auto* images = new TEditImageList(16, 16);
  edit.SetImages(images);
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
  test::Release(b->Glyph, QPoint(0, 0));
  EXPECT_EQ(b->Glyph->State, TGlyphState::gsHot);
  test::Leave(b->Glyph);
  EXPECT_EQ(b->Glyph->State, TGlyphState::gsNormal);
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

}  // namespace
}  // namespace ulvek
