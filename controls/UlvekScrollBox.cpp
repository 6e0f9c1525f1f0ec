/*
 * A scroll area that paints its own border and carries a caption across its top edge. The caption
 * is a label on the parent, because a child would be cut off at the box's edge, so the box has to
 * move, show, reparent and delete it itself. The event handler does most of this after the base
 * class has had its turn.
 */
#include "controls/UlvekScrollBox.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "controls/Drawing.h"

namespace ulvek {

TUlvekScrollBox::TUlvekScrollBox(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  label_ = new QLabel(parent);
  label_->hide();
  captionFont_ = font();
}

TUlvekScrollBox::~TUlvekScrollBox() { delete label_.data(); }

void TUlvekScrollBox::SetBorderWidth(int w) {
  borderWidth_ = std::max(0, w);
  // The margins keep the scrolled content off the border, which is painted on the area itself.
  setViewportMargins(borderWidth_, borderWidth_, borderWidth_, borderWidth_);
  update();
}

QString TUlvekScrollBox::Caption() const { return label_ ? label_->text() : QString(); }

void TUlvekScrollBox::SetCaption(const QString& c) {
  if (!label_) return;
  label_->setText(c);
  label_->setVisible(isVisible() && !c.isEmpty());
  PlaceCaption();
}

void TUlvekScrollBox::SetCaptionFont(const QFont& f) {
  captionFont_ = f;
  if (label_) label_->setFont(f);
  PlaceCaption();
}

void TUlvekScrollBox::PlaceCaption() {
  if (!label_ || !label_->parentWidget()) return;
  const QFontMetrics fm(label_->font());
  const int h = fm.height();
  // Half of the label lies above the box: a height of 16 starts 8 pixels over the top edge.
  label_->setGeometry(x() + 8, y() - h / 2, fm.horizontalAdvance(label_->text()), h);
  label_->raise();
}

bool TUlvekScrollBox::event(QEvent* e) {
  const bool result = QScrollArea::event(e);
  switch (e->type()) {
    case QEvent::Paint:
      if (borderWidth_ > 0) {
        QPainter p(this);
        TRect r(0, 0, width(), height());
        if (Rounded <= 0) {
          FrameRect(p, r, BorderColor);
          for (int i = 1; i < borderWidth_; ++i) {
            r = r.Inflated(-1);
            FrameRect(p, r, BorderColor);
          }
        } else {
          r.Right -= 1;
          r.Bottom -= 1;
          if (!r.IsEmpty()) {
            // The border colour must come second, as both outlines use the same rectangle.
            DrawRoundRectGP(p, r, Rounded - 4, ParentColorOf(this), 2);
            DrawRoundRectGP(p, r, Rounded - 4, BorderColor, 1);
          }
        }
      }
      break;
    case QEvent::Move:
    case QEvent::Resize: PlaceCaption(); break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
      // The event type decides here, since isVisible() is also false while an ancestor is hidden.
      if (label_) label_->setVisible(e->type() == QEvent::ShowToParent && !label_->text().isEmpty());
      break;
    case QEvent::ParentChange:
      if (label_) {
        label_->setParent(parentWidget());
        // setParent hides the label, so it has to be shown again.
        label_->setVisible(isVisible() && !label_->text().isEmpty());
        PlaceCaption();
      }
      break;
    default: break;
  }
  return result;
}

}  // namespace ulvek
