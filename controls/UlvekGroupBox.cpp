/*
 * Draws a group box whose frame and caption are worked out afresh for each paint. Frame() turns
 * the size, font and public settings into plain geometry, and paintEvent draws that from back to
 * front: background, highlight, lines, then the caption over the top line. The public fields have
 * no setters, so a caller who changes one has to call update() to see it.
 */
#include "controls/UlvekGroupBox.h"

#include <QFontMetrics>
#include <QPainter>

namespace ulvek {

TUlvekGroupBox::TUlvekGroupBox(QWidget* parent) : QGroupBox(parent) { resize(185, 105); }

void TUlvekGroupBox::SetBorderFontHeight(int v) {
  if (v == borderFontHeight_) return;
  borderFontHeight_ = v;
  update();
}

void TUlvekGroupBox::SetColor(TColor c) {
  color_ = c;
  update();
}

TUlvekGroupBox::TFrame TUlvekGroupBox::Frame() const {
  TFrame f;
  const QFontMetrics fm(font());
  const bool hasCaption = !title().trimmed().isEmpty();
  f.CaptionHeight = hasCaption ? fm.height() : 2;
  // A font height of 16 puts the top line at 7, behind the middle of the caption; without a
  // caption 2 / 2 - 1 gives 0, the top edge.
  TRect r(0, f.CaptionHeight / 2 - 1, width(), height());
  int n = BorderWidth;
  if (Ctl3D) {
    f.Highlight = TRect(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
    // A square 3D box has one line plus the highlight, whatever BorderWidth says.
    n = 1;
  }
  if (Rounded <= 0) {
    f.Lines.push_back(r);
    for (int i = 1; i < n; ++i) {
      r = r.Inflated(-1);
      f.Lines.push_back(r);
    }
    f.CaptionInset = 8;
  } else {
    f.CaptionInset = 14;
    r.Right -= 1;
    r.Bottom -= 1;
    if (r.Top > 0) r.Bottom += r.Top;
    f.RoundRect = r;
  }
  if (hasCaption) f.CaptionText = title().startsWith(' ') ? title() : " " + title() + " ";
  return f;
}

void TUlvekGroupBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(color_));
  const TFrame f = Frame();
  if (!f.Highlight.IsEmpty()) FrameRect(p, f.Highlight, clBtnHighlight);
  for (const TRect& r : f.Lines) FrameRect(p, r, BorderColor);
  if (!f.RoundRect.IsEmpty()) DrawRoundRectGP(p, f.RoundRect, Rounded - 4, BorderColor, BorderWidth);
  if (!f.CaptionText.isEmpty()) {
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(f.CaptionText);
    const int x = layoutDirection() == Qt::RightToLeft ? width() - w - f.CaptionInset : f.CaptionInset;
    const QRect tr(x, 0, w, f.CaptionHeight);
    p.fillRect(tr, ToQColor(color_));
    p.setFont(font());
    p.setPen(ToQColor(isEnabled() ? FontColor : clGrayText));
    p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, f.CaptionText);
  }
}

}  // namespace ulvek
