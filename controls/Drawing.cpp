/*
 * Painting helpers for frames, fills and rounded shapes, plus the lookup of a widget's background
 * colour. The GP functions build a path and draw it antialiased through StrokePath, while
 * CanvasRoundRect draws with hard edges; both save and restore the painter, so the caller's pen,
 * brush and render hints survive.
 */
#include "controls/Drawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace ulvek {

namespace {

QPen PenOf(TColor color, int width) {
  QPen pen(ToQColor(color));
  // A width of 0 would be a cosmetic pen in Qt, one pixel wide under any scaling; 1 is the least
  // used here.
  pen.setWidth(std::max(width, 1));
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

void StrokePath(QPainter& p, const QPainterPath& path, TColor color, int penWidth, bool fill) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // The fill goes first so that the outline lies over its edge.
  if (fill) p.fillPath(path, ToQColor(color));
  p.strokePath(path, PenOf(color, penWidth));
  p.restore();
}

}  // namespace

// Zero and negative radii become 2, so the GP functions never draw square corners.
int EffectiveRadius(int radius) { return radius <= 0 ? 2 : radius; }

QPainterPath RoundRectPath(double x, double y, double w, double h, double radius) {
  QPainterPath path;
  // The corner boxes are capped at the sides so that opposite arcs cannot overlap: radius 10 in a
  // 12 x 30 box gives corners 12 wide and 20 high.
  const double cw = std::min(2 * radius, w), ch = std::min(2 * radius, h);
  // Corner arcs clockwise from the left side of the top-left corner.
  path.arcMoveTo(QRectF(x, y, cw, ch), 180);
  path.arcTo(QRectF(x, y, cw, ch), 180, -90);
  path.arcTo(QRectF(x + w - cw, y, cw, ch), 90, -90);
  path.arcTo(QRectF(x + w - cw, y + h - ch, cw, ch), 0, -90);
  path.arcTo(QRectF(x, y + h - ch, cw, ch), 270, -90);
  path.closeSubpath();
  return path;
}

void DrawRoundRectGP(QPainter& p, int x1, int y1, int x2, int y2, int radius, TColor color, int penWidth) {
  const int w = x2 - x1, h = y2 - y1;
  if (w == 0 || h == 0) return;
  StrokePath(p, RoundRectPath(x1, y1, w, h, EffectiveRadius(radius)), color, penWidth, false);
}

void DrawRoundRectGP(QPainter& p, const TRect& r, int radius, TColor color, int penWidth) {
  DrawRoundRectGP(p, r.Left, r.Top, r.Width(), r.Height(), radius, color, penWidth);
}

void FillRoundRectGP(QPainter& p, int x1, int y1, int x2, int y2, int radius, TColor color, int penWidth) {
  const int w = x2 - x1, h = y2 - y1;
  if (w == 0 || h == 0) return;
  StrokePath(p, RoundRectPath(x1, y1, w, h, EffectiveRadius(radius)), color, penWidth, true);
}

void FillRoundRectGP(QPainter& p, const TRect& r, int radius, TColor color, int penWidth) {
  FillRoundRectGP(p, r.Left, r.Top, r.Width(), r.Height(), radius, color, penWidth);
}

void FrameRegionGP(QPainter& p, const QRegion& region, int radius, TColor color, int penWidth) {
  // Only the size of the bounding box counts; the frame starts at 0,0. A box 100 wide gets its
  // right edge at 99, on the last column.
  const QRect b = region.boundingRect();
  DrawRoundRectGP(p, 0, 0, b.width() - 1, b.height() - 1, radius, color, penWidth);
}

void FillRect(QPainter& p, const TRect& r, TColor color) {
  if (r.IsEmpty() || color == clNone) return;
  p.fillRect(r.ToQRect(), ToQColor(color));
}

// Four one-pixel strips inside the rectangle. Right and Bottom are exclusive: with Left 0 and
// Right 10 the last strip fills column 9.
void FrameRect(QPainter& p, const TRect& r, TColor color) {
  if (r.IsEmpty()) return;
  const QColor c = ToQColor(color);
  p.fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
  p.fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
  p.fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
  p.fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
}

void CanvasRoundRect(QPainter& p, const TRect& r, int cornerW, int cornerH, TColor brush, TColor pen, int penWidth) {
  if (r.IsEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(brush == clNone ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush)));
  // The outline is dropped only when the width is not positive and both colours match; with a
  // different pen colour, PenOf raises width 0 to 1.
  if (penWidth <= 0 && pen == brush) p.setPen(Qt::NoPen);
  else p.setPen(PenOf(pen, penWidth));
  // The corner arguments are full ellipse sizes, while Qt takes radii: 8 becomes 4.
  const double rx = std::abs(cornerW) / 2.0, ry = std::abs(cornerH) / 2.0;
  p.drawRoundedRect(QRectF(r.Left, r.Top, r.Width() - 1, r.Height() - 1), rx, ry);
  p.restore();
}

TColor ControlColorOf(const QWidget* widget) {
  if (!widget) return clWhite;
  // A "Color" property wins over the palette, whose window colour serves widgets without one.
  const QVariant v = widget->property("Color");
  if (v.isValid()) return v.toInt();
  return FromQColor(widget->palette().color(QPalette::Window));
}

TColor ParentColorOf(const QWidget* widget) {
  return widget && widget->parentWidget() ? ControlColorOf(widget->parentWidget()) : clWhite;
}

}  // namespace ulvek
