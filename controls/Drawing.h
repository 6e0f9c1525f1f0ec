#pragma once
// Rectangles with exclusive right and bottom edges, as the forms' geometry
// uses them, and the anti-aliased rounded shapes of the toolkit.

#include <QRect>
#include <QRegion>

#include "controls/Colors.h"

class QPainter;
class QPainterPath;
class QWidget;

namespace ulvek {

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  TRect() = default;
  TRect(int l, int t, int r, int b) : Left(l), Top(t), Right(r), Bottom(b) {}
  static TRect From(const QRect& r) { return TRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
  TRect Inflated(int d) const { return TRect(Left - d, Top - d, Right + d, Bottom + d); }
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  bool operator==(const TRect&) const = default;
};

// The rounded-rectangle outline of (x, y, w, h) with corner radius r: four
// quarter arcs in corner boxes min(2r, w) x min(2r, h).
QPainterPath RoundRectPath(double x, double y, double w, double h, double radius);
// Radius as drawn: 0 or less becomes 2.
int EffectiveRadius(int radius);

// Outline of the rectangle (x1, y1, x2 - x1, y2 - y1), anti-aliased.
void DrawRoundRectGP(QPainter& p, int x1, int y1, int x2, int y2, int radius, TColor color, int penWidth);
// Rectangle form: Left and Top as x1, y1 and Width and Height as x2, y2 (the
// shape is Width - Left wide); callers anchor at (0, 0) or extend the height by Top.
void DrawRoundRectGP(QPainter& p, const TRect& r, int radius, TColor color, int penWidth);
// Filled with the colour and outlined with a pen of the colour.
void FillRoundRectGP(QPainter& p, int x1, int y1, int x2, int y2, int radius, TColor color, int penWidth);
void FillRoundRectGP(QPainter& p, const TRect& r, int radius, TColor color, int penWidth);
// Rounded outline at the painter's origin with the size of the region's bounds.
void FrameRegionGP(QPainter& p, const QRegion& region, int radius, TColor color, int penWidth);

// Plain (aliased) helpers with the VCL canvas semantics.
void FillRect(QPainter& p, const TRect& r, TColor color);
// 1-pixel frame just inside r.
void FrameRect(QPainter& p, const TRect& r, TColor color);
// The canvas rounded rectangle: filled with brush, outlined with pen (penWidth 0: no outline).
void CanvasRoundRect(QPainter& p, const TRect& r, int cornerW, int cornerH, TColor brush, TColor pen, int penWidth);

// The colour a control paints its face in: its "Color" property when it has
// one, else its palette's window colour.
TColor ControlColorOf(const QWidget* widget);
// The colour of the control's parent (white without a parent).
TColor ParentColorOf(const QWidget* widget);

}  // namespace ulvek
