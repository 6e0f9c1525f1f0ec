/*
 * Paints a progress bar in layers: background and frame first, then the bar, then the position
 * text. The geometry helpers only compute rectangles and text, and PaintProgress combines them,
 * using a clip region to cut the segment gaps and keep the bar out of the text's room. The widget
 * just stores a position and a style and passes them on with its size and font at each paint.
 */
#include "controls/UlvekProgress.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "platform/Rounding.h"

namespace ulvek {

TRect ProgressInnerRect(const TRect& r, const TProgressStyle& style) { return style.Border ? r.Inflated(-1) : r; }

TRect ProgressBarRect(const TRect& rect, const TProgressStyle& style, int position) {
  if (position <= 0) return TRect();
  const TRect r = ProgressInnerRect(rect, style);
  // For a borderless rectangle from 0 to 102, w is 100. Position 40 then gives a smooth bar from 1
  // to 41 and a segmented one from 2 to 40.
  const int w = r.Width() - 2;
  if (style.Smooth)
    return TRect(r.Left + 1, r.Top + 1, r.Left + 1 + static_cast<int>(RoundHalfEven(position / 100.0 * w)),
                 r.Bottom - 2);
  return TRect(r.Left + 2, r.Top + 2, r.Left + static_cast<int>(RoundHalfEven(position * w / 100.0)), r.Bottom - 3);
}

std::vector<TRect> ProgressGaps(const TRect& bar) {
  std::vector<TRect> gaps;
  int x = bar.Left + 8;
  // This is only an upper bound for the loop, and the test inside drops gaps that would reach the
  // bar's end. A bar from 2 to 40 allows five attempts and yields gaps at 10, 19, 28 and 37.
  const int attempts = bar.Right / 9 + 1;
  for (int i = 0; i < attempts; ++i, x += 9)
    if (x + 2 < bar.Right) gaps.emplace_back(x, bar.Top, x + 2, bar.Bottom + 1);
  return gaps;
}

QString ProgressText(const TProgressStyle& style, int position) {
  if (!style.ShowText) return {};
  return QString::number(position) + (style.ShowPercent ? "%" : "");
}

int ProgressTextRoom(const TRect& r, const TProgressStyle& style, const QFontMetrics& fm) {
  if (!style.ShowText) return 0;
  const int room = fm.horizontalAdvance(ProgressText(style, 100)) + 6;
  return std::clamp(room, 0, std::max(0, r.Width()));
}

void PaintColorRamp(QPainter& p, TColor a, TColor b, bool across, const TRect& r, int steps) {
  if (steps <= 0) steps = 1;
  a = ColorToRGB(a);
  b = ColorToRGB(b);
  const double h = (across ? r.Width() : r.Height()) / static_cast<double>(steps);
  for (int n = 0; n < steps; ++n) {
    const auto ch = [&](int shift) {
      const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
      return static_cast<TColor>(RoundHalfEven(n * (cb - ca) / static_cast<double>(steps))) << shift;
    };
    // The channel differences may be negative. From 200 to 100 in 4 steps a channel runs 200, 175,
    // 150, 125, so the last band stops one step short of b.
    const TColor c = a + ch(0) + ch(8) + ch(16);
    const int start = static_cast<int>(RoundHalfEven(n * h));
    // The extra pixel makes bands overlap, so rounded starts leave no seams. The last band can
    // therefore pass the end of r, and PaintProgress relies on its clip to cut that off.
    const int len = static_cast<int>(RoundHalfEven(h)) + 1;
    if (across) FillRect(p, TRect(r.Left + start, r.Top, r.Left + start + len, r.Bottom), c);
    else FillRect(p, TRect(r.Left, r.Top + start, r.Right, r.Top + start + len), c);
  }
}

void PaintProgress(QPainter& p, const TRect& rect, const TProgressStyle& style, int position, const QFont& font) {
  if (rect.IsEmpty()) return;
  const TRect r = ProgressInnerRect(rect, style);
  if (style.Color != clNone) FillRect(p, r, style.Color);
  if (style.Border) FrameRect(p, r, style.BorderColor);
  const QFont f = style.Font ? *style.Font : font;
  const QFontMetrics fm(f);
  // the text keeps a room of its own at the right; the bar runs in the rest
  const int room = ProgressTextRoom(r, style, fm);
  // Starts from rect, not r, because ProgressBarRect applies the border inset itself.
  TRect barArea = rect;
  barArea.Right -= room;
  const TRect bar = ProgressBarRect(barArea, style, position);
  if (!bar.IsEmpty()) {
    QRegion region(bar.ToQRect());
    if (room > 0) region &= QRegion(TRect(r.Left, r.Top, r.Right - room, r.Bottom).ToQRect());
    if (!style.Smooth)
      for (const TRect& g : ProgressGaps(bar)) region -= QRegion(g.ToQRect());
    p.save();
    p.setClipRegion(region);
    if (style.Gradient) {
      const int mid = bar.Top + (bar.Bottom - bar.Top) / 2;
      PaintColorRamp(p, style.BarColor, style.BarColor, false, TRect(bar.Left, bar.Top, bar.Right, mid), style.Steps);
      PaintColorRamp(p, style.BarColor, style.BarColor, false, TRect(bar.Left, mid, bar.Right, bar.Bottom),
                     style.Steps);
    } else {
      FillRect(p, bar, style.BarColor);
    }
    p.restore();
  }
  const QString text = ProgressText(style, position);
  if (!text.isEmpty() && room > 0) {
    const int y = r.Top + r.Height() / 2 - fm.height() / 2;
    p.save();
    p.setClipRect(TRect(r.Right - room, r.Top, r.Right, r.Bottom).ToQRect());
    p.setFont(f);
    p.setPen(ToQColor(style.FontColor));
    p.drawText(QRect(r.Right - room, y, room - 2, fm.height()), Qt::AlignRight | Qt::AlignTop, text);
    p.restore();
  }
}

TUlvekProgress::TUlvekProgress(QWidget* parent) : QWidget(parent) { resize(185, 41); }

// The value is stored unclamped: at 0 or below the bar vanishes, but the text still shows the
// number.
void TUlvekProgress::SetPosition(int value) {
  if (value == position_) return;
  position_ = value;
  update();
}

void TUlvekProgress::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintProgress(p, TRect(0, 0, width(), height()), style_, position_, font());
}

}  // namespace ulvek
