/*
 * Draws a colour swatch with an optional caption and turns a left press into a colour choice. The
 * press hands a copy of the current colour to PickColor, and on success the new one is stored,
 * painted and announced through OnClick. Painting takes its geometry from SwatchRect and
 * CaptionOrigin, which depend on the height, the font and the hover state.
 */
#include "controls/UlvekColorButton.h"

#include <QColorDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>

#include "controls/LabelPanel.h"
#include "platform/Rounding.h"

namespace ulvek {

TUlvekColorButton::TUlvekColorButton(QWidget* parent) : QWidget(parent) {
  resize(23, 22);
  setAttribute(Qt::WA_Hover);
  // The colour goes in as the dialog's starting value and is overwritten only when the user
  // accepts; owners can replace this function.
  PickColor = [this](TColor& color) {
    const QColor c = QColorDialog::getColor(ToQColor(color), parentWidget());
    if (!c.isValid()) return false;
    color = FromQColor(c);
    return true;
  };
}

void TUlvekColorButton::SetSelectedColor(TColor c) {
  selected_ = c;
  // An immediate repaint makes the new colour visible before mousePressEvent calls OnClick.
  repaint();
}

void TUlvekColorButton::SetHotTrack(bool on) {
  hotTrack_ = on;
  hover_ = false;
  update();
}

void TUlvekColorButton::SetCaption(const QString& c) {
  caption_ = c;
  update();
}

TColor TUlvekColorButton::BackgroundColor() const {
  const QWidget* parent = parentWidget();
  if (parent && (qobject_cast<const TLabelPanel*>(parent) || qobject_cast<const QGroupBox*>(parent)))
    return ControlColorOf(parent);
  return clWhite;
}

TRect TUlvekColorButton::SwatchRect() const {
  // Under hot tracking the swatch moves one pixel right while hovered: at height 22 it spans 4 to
  // 18, then 5 to 19.
  const int d = hotTrack_ && hover_ ? 1 : 0;
  return TRect(4 + d, 4, height() - 4 + d, height() - 4);
}

QPoint TUlvekColorButton::CaptionOrigin() const {
  const int textHeight = QFontMetrics(font()).height();
  // Halves round to the even number: height 22 with text 15 high gives 3.5 and so 4, while 2.5
  // would give 2.
  return QPoint(SwatchRect().Right + 4, static_cast<int>(RoundHalfEven((height() - textHeight) / 2.0)));
}

void TUlvekColorButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const TColor back = BackgroundColor();
  FillRect(p, TRect(0, 0, width(), height()), back);
  // disabled: the swatch and the caption faded into the background
  const bool on = isEnabled();
  FillRect(p, SwatchRect(), on ? selected_ : GreyedColor(selected_, back));
  if (!caption_.isEmpty()) {
    const QPoint o = CaptionOrigin();
    const TColor text = FromQColor(palette().color(QPalette::Active, QPalette::WindowText));
    p.setFont(font());
    p.setPen(ToQColor(on ? text : GreyedColor(text, back)));
    p.drawText(QRect(o.x(), o.y(), width() - o.x(), height() - o.y()), Qt::AlignLeft | Qt::AlignTop, caption_);
  }
}

void TUlvekColorButton::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  if (e->button() != Qt::LeftButton || !isEnabled() || !PickColor) return;
  TColor color = selected_;
  if (PickColor(color)) {
    SetSelectedColor(color);
    if (OnClick) OnClick();
  }
}

void TUlvekColorButton::enterEvent(QEnterEvent* e) {
  hover_ = true;
  update();
  QWidget::enterEvent(e);
}

void TUlvekColorButton::leaveEvent(QEvent* e) {
  hover_ = false;
  update();
  QWidget::leaveEvent(e);
}

}  // namespace ulvek
