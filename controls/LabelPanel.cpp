/*
 * Paints a flat or rounded face and shows on it a drawn caption, a child HTML label or a child
 * progress bar. SetTyp makes each child when its kind is first chosen and afterwards only hides
 * and shows it. The plain property setters store a value and ask for a repaint, in which
 * PaintPanel reads the fields and CaptionRect places the text. For an HTML label, a new caption or
 * a change in the text's size goes through FitToHTML, which may change the panel's width.
 */
#include "controls/LabelPanel.h"

#include <QFontMetrics>
#include <QPainter>

#include "controls/AlignLayout.h"
#include "controls/HtmlLabel.h"
#include "controls/UlvekProgress.h"

namespace ulvek {

TLabelPanel::TLabelPanel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  resize(185, 41);
}

void TLabelPanel::SetTyp(TLabelPanelTyp value) {
  if (value == typ_) return;
  typ_ = value;
  if (html_) html_->hide();
  if (progress_) progress_->hide();
  if (value == TLabelPanelTyp::lptHTML) {
    if (!html_) {
      html_ = new THtmlLabel(this);
      html_->setObjectName("HTML");
      // The label is made late, so it takes over the colour set so far; later changes reach it
      // through SetFontColor.
      html_->SetFontColor(fontColor_);
      SetAlignMargins(html_, QMargins(4, 4, 4, 4));
      SetAlign(html_, TAlign::alClient);
      // a self-sizing text keeps its panel as wide as it needs, also when
      // its font changes after the text was set (a theme, the window's font)
      connect(html_, &THtmlLabel::TextResized, this, [this] {
        if (!caption_.isEmpty()) FitToHTML();
      });
    }
    html_->show();
  } else if (value == TLabelPanelTyp::lptProgress) {
    if (!progress_) {
      progress_ = new TUlvekProgress(this);
      SetAlignMargins(progress_, QMargins(0, 2, 2, 0));
      SetAlign(progress_, TAlign::alClient);
    }
    // Applies at every switch to this kind, not just when the bar is made; the height stays.
    resize(120, height());
    progress_->show();
  }
  // Called last, so the callback finds the child of the new kind made and shown. Setting the
  // current kind again does not call it.
  if (OnSetTyp) OnSetTyp(this);
}

void TLabelPanel::SetBorderColor(TColor c) {
  borderColor_ = c;
  update();
}

void TLabelPanel::SetEllipsis(bool on) {
  if (on == ellipsis_) return;
  ellipsis_ = on;
  update();
}

void TLabelPanel::SetIndent(int v) {
  if (v == indent_) return;
  indent_ = v;
  update();
}

void TLabelPanel::SetIndentVertical(int v) {
  if (v == indentVertical_) return;
  indentVertical_ = v;
  update();
}

void TLabelPanel::SetColor(TColor c) {
  color_ = c;
  update();
}

void TLabelPanel::SetBorderWidth(int w) {
  borderWidth_ = w;
  update();
}

void TLabelPanel::SetAlignment(TAlignment a) {
  alignment_ = a;
  update();
}

void TLabelPanel::SetVerticalAlignment(TVerticalAlignment a) {
  verticalAlignment_ = a;
  update();
}

void TLabelPanel::SetFontColor(TColor c) {
  fontColor_ = c;
  if (html_) html_->SetFontColor(c);
  update();
}

void TLabelPanel::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  if (typ_ == TLabelPanelTyp::lptHTML && html_) {
    html_->SetText(caption);
    // Must follow SetText, as the width is measured from the label's new text.
    FitToHTML();
  }
  update();
}

void TLabelPanel::FitToHTML() {
  if (typ_ != TLabelPanelTyp::lptHTML || !html_ || !html_->AutoWidth()) return;
  const QMargins m = TAlignLayout::Of(this)->Margins(html_);
  // With the margins of 4 from SetTyp, a text 100 wide makes the panel 108 wide.
  const int needed = html_->TextWidth() + m.left() + m.right();
  if (needed != width()) resize(needed, height());
}

TRect TLabelPanel::CaptionRect(const QSize& text) const {
  // At width 185 and indent 4 this spans 4 to 173; the cases below narrow or move it.
  TRect r(indent_, 0, width() - 12, height());
  switch (verticalAlignment_) {
    case TVerticalAlignment::taAlignTop:
      // The text is drawn vertically centred, so a box exactly as high as the text pins it to the
      // top: indent 4 and height 16 give 4 to 20.
      r.Top = indentVertical_;
      r.Bottom = indentVertical_ + text.height();
      break;
    case TVerticalAlignment::taAlignBottom: r.Top = r.Bottom - text.height() - indentVertical_; break;
    case TVerticalAlignment::taVerticalCenter: break;
  }
  switch (alignment_) {
    case TAlignment::taLeftJustify:
      // the text ends before the controls placed on the panel (a search box on the right)
      for (const QObject* o : children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        // isVisibleTo also works while the panel itself is not yet shown. A control at x 100 moves
        // the right edge to 92; one at or left of the indent is ignored.
        if (w && !w->isWindow() && w->isVisibleTo(this) && w->x() > indent_)
          r.Right = std::min(r.Right, w->x() - 8);
      }
      break;
    case TAlignment::taRightJustify:
      r.Right += 12;
      // Width() already lacks the left indent, so the indent counts twice: panel 185, indent 4 and
      // text 50 give 181 - 50 - 4 = 127, and the text ends at 177.
      r.Left = r.Width() - text.width() - indent_;
      break;
    // Centres between the indent and the right edge: for 4 to 173 and text 50, 84 + 4 - 25 = 63.
    case TAlignment::taCenter: r.Left = r.Width() / 2 + indent_ - text.width() / 2; break;
  }
  return r;
}

void TLabelPanel::paintEvent(QPaintEvent*) {
  if (!parentWidget()) return;
  QPainter p(this);
  PaintPanel(p);
}

void TLabelPanel::PaintPanel(QPainter& p) {
  const TRect client(0, 0, width(), height());
  if (rounded_ == 0) {
    FillRect(p, client, color_);
    if (borderColor_ != clNone) FrameRect(p, client, borderColor_);
  } else {
    const TColor parentColor = ParentColorOf(this);
    // The corners outside the rounded face must show the parent's colour, so it goes down first.
    FillRect(p, client, parentColor);
    if (rounded_ > 0) {
      const TRect r(0, 0, client.Right - 1, client.Bottom - 1);
      const int radius = 3 * (rounded_ - 14);
      // Skipped when the face looks like the parent, since the fill above has already painted it.
      // Both colours are resolved first so that a system colour can equal a plain one.
      if (ResolveSysColor(color_) != ResolveSysColor(parentColor)) FillRoundRectGP(p, r, radius, color_, 1);
      if (borderColor_ != clNone) DrawRoundRectGP(p, r, radius, borderColor_, borderWidth_);
    } else {
      const bool noBorder = borderColor_ == clNone;
      CanvasRoundRect(p, client, rounded_, rounded_, color_, noBorder ? color_ : borderColor_,
                      noBorder ? 0 : borderWidth_);
    }
    // Squares off the right side by painting over the round corners, leaving the top and bottom
    // pixel rows.
    if (!RoundRight) FillRect(p, TRect(client.Right - rounded_, 1, client.Right, client.Bottom - 1), color_);
  }
  if (!caption_.isEmpty() && typ_ == TLabelPanelTyp::lptText) {
    const QFontMetrics fm(font());
    const QSize text(fm.horizontalAdvance(caption_), fm.height());
    const TRect r = CaptionRect(text);
    // Controls on the panel may leave no room at all, so the width is kept from going negative.
    const QString shown = ellipsis_ ? fm.elidedText(caption_, Qt::ElideRight, std::max(0, r.Width())) : caption_;
    p.setFont(font());
    p.setPen(ToQColor(fontColor_));
    p.drawText(r.ToQRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }
  // Runs last, for every kind, so the callback draws over the finished face and caption.
  if (OnPaint) OnPaint(p, client, this);
}

}  // namespace ulvek
