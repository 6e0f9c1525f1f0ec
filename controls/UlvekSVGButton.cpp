/*
 * Keeps the button's state in plain fields and recomputes the whole look from it at every paint.
 * The paint event takes the content rectangle, fills the body, asks Place for the image and
 * caption rectangles, and then draws picture, caption and arrow or check glyph. An outside caption
 * is a separate sibling widget that is filled and positioned during that same paint, so a repaint
 * also refreshes it. Mouse and keyboard both end in Click, which sets the modal result, runs the
 * handlers and then opens the drop-down. Public fields do not repaint when assigned; the setters
 * that call update() do.
 */
#include "controls/UlvekSVGButton.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "controls/Dpi.h"
#include "controls/Glyphs.h"
#include "controls/SvgEffects.h"
#include "controls/UlvekMenuPopup.h"

namespace ulvek {

void TMyLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (Color != clNone) p.fillRect(rect(), ToQColor(Color));
  p.setFont(font());
  p.setPen(ToQColor(FontColor));
  p.drawText(rect(), static_cast<int>(Alignment) | (WordWrap ? Qt::TextWordWrap : 0) | Qt::TextExpandTabs, Caption);
}

TUlvekSVGButton::TUlvekSVGButton(QWidget* parent) : QWidget(parent) {
  resize(100, 25);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
}

// The parent may have destroyed the label already. The QPointer is null then, and the delete does
// nothing.
TUlvekSVGButton::~TUlvekSVGButton() { delete label_.data(); }

// A check button needs a group, because the mouse release toggles the down state only for a
// nonzero GroupIndex, and AllowAllUp lets a second click remove the check. Buttons of one parent
// left at index 0 all move to group 1 and so exclude each other; give them different indexes to
// keep them independent.
void TUlvekSVGButton::SetUseCheckGlyph(bool on) {
  if (!on) return;
  useCheckGlyph_ = true;
  AllowAllUp = true;
  if (GroupIndex == 0) GroupIndex = 1;
  update();
}

void TUlvekSVGButton::SetRounded(int v) {
  rounded_ = v;
  update();
}

void TUlvekSVGButton::SetCaptionOutside(bool on) {
  if (on == captionOutside_) return;
  captionOutside_ = on;
  // The label is created at the first switch-on and then kept, merely hidden when the caption
  // moves back inside. Its text and position come from PlaceOutsideLabel at the next paint.
  if (on && !label_) {
    label_ = new TMyLabel(parentWidget());
    label_->setFont(font());
  }
  if (label_) label_->setVisible(on && isVisible());
  update();
}

void TUlvekSVGButton::SetHotTrack(bool on) {
  hotTrack_ = on;
  // Forgets the hover state, so the hot colour returns only with the next enter event.
  hover_ = false;
  update();
}

void TUlvekSVGButton::SetTabStop(bool on) {
  tabStop_ = on;
  setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
}

namespace {

// The parent's direct children that take part in the Tab order, in that order.
QList<QWidget*> TabSiblings(const QWidget* parent, const QWidget* self) {
  QList<QWidget*> list;
  if (!parent) return list;
  const QWidget* first = parent;
  // The focus chain is a circle through all widgets of the window, so the walk ends when it is
  // back at the parent. Grandchildren and separate windows are passed over.
  for (QWidget* w = parent->nextInFocusChain(); w && w != first; w = w->nextInFocusChain()) {
    if (w->parentWidget() != parent || w->isWindow()) continue;
    // The button itself is listed whatever its focus policy, so that its index can be looked up.
    if (w == self || (w->focusPolicy() & Qt::TabFocus)) list.append(w);
  }
  return list;
}

}  // namespace

int TUlvekSVGButton::TabOrder() const {
  if (!tabStop_) return -1;
  return static_cast<int>(TabSiblings(parentWidget(), this).indexOf(const_cast<TUlvekSVGButton*>(this)));
}

void TUlvekSVGButton::SetTabOrder(int order) {
  QWidget* parent = parentWidget();
  if (!parent || !tabStop_) return;
  QList<QWidget*> list = TabSiblings(parent, this);
  // The button leaves the list before the clamp, so the order counts among its siblings only. With
  // A, B, this button and C, order 1 puts it right after A, and order 9 is clamped to 3 and puts
  // it after C.
  list.removeAll(this);
  order = static_cast<int>(std::clamp<qsizetype>(order, 0, list.size()));
  // Only the button moves: right after the parent or after the sibling before
  // its new place. Qt skips widgets without focus when it decides that a
  // widget already follows another, and the chain is a circle, so a parent
  // without focus would hide the start of its own children; it takes part
  // while the button moves.
  const Qt::FocusPolicy parentPolicy = parent->focusPolicy();
  if (parentPolicy == Qt::NoFocus) parent->setFocusPolicy(Qt::TabFocus);
  QWidget::setTabOrder(order == 0 ? parent : list[order - 1], this);
  if (parentPolicy == Qt::NoFocus) parent->setFocusPolicy(Qt::NoFocus);
}

void TUlvekSVGButton::SetFocus() {
  if (tabStop_ && isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
}

void TUlvekSVGButton::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TUlvekSVGButton::SetSVG(const QByteArray& svg) {
  svg_ = svg;
  update();
}

void TUlvekSVGButton::SetImageIndex(int index) {
  if (index == imageIndex_) return;
  imageIndex_ = index;
  update();
}

void TUlvekSVGButton::SetImageName(const QString& name) {
  if (name == imageName_) return;
  imageName_ = name;
  if (parentWidget()) update();
}

void TUlvekSVGButton::SetColorBorder(TColor c) {
  ColorBorder = c;
  if (c != ColorBackground) update();
}

void TUlvekSVGButton::SetDown(bool on) {
  down_ = on;
  if (on && GroupIndex != 0 && parentWidget()) {
    for (auto* other : parentWidget()->findChildren<TUlvekSVGButton*>(Qt::FindDirectChildrenOnly)) {
      if (other != this && other->GroupIndex == GroupIndex && other->down_) {
        // Clears the field directly instead of calling SetDown, so a release never starts another
        // pass over the group. Releasing a button does not touch the others, and AllowAllUp is not
        // checked here but in the mouse release.
        other->down_ = false;
        other->update();
      }
    }
  }
  update();
}

// A set image name wins over the index, and both win over the button's own SVG text, which is used
// when there is no list or neither is set. The name is looked up at each call, and there is no
// fallback to the index when it is not found.
QByteArray TUlvekSVGButton::GetSVGText() const {
  if (!imageList_ || (imageIndex_ < 0 && imageName_.isEmpty())) return svg_;
  if (!imageName_.isEmpty()) return imageList_->SvgText(imageList_->IndexOfName(imageName_));
  return imageList_->SvgText(imageIndex_);
}

// Decides the one-pixel shift of the caption or outside label and the picture's pressed opacity. A
// positive rounding turns all of these off.
bool TUlvekSVGButton::IsPressedLook() const { return (pressed_ || down_) && rounded_ <= 0 && isEnabled(); }

TRect TUlvekSVGButton::ContentRect() const {
  TRect c(0, 0, width(), height());
  if (DropDownOutSide && DropDownButton) {
    // With the default offset 4 and size 6 the outside arrow takes 12 pixels, so a button 100 wide
    // keeps 88 for its content. A left arrow takes nothing here.
    const int d = DropDownOutSideOffset + DropDownSize + 2;
    if (DropDownPosition == TDropDownPosition::dpRight) c.Right -= d;
    if (DropDownPosition == TDropDownPosition::dpBottom) c.Bottom -= d;
  }
  return c;
}

TRect TUlvekSVGButton::CalcCaptionRect() const {
  if (caption_.isEmpty() || captionOutside_) return TRect();
  const QFontMetrics fm(font());
  // The default Margin of -1 gives a wrap width of 98 for a button 100 wide. The max keeps the
  // width positive on very narrow buttons.
  const int w = std::max(1, width() - 2 * Margin - 4);
  // The huge height leaves the wrapped text unrestricted, so its true height can be compared with
  // the button's. If it is too tall, the caption is measured again as a single line.
  QRect m = fm.boundingRect(QRect(0, 0, w, 1 << 16), Qt::AlignHCenter | Qt::TextWordWrap, caption_);
  if (m.height() > height())
    m = fm.boundingRect(QRect(0, 0, w, 1 << 16), Qt::AlignHCenter | Qt::TextSingleLine, caption_);
  TRect t(0, 0, m.width(), m.height());
  if (DropDownButton || useCheckGlyph_) {
    // The arrow or check glyph on the right or at the bottom is counted as part of the caption's
    // size, which also moves the caption when it is centred.
    const int d = DropDownOutSideOffset + DropDownSize + 2;
    if (DropDownPosition == TDropDownPosition::dpRight) t.Right += d;
    if (DropDownPosition == TDropDownPosition::dpBottom) t.Bottom += d;
  }
  t.Bottom += BottomTextMargin;
  return t;
}

TUlvekSVGButton::TPlacement TUlvekSVGButton::Place() const {
  const TRect c = ContentRect();
  TRect t = CalcCaptionRect();
  TRect img;
  const bool image = HasImage();
  const int a = Margin + 2;
  const auto moveTo = [](TRect& r, int x, int y) { r = TRect(x, y, x + r.Width(), y + r.Height()); };
  const auto centreV = [&](TRect& r) { moveTo(r, r.Left, c.Top + (c.Height() - r.Height()) / 2); };
  switch (Layout) {
    case TButtonLayout::blGlyphLeft:
      if (image) {
        // The left margin moves both sides, so the width stays. On a plain 100 by 25 button with
        // default margins the image becomes 2, 4, 27, 21, and the caption starts at 27 + 2 + 3 =
        // 32.
        img = TRect(c.Left, c.Top, c.Left + c.Height() * ImageWidthRatio, c.Bottom);
        img.Top += ImageMargins.top();
        img.Bottom -= ImageMargins.top();
        img.Left += ImageMargins.left();
        img.Right += ImageMargins.left();
        moveTo(t, img.Right + ImageMargins.right() + RightTextMargin, t.Top);
      } else {
        int x = (c.Width() - t.Width()) / 2;
        if (DropDownButton) {
          if (DropDownPosition == TDropDownPosition::dpLeft) x += DropDownSize + Margin;
          if (DropDownPosition == TDropDownPosition::dpRight) x -= DropDownSize + Margin;
        }
        moveTo(t, x, t.Top);
      }
      centreV(t);
      break;
    case TButtonLayout::blGlyphRight:
      if (image) {
        img = TRect(c.Left, c.Top, c.Left + c.Height(), c.Bottom);
        img.Top += ImageMargins.top();
        img.Bottom -= ImageMargins.top();
        const int dx = (rounded_ != 0 ? rounded_ / 2 : 0) + ImageMargins.left();
        img.Left += dx;
        img.Right += dx;
      }
      // A check glyph on the left pushes the caption behind it: with the default margin, offset
      // and size it starts at 2 + 4 + 6 = 12 instead of 1.
      moveTo(t,
             useCheckGlyph_ && DropDownPosition == TDropDownPosition::dpLeft
                 ? 2 * a + DropDownOutSideOffset + DropDownSize
                 : a,
             t.Top);
      centreV(t);
      break;
    case TButtonLayout::blGlyphTop:
      if (image) {
        img = TRect(c.Left, c.Top, c.Right, c.Top + c.Width());
        img.Top += ImageMargins.top() + rounded_ / 2;
        img.Bottom += -ImageMargins.top() + rounded_ / 2;
        const int h = t.Height();
        t = TRect((width() - t.Width()) / 2, height() - h - a - (DropDownButton ? 2 : 0),
                  (width() - t.Width()) / 2 + t.Width(), height() - a);
      } else {
        moveTo(t, (width() - t.Width()) / 2, 5 * a);
      }
      break;
    case TButtonLayout::blGlyphBottom:
      if (image) img = c;
      break;
  }
  return {img, t};
}

// The disabled colour wins over the hot colour, and hovering counts only while hot tracking is on.
TColor TUlvekSVGButton::BodyColor() const {
  if (!isEnabled()) return ColorDisabled;
  if (hotTrack_ && hover_) return ColorHotTrack;
  return ColorBackground;
}

double TUlvekSVGButton::ImageSaturation() const { return isEnabled() ? 1.0 : kDisabledSaturation; }

double TUlvekSVGButton::ImageOpacity() const { return isEnabled() && IsPressedLook() ? kPressedOpacity : 1.0; }

void TUlvekSVGButton::PaintBackground(QPainter& p, const TRect& content) {
  if (!UseColors) return;
  TRect r = content;
  if (rounded_ > 0) {
    r.Right -= 1;
    r.Bottom -= 1;
  }
  const TColor body = BodyColor();
  // The sign of rounded_ selects the drawing: zero gives a filled square face with a frame,
  // positive only an outline over the body already painted, and negative a round rectangle with
  // fill and outline in one call.
  const auto shape = [&](TColor outline, TColor fill, int radius3) {
    if (rounded_ == 0) {
      FillRect(p, r, fill);
      FrameRect(p, r, outline);
    } else if (rounded_ > 0) {
      DrawRoundRectGP(p, r, radius3, outline, 1);
    } else {
      CanvasRoundRect(p, r, radius3, radius3, fill, outline, 1);
    }
  };
  if (rounded_ == 0) FillRect(p, r, body);
  else if (rounded_ > 0) FillRoundRectGP(p, r, 3 * (rounded_ - 1), body, 1);
  else CanvasRoundRect(p, r, 3 * rounded_, 3 * rounded_, body, body, 0);
  if (isEnabled() && tabStop_ && hasFocus()) {
    r = r.Inflated(-1);
    shape(ColorFocus, body, 3 * rounded_);
  }
  if (ColorBorder != ColorBackground) shape(ColorBorder, body, 3 * rounded_);
  // Drawn last, so that the checked border covers the normal one while the button is down.
  if (ColorBorderChecked != ColorBorder && down_) shape(ColorBorderChecked, body, 3 * rounded_);
}

std::vector<TRect> TUlvekSVGButton::DropDownLines() const {
  std::vector<TRect> lines;
  if (useCheckGlyph_) return lines;
  const int s = DropDownSize;
  int x, y;
  if (DropDownPosition == TDropDownPosition::dpBottom) {
    x = (width() - s) / 2;
    y = height() - s - 2;
  } else {
    x = width() - s - DropDownOutSideOffset + (DropDownOutSide ? DropDownOutSideOffset : 0);
    y = (height() - s) / 2 + 2;
    if (DropDownPosition == TDropDownPosition::dpLeft) x = DropDownOutSideOffset;
  }
  x -= (s - 3) / 2;
  y -= (s - 3) / 2;
  for (int i = 0; i < s; ++i) {
    switch (DropDownDirection) {
      case TDropDownDirection::ddDown: lines.emplace_back(x + i, y + i, x + 2 * s - i - 1, y + i); break;
      case TDropDownDirection::ddRight: lines.emplace_back(x + i, y + i, x + i, y + 2 * s - i - 1); break;
      case TDropDownDirection::ddUp: lines.emplace_back(x + s - i - 1, y + i, x + s + i, y + i); break;
      case TDropDownDirection::ddNowhere: break;
    }
  }
  return lines;
}

void TUlvekSVGButton::DrawDropDownGlyph(QPainter& p) {
  const QColor pen = ToQColor(isEnabled() ? ColorDropDown : ColorDisabled);
  if (!useCheckGlyph_) {
    for (const TRect& l : DropDownLines()) {
      // Equal top and bottom mark a horizontal line. The vertical lines of the right arrow are at
      // least one pixel long, so they never match this test.
      if (l.Top == l.Bottom) p.fillRect(QRect(l.Left, l.Top, std::max(0, l.Right - l.Left), 1), pen);
      else p.fillRect(QRect(l.Left, l.Top, 1, std::max(0, l.Bottom - l.Top)), pen);
    }
    return;
  }
  if (!down_) return;
  const int s = DropDownSize;
  int x = DropDownPosition == TDropDownPosition::dpLeft
              ? DropDownOutSideOffset
              : width() - s - DropDownOutSideOffset + (DropDownOutSide ? DropDownOutSideOffset : 0);
  int y = height() / 2;
  if (DropDownPosition == TDropDownPosition::dpBottom) {
    x = (width() - s) / 2;
    y -= 4;
  } else {
    y -= 5;
    if (DropDownPosition == TDropDownPosition::dpRight) x -= 4;
  }
  // QFontInfo gives a pixel size even for a font set in points. The + 5 below cancels the earlier
  // - 5, so a side glyph is centred: at height 25 and 12 pixels it starts at 6.
  const int px = std::max(8, QFontInfo(font()).pixelSize());
  DrawGlyph(p, QRect(x, y - px / 2 + 5, px, px), kMDL2Font, kButtonCheckGlyph, pen, px, Qt::AlignLeft | Qt::AlignTop);
}

void TUlvekSVGButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const TRect c = ContentRect();
  PaintBackground(p, c);
  const TPlacement pl = Place();
  const QByteArray svg = GetSVGText();
  if (!svg.isEmpty() && !pl.Image.IsEmpty()) {
    // The picture is drawn in the largest centred square that fits: an image rectangle of 25 by 17
    // gives a side of 17, moved in by 4 pixels.
    const int side = std::min(pl.Image.Width(), pl.Image.Height());
    DrawSvg(
        p,
        QRect(pl.Image.Left + (pl.Image.Width() - side) / 2, pl.Image.Top + (pl.Image.Height() - side) / 2, side, side),
        svg, ImageSaturation(), ImageOpacity());
  }
  if (captionOutside_) {
    PlaceOutsideLabel();
  } else if (!caption_.isEmpty()) {
    QRect t = pl.Caption.ToQRect();
    if (IsPressedLook()) t.translate(1, 0);
    p.setFont(font());
    p.setPen(ToQColor(isEnabled() ? ColorFont : ColorDisabledFont));
    p.drawText(t, Qt::AlignCenter | Qt::TextWordWrap, caption_);
  }
  if (DropDownButton || useCheckGlyph_) DrawDropDownGlyph(p);
}

// The label is a sibling of the button, so x() and y() are already in the label's coordinate
// system.
void TUlvekSVGButton::PlaceOutsideLabel() {
  if (!label_) return;
  label_->Caption = caption_;
  label_->FontColor = isEnabled() ? ColorFont : ColorDisabledFont;
  const QFontMetrics fm(label_->font());
  const int tw = fm.horizontalAdvance(caption_), th = fm.height();
  if (CaptionOutSidePosition == TDropDownPosition::dpBottom) {
    label_->Alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    if (tw > width()) {
      label_->WordWrap = true;
      const QStringList words = caption_.split(' ', Qt::SkipEmptyParts);
      int widest = 0;
      for (const QString& w : words) widest = std::max(widest, fm.horizontalAdvance(w));
      // The label must hold its longest word and is at least as wide as the button. For a button
      // 50 wide and words of 70 and 30 pixels it becomes 70 wide, starts 10 pixels left of the
      // button, and gets the height of two lines, one per word at most.
      const int w = std::max(widest, width());
      label_->setGeometry(x() + (width() - w) / 2, y() + height() + 4, w,
                          fm.height() * static_cast<int>(std::max<qsizetype>(1, words.size())));
    } else {
      label_->WordWrap = false;
      label_->setGeometry(x() + (width() - tw) / 2, y() + height() + 4, tw, th);
    }
  } else {
    int top = y() + (height() - th) / 2;
    // Centres the label on the face without the outside arrow, 5 pixels higher with the default
    // sizes.
    if (DropDownOutSide && DropDownButton) top -= (DropDownOutSideOffset + DropDownSize) / 2;
    label_->WordWrap = false;
    label_->Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    label_->setGeometry(x() + width() + 4 + (IsPressedLook() ? 1 : 0), top, tw + 1, th);
  }
  label_->setVisible(isVisible());
  label_->update();
}

// Only returns a width and resizes nothing. The caption is measured with wrapping at the current
// width, so the result depends on the present size; an image counts as a square of the button's
// height.
int TUlvekSVGButton::GetAutoWidth() {
  int w = CalcCaptionRect().Width();
  w += DropDownButton ? DropDownSize + DropDownOutSideOffset + 4 : 4;
  if (HasImage()) w += height();
  return w;
}

void TUlvekSVGButton::Click() {
  QWidget* form = window();
  // The result is set before the handlers run, so they can still change it. Windows without such a
  // property are left alone, and a ModalResult of 0 is written too.
  if (form && form != this && form->property("ModalResult").isValid()) form->setProperty("ModalResult", ModalResult);
  if (OnClick) OnClick();
  emit Clicked();
  if (DropDownPopup && DropDownButton) {
    // Runs before the menu opens, so the handler can still prepare its entries.
    if (OnDropDown) OnDropDown();
    update();
    QPoint pt = mapToGlobal(QPoint(0, 0));
    switch (DropDownDirection) {
      case TDropDownDirection::ddRight: pt.rx() += width(); break;
      case TDropDownDirection::ddNowhere: break;
      default: pt.ry() += height(); break;
    }
    DropDownPopup->Popup(pt.x(), pt.y());
    update();
  } else if (DropDownMenu && DropDownButton) {
    if (OnDropDown) OnDropDown();
    update();
    QPoint pt = mapToGlobal(QPoint(0, 0));
    switch (DropDownDirection) {
      case TDropDownDirection::ddRight: pt.rx() += width(); break;
      case TDropDownDirection::ddNowhere: break;
      default: pt.ry() += height(); break;
    }
    DropDownMenu->popup(pt);
    update();
  }
}

// Enter depends on ClickOnEnter and Escape on Cancel. The pressed state lasts until KeyUp, and the
// click does not toggle a grouped button's down state; the mouse release does that.
void TUlvekSVGButton::KeyDown(int key) {
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) ? ClickOnEnter : (key == Qt::Key_Escape && Cancel)) {
    pressed_ = true;
    update();
    Click();
  }
}

void TUlvekSVGButton::KeyUp(int) {
  pressed_ = false;
  update();
}

void TUlvekSVGButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(e);
  pressed_ = true;
  update();
}

void TUlvekSVGButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(e);
  pressed_ = false;
  if (rect().contains(e->position().toPoint())) {
    // A grouped button goes down; it comes up again only when all may be up.
    if (GroupIndex != 0) SetDown(down_ ? !AllowAllUp : true);
    update();
    Click();
  }
  update();
}

void TUlvekSVGButton::enterEvent(QEnterEvent* e) {
  hover_ = true;
  update();
  QWidget::enterEvent(e);
}

void TUlvekSVGButton::leaveEvent(QEvent* e) {
  hover_ = false;
  update();
  QWidget::leaveEvent(e);
}

void TUlvekSVGButton::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  // The same condition as in KeyDown: a key that clicks stops here, and others go to QWidget,
  // which lets the parent see them.
  if (((k == Qt::Key_Return || k == Qt::Key_Enter) && ClickOnEnter) || (k == Qt::Key_Escape && Cancel)) {
    KeyDown(k);
    return;
  }
  QWidget::keyPressEvent(e);
}

void TUlvekSVGButton::keyReleaseEvent(QKeyEvent* e) {
  KeyUp(e->key());
  QWidget::keyReleaseEvent(e);
}

void TUlvekSVGButton::focusInEvent(QFocusEvent* e) {
  update();
  QWidget::focusInEvent(e);
}

void TUlvekSVGButton::focusOutEvent(QFocusEvent* e) {
  update();
  QWidget::focusOutEvent(e);
}

void TUlvekSVGButton::moveEvent(QMoveEvent*) {
  // The label does not move with the button by itself. A resize needs no handler, because the
  // repaint places the label.
  if (captionOutside_) PlaceOutsideLabel();
}

void TUlvekSVGButton::changeEvent(QEvent* e) {
  // Changing the parent hides the label in Qt; PlaceOutsideLabel shows it again at the next paint.
  if (e->type() == QEvent::ParentChange && label_) label_->setParent(parentWidget());
  QWidget::changeEvent(e);
}

}  // namespace ulvek
