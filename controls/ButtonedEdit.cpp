/*
 * Puts a clickable picture at either edge of a line edit and passes clicks to the edit's left or
 * right handler. A TEditButton owns a glyph widget placed inside the edit; the glyph follows the
 * mouse, and the button picks the image for that state. Image size and visibility decide both the
 * glyph's bounds and the text margins, so ImagesChanged and SetVisible update the two together.
 * The image list is shared, not owned, and the edit drops it when it is destroyed.
 */
#include "controls/ButtonedEdit.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace ulvek {

// --- glyph ---

TEditButton::TGlyph::TGlyph(TEditButton* button) : QWidget(button->Edit), Button(button) {
  // Must agree with FVisible, which starts false: SetVisible returns early when the value is
  // unchanged.
  hide();
  setCursor(Qt::ArrowCursor);
}

void TEditButton::TGlyph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (PaintOverride) {
    PaintOverride(this, p);
    return;
  }
  TEditImageList* images = Button->Edit->Images();
  if (!images) return;
  const int index = Button->CurrentImageIndex();
  // An index of -1, or one past the end of the list, draws nothing.
  if (index >= 0 && index < static_cast<int>(images->Images.size()))
    p.drawImage(QPoint(0, 0), images->Images[static_cast<size_t>(index)]);
}

void TEditButton::TGlyph::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (Button->DropDownMenu) {
    // the menu opens under the edit; the glyph never looks pressed
    Button->DropDownMenu->popup(mapToGlobal(QPoint(0, Button->Edit->height())));
  } else {
    State = TGlyphState::gsPressed;
  }
  update();
}

void TEditButton::TGlyph::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Letting go outside the glyph cancels the click.
  const bool click = rect().contains(e->position().toPoint());
  State = TGlyphState::gsHot;
  update();
  if (!click || !isEnabled()) return;
  if (OnClick) OnClick();
}

void TEditButton::TGlyph::enterEvent(QEnterEvent*) {
  State = TGlyphState::gsHot;
  update();
}

void TEditButton::TGlyph::leaveEvent(QEvent*) {
  State = TGlyphState::gsNormal;
  update();
}

void TEditButton::TGlyph::contextMenuEvent(QContextMenuEvent* e) {
  // The edit's own popup menu, when it has one; otherwise nothing: a glyph
  // is no place for the line edit's standard text menu.
  e->accept();
  const TButtonedEdit2* edit = Button->Edit;
  const bool ownMenu = edit->contextMenuPolicy() == Qt::CustomContextMenu ||
                       (edit->contextMenuPolicy() == Qt::ActionsContextMenu && !edit->actions().isEmpty());
  if (!ownMenu) return;
  // The position is converted because the edit expects its own coordinates, not the glyph's.
  QContextMenuEvent forwarded(e->reason(), Button->Edit->mapFromGlobal(e->globalPos()), e->globalPos());
  QCoreApplication::sendEvent(Button->Edit, &forwarded);
}

// --- button ---

TEditButton::TEditButton(TButtonedEdit2* edit, TButtonPosition position)
    : Edit(edit), Glyph(new TGlyph(this)), Position(position) {
  // The handler is looked up at the moment of the click, so it may be set or replaced after the
  // button is made.
  Glyph->OnClick = [this] {
    auto& handler = Position == TButtonPosition::bpLeft ? Edit->OnLeftButtonClick : Edit->OnRightButtonClick;
    if (handler) handler(Edit);
  };
}

TEditButton::~TEditButton() {
  // deleted in place: taking it out of the window first walked the window's
  // whole focus chain for every edit of a page that goes away
  delete Glyph;
}

// A state without an image of its own falls back to the normal one. With normal 0, hot 1 and
// pressed -1, hovering shows 1 and pressing shows 0, not the hot image. Being disabled outranks
// the mouse state.
int TEditButton::CurrentImageIndex() const {
  if (!Glyph->isEnabled()) return FDisabledImageIndex != -1 ? FDisabledImageIndex : FImageIndex;
  if (Glyph->State == TGlyphState::gsHot && FHotImageIndex != -1) return FHotImageIndex;
  if (Glyph->State == TGlyphState::gsPressed && FPressedImageIndex != -1) return FPressedImageIndex;
  return FImageIndex;
}

void TEditButton::SetImageIndex(int v) {
  FImageIndex = v;
  Glyph->update();
}
void TEditButton::SetHotImageIndex(int v) {
  FHotImageIndex = v;
  if (Glyph->State == TGlyphState::gsHot) Glyph->update();
}
void TEditButton::SetPressedImageIndex(int v) {
  FPressedImageIndex = v;
  if (Glyph->State == TGlyphState::gsPressed) Glyph->update();
}
void TEditButton::SetDisabledImageIndex(int v) {
  FDisabledImageIndex = v;
  if (!Glyph->isEnabled()) Glyph->update();
}

bool TEditButton::Enabled() const { return Glyph->isEnabled(); }
void TEditButton::SetEnabled(bool v) {
  if (v == Glyph->isEnabled()) return;
  Glyph->setEnabled(v);
  Glyph->update();
}
QString TEditButton::Hint() const { return Glyph->toolTip(); }
void TEditButton::SetHint(const QString& v) { Glyph->setToolTip(v); }

void TEditButton::SetVisible(bool v) {
  if (v == FVisible) return;
  // Set before the margins are updated, as they are worked out from this flag.
  FVisible = v;
  Glyph->setVisible(v);
  UpdateGlyphBounds();
  Edit->UpdateTextMargins();
}

// The right glyph is placed from the edit's width, less 4 pixels when there is a frame: 200 wide
// with 16-pixel images gives 200 - 16 - 4 = 180. Without an image list the glyph shrinks to
// nothing.
void TEditButton::UpdateGlyphBounds() {
  TEditImageList* images = Edit->Images();
  const int w = images ? images->Width : 0, h = images ? images->Height : 0;
  const int left = Position == TButtonPosition::bpLeft ? 0 : Edit->width() - w - (Edit->hasFrame() ? 4 : 0);
  Glyph->setGeometry(left, 0, w, h);
}

// --- edit ---

TButtonedEdit2::TButtonedEdit2(QWidget* parent) : QLineEdit(parent) {
  FLeft = new TEditButton(this, TButtonPosition::bpLeft);
  FRight = new TEditButton(this, TButtonPosition::bpRight);
}

// Runs before the QWidget base deletes its remaining children, so the glyphs are already gone by
// then and are not freed twice.
TButtonedEdit2::~TButtonedEdit2() {
  delete FLeft;
  delete FRight;
}

void TButtonedEdit2::SetImages(TEditImageList* images) {
  if (images == FImages) return;
  // The old list is cut off first, or its later changes and its destruction would still act on
  // this edit.
  disconnect(FLink);
  disconnect(FGone);
  FImages = images;
  if (images) {
    FLink = connect(images, &TEditImageList::Changed, this, [this] { ImagesChanged(); });
    FGone = connect(images, &QObject::destroyed, this, [this] {
      FImages = nullptr;  // a freed list is forgotten
      ImagesChanged();
    });
  }
  ImagesChanged();
}

void TButtonedEdit2::ImagesChanged() {
  FLeft->UpdateGlyphBounds();
  FRight->UpdateGlyphBounds();
  UpdateTextMargins();
}

// A visible glyph reserves its width and a gap of 2, so 16-pixel images give a margin of 18; a
// hidden glyph or a missing list gives 0.
void TButtonedEdit2::UpdateTextMargins() {
  const int w = FImages ? FImages->Width : 0;
  setTextMargins(FLeft->Visible() && FImages ? w + 2 : 0, 0, FRight->Visible() && FImages ? w + 2 : 0, 0);
  update();
}

void TButtonedEdit2::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  // The left glyph stays at 0 whatever the width, so the right one alone has to follow.
  FRight->UpdateGlyphBounds();
}

}  // namespace ulvek
