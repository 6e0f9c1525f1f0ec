/*
 * Paints a track with one, two or three thumbs and turns mouse drags into new values.
 * UpdateGeometry derives the track and thumb sizes from the settings and the widget size;
 * TrackRect and GetThumbRect build their rectangles from those sizes when called, for painting as
 * well as for hit tests. A press picks a thumb and stores the grab offset, moves send the point
 * through PositionFromPoint to the setter of that thumb, and the setter limits the value, stores
 * it and calls Changed. Settings that affect the stored sizes go through UpdateGeometry, the
 * others only ask for a repaint.
 */
#include "controls/UlvekSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "controls/SvgEffects.h"
#include "platform/Rounding.h"

namespace ulvek {

namespace {

// A box drawn with the pen and the brush in one colour; corner 0 is square.
void RoundBox(QPainter& p, const TRect& r, int corner, TColor color) {
  if (r.IsEmpty()) return;
  if (corner <= 0) {
    FillRect(p, r, color);
    return;
  }
  CanvasRoundRect(p, r, corner, corner, color, color, 1);
}

}  // namespace

TUlvekSlider::TUlvekSlider(QWidget* parent)
    : QWidget(parent),
      colorAbove_(SysColor(COLOR_INACTIVECAPTION)),
      colorBelow_(SysColor(COLOR_INACTIVECAPTION)),
      colorBetween_(SysColor(COLOR_ACTIVECAPTION)),
      colorThumb_(clBtnFace) {
  // Computed once: later DefaultSize changes keep the margin.
  margin_ = defaultSize_ * 9 / 16 + 2;
  setMouseTracking(true);  // the hand cursor over the thumbs
  resize(250, 35);
  // A widget that is not yet shown gets no resize event from resize, so the sizes are worked out
  // here. With DefaultSize 28 the margin is 28 * 9 / 16 + 2 = 17, which leaves a track of 250 - 34
  // = 216.
  UpdateGeometry();
}

// Integer division rounds down, so a DefaultSize of 28 gives a horizontal thumb of 17 by 28 and a
// vertical one of 28 by 17. ButtonWidth counts only in the horizontal layout.
void TUlvekSlider::UpdateGeometry() {
  if (!vertical_) {
    thumbWidth_ = buttonWidth_ == -1 ? defaultSize_ * 5 / 8 : buttonWidth_;
    thumbHeight_ = defaultSize_;
    trackWidth_ = width() - 2 * margin_;
    trackHeight_ = trackThickness_;
  } else {
    thumbWidth_ = defaultSize_;
    thumbHeight_ = defaultSize_ * 5 / 8;
    trackWidth_ = trackThickness_;
    trackHeight_ = height() - 2 * margin_;
  }
  update();
}

bool TUlvekSlider::Triangles() const {
  return thumbStyle_ == TThumbstyle::tsTriangle || thumbStyle_ == TThumbstyle::tsTriangleOtherSide;
}

TRect TUlvekSlider::TrackRect() const {
  if (!vertical_) {
    const int top = (height() - trackHeight_) / 2;
    return TRect(margin_, top, margin_ + trackWidth_, top + trackHeight_);
  }
  const int left = (width() - trackWidth_) / 2;
  return TRect(left, margin_, left + trackWidth_, margin_ + trackHeight_);
}

TRect TUlvekSlider::GetThumbRect(int value, TThumbKind kind) const {
  const int range = rangeMax_ - rangeMin_;
  const double p = range == 0 ? 0.0 : static_cast<double>(value - rangeMin_) / range;
  const int L = TrackLength();
  const int T = vertical_ ? thumbHeight_ : thumbWidth_;
  int start;
  if (Triangles()) {
    start = RoundToInt(p * L) + margin_ - T / 2;
  } else if (kind == TThumbKind::tkMin) {
    // The far edge of the minimum thumb and the near edge of the maximum thumb mark their values,
    // so the two touch but do not overlap when the values are equal. With track 216, margin 17 and
    // thumb 17, a minimum of 20 spans 43 to 60 and a maximum of 80 spans 190 to 207.
    start = RoundToInt(p * L) + margin_ - T;
  } else if (kind == TThumbKind::tkMax) {
    start = RoundToInt(p * L) + margin_;
  } else if (mode_ == TSliderMode::smSingle) {
    // A single thumb may leave the track by its full length at both ends: with the same sizes it
    // starts at 0 for the lowest value and at 233 for the highest, just before and just after the
    // track.
    start = RoundToInt(p * (L + T)) + margin_ - T;
  } else {
    start = RoundToInt(p * (L - T)) + margin_;
  }
  if (!vertical_) {
    const int top = (height() - thumbHeight_) / 2;
    return TRect(start, top, start + thumbWidth_, top + thumbHeight_);
  }
  const int left = (width() - thumbWidth_) / 2;
  return TRect(left, start, left + thumbWidth_, start + thumbHeight_);
}

int TUlvekSlider::FacingEdge(const TRect& r, bool farEdge) const {
  if (Triangles()) return Centre(r);
  return farEdge ? Far(r) : Near(r);
}

// The grab offset keeps the thumb from jumping to the pointer. If the minimum thumb ends at 60 and
// is pressed at 55, the offset is -5 and base is 17 - 5 = 12, so the same point gives (55 - 12) *
// 100 / 216, which rounds to 20, the value it had. The result may lie outside the range; the
// setters limit it.
int TUlvekSlider::PositionFromPoint(const QPoint& pt) const {
  const int c = Along(pt);
  int low = rangeMin_, high = rangeMax_;
  int base = margin_ + grabOffset_, span = TrackLength();
  if (dragged_ == static_cast<int>(TThumbKind::tkValue) && mode_ == TSliderMode::smMinValueMax) {
    low = minPosition_;
    high = maxPosition_;
    const TRect rMin = GetThumbRect(minPosition_, TThumbKind::tkMin);
    const TRect rMax = GetThumbRect(maxPosition_, TThumbKind::tkMax);
    if (Triangles()) {
      base = Centre(rMin) + grabOffset_;
      span = Near(rMax) - Near(rMin);
    } else {
      base = Far(rMin) + grabOffset_;
      span = Near(rMax) - Far(rMin);
    }
  }
  if (span == 0) return low;
  return RoundToInt(static_cast<double>(high - low) * (c - base) / span + low);
}

// --- painting ---

void TUlvekSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (isEnabled()) return PaintSlider(p);
  // disabled: the same picture, pale and without colour
  const qreal dpr = devicePixelRatioF();
  QImage picture(size() * dpr, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(dpr);
  picture.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the effects touch the pixels of the image.
    QPainter ip(&picture);
    PaintSlider(ip);
  }
  ApplySaturation(picture, 0.0);
  ApplyOpacity(picture, 0.45);
  p.drawImage(QPoint(0, 0), picture);
}

void TUlvekSlider::PaintSlider(QPainter& p) {
  const TRect tr = TrackRect();
  const TRect rMin = GetThumbRect(minPosition_, TThumbKind::tkMin);
  const TRect rMax = GetThumbRect(maxPosition_, TThumbKind::tkMax);
  const TRect rValue = GetThumbRect(position_, TThumbKind::tkValue);
  const bool single = mode_ == TSliderMode::smSingle;
  const int trackStart = Near(tr), trackEnd = Far(tr);
  const int minPos = FacingEdge(rMin, true), maxPos = FacingEdge(rMax, false);
  const int belowEnd = single ? FacingEdge(rValue, false) : minPos;
  const int aboveStart = single ? FacingEdge(rValue, true) : maxPos;
  // A part of the track between two positions along it.
  auto part = [&](int from, int to) {
    return vertical_ ? TRect(tr.Left, from, tr.Right, to) : TRect(from, tr.Top, to, tr.Bottom);
  };
  const bool block = !Triangles();
  // Block thumbs can stand beyond the track, so the groove is lengthened by one thumb at each end:
  // 17..233 becomes 0..250 in the default size.
  const int ex = block && !vertical_ ? thumbWidth_ : 0;
  const int ey = block && vertical_ ? thumbHeight_ : 0;
  const int corner = block ? std::min(tr.Width(), tr.Height()) : 0;
  if (!flat_) {
    // The shadow box reaches 2 pixels up and left, the highlight box 2 pixels down and right, and
    // the coloured parts grow by only 1. One pixel of each thus stays visible and the groove looks
    // sunken.
    RoundBox(p, TRect(tr.Left - ex - 2, tr.Top - ey - 2, tr.Right + ex, tr.Bottom + ey), corner, clBtnShadow);
    RoundBox(p, TRect(tr.Left - ex, tr.Top - ey, tr.Right + ex + 2, tr.Bottom + ey + 2), corner, clBtnHighlight);
  }
  auto grown = [&](const TRect& r) {
    return TRect(r.Left - ex - 1, r.Top - ey - 1, r.Right + ex + 1, r.Bottom + ey + 1);
  };
  RoundBox(p, grown(part(trackStart, belowEnd)), corner, colorBelow_);
  RoundBox(p, grown(part(aboveStart, trackEnd)), corner, colorAbove_);
  // For block thumbs the outer parts were lengthened on their inner ends as well and reach into
  // the middle, so the middle is painted after them. The thumbs come last and cover the seams.
  if (!single) RoundBox(p, part(minPos, maxPos).Inflated(1), 0, colorBetween_);
  const bool otherSide = thumbStyle_ == TThumbstyle::tsTriangleOtherSide;
  if (!single) {
    DrawThumb(p, rMin, otherSide);
    DrawThumb(p, rMax, otherSide);
  }
  if (mode_ != TSliderMode::smMinMax) DrawThumb(p, rValue, !otherSide);
}

void TUlvekSlider::DrawThumb(QPainter& p, const TRect& r, bool sideFlag) {
  const TRect tr = TrackRect();
  p.save();
  switch (thumbStyle_) {
    case TThumbstyle::tsGrip:
    case TThumbstyle::tsRoundedRect: {
      const int corner = std::min(thumbWidth_, thumbHeight_) / 2;
      if (!flat_) {
        const TRect light(r.Left, r.Top, r.Right - 1, r.Bottom - 1);
        RoundBox(p, light, corner, clBtnHighlight);
        RoundBox(p, TRect(light.Left + 1, light.Top + 1, light.Right + 1, light.Bottom + 1), corner, clBtnShadow);
        RoundBox(p, r.Inflated(-1), corner, colorThumb_);
      } else {
        RoundBox(p, r, corner, colorThumb_);
      }
      if (thumbStyle_ == TThumbstyle::tsGrip) {
        // Three grooves, s apart, each made of a light, a plain and a dark row. DefaultSize 28
        // gives s = 3, so in a 17 wide thumb they run from 4 to 13 pixels right of its left edge.
        const int s = defaultSize_ / 8;
        const int x1 = r.Left + thumbWidth_ / 2 - (8 * s) / 5;
        const int x2 = x1 + (16 * s) / 5;
        const int middle = (r.Top + r.Bottom) / 2;
        for (int y : {middle - s, middle, middle + s}) {
          p.setPen(ToQColor(clBtnHighlight));
          p.drawLine(x1, y - 1, x2, y - 1);
          p.setPen(ToQColor(colorThumb_));
          p.drawLine(x1, y, x2, y);
          p.setPen(ToQColor(clBtnShadow));
          p.drawLine(x1, y + 1, x2, y + 1);
        }
      }
      break;
    }
    case TThumbstyle::tsCircle: {
      p.setRenderHint(QPainter::Antialiasing);
      const QPointF c((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0);
      const double radius = std::min(r.Width(), r.Height()) / 2;
      p.setBrush(Qt::NoBrush);
      if (!flat_) {
        p.setPen(ToQColor(clBtnHighlight));
        p.drawEllipse(c + QPointF(-1, -1), radius, radius);
        p.setPen(ToQColor(clBtnShadow));
        p.drawEllipse(c + QPointF(1, 1), radius, radius);
      }
      p.setPen(ToQColor(colorThumb_));
      p.setBrush(ToQColor(colorThumb_));
      p.drawEllipse(c, radius, radius);
      break;
    }
    case TThumbstyle::tsRect: {
      p.setBrush(Qt::NoBrush);
      const QRect q = r.ToQRect().adjusted(0, 0, -1, -1);
      if (!flat_) {
        p.setPen(ToQColor(clBtnHighlight));
        p.drawRect(q.translated(-1, -1));
        p.setPen(ToQColor(clBtnShadow));
        p.drawRect(q.translated(1, 1));
      }
      FillRect(p, r, colorThumb_);
      break;
    }
    case TThumbstyle::tsTriangle:
    case TThumbstyle::tsTriangleOtherSide: {
      QPolygon tri;
      const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
      if (!vertical_) {
        // The base lies on an outer side of the thumb rectangle and the tip on the edge of the
        // track. With sideFlag the triangle stands below a horizontal track or left of a vertical
        // one, without it above or right.
        tri = sideFlag ? QPolygon({QPoint(r.Left, r.Bottom), QPoint(r.Right, r.Bottom), QPoint(cx, tr.Bottom)})
                       : QPolygon({QPoint(r.Left, r.Top), QPoint(r.Right, r.Top), QPoint(cx, tr.Top)});
      } else {
        tri = sideFlag ? QPolygon({QPoint(r.Left, r.Top), QPoint(r.Left, r.Bottom), QPoint(tr.Left, cy)})
                       : QPolygon({QPoint(r.Right, r.Top), QPoint(r.Right, r.Bottom), QPoint(tr.Right, cy)});
      }
      p.setBrush(Qt::NoBrush);
      if (!flat_) {
        p.setPen(ToQColor(clBtnHighlight));
        p.drawPolygon(tri.translated(-1, -1));
        p.setPen(ToQColor(clBtnShadow));
        p.drawPolygon(tri.translated(1, 1));
      }
      p.setPen(ToQColor(colorThumb_));
      p.setBrush(ToQColor(colorThumb_));
      p.drawPolygon(tri);
      break;
    }
  }
  p.restore();
}

// --- mouse ---

void TUlvekSlider::mousePressEvent(QMouseEvent* e) {
  if (isEnabled()) {
    dragged_ = -1;
    const QPoint pt = e->position().toPoint();
    const int c = Along(pt);
    const TRect rMin = GetThumbRect(minPosition_, TThumbKind::tkMin);
    const TRect rMax = GetThumbRect(maxPosition_, TThumbKind::tkMax);
    const TRect rValue = GetThumbRect(position_, TThumbKind::tkValue);
    const bool tri = Triangles();
    if (mode_ != TSliderMode::smSingle && rMin.Contains(pt.x(), pt.y())) {
      dragged_ = static_cast<int>(TThumbKind::tkMin);
      grabOffset_ = c - (tri ? Centre(rMin) : Far(rMin));
    } else if (mode_ != TSliderMode::smSingle && rMax.Contains(pt.x(), pt.y())) {
      dragged_ = static_cast<int>(TThumbKind::tkMax);
      grabOffset_ = c - (tri ? Centre(rMax) : Near(rMax));
    } else if (mode_ != TSliderMode::smMinMax && rValue.Contains(pt.x(), pt.y())) {
      dragged_ = static_cast<int>(TThumbKind::tkValue);
      grabOffset_ = c - (tri ? Centre(rValue) : Near(rValue));
    }
    // Overlapping triangles: the half of the value thumb that points at the track wins.
    if (tri && dragged_ >= 0 && dragged_ != static_cast<int>(TThumbKind::tkValue) && mode_ != TSliderMode::smMinMax &&
        rValue.Contains(pt.x(), pt.y())) {
      const int across = vertical_ ? pt.x() : pt.y();
      const int middle = vertical_ ? (rValue.Left + rValue.Right) / 2 : (rValue.Top + rValue.Bottom) / 2;
      const bool firstHalf = across < middle;
      const bool otherSide = thumbStyle_ == TThumbstyle::tsTriangleOtherSide;
      if (firstHalf == otherSide) {
        dragged_ = static_cast<int>(TThumbKind::tkValue);
        // The offset stored above was measured on another thumb and has to be taken again.
        grabOffset_ = c - Centre(rValue);
      }
    }
  }
  QWidget::mousePressEvent(e);
}

void TUlvekSlider::mouseMoveEvent(QMouseEvent* e) {
  if (isEnabled()) {
    const QPoint pt = e->position().toPoint();
    if (dragged_ < 0) {
      const bool over = GetThumbRect(minPosition_, TThumbKind::tkMin).Contains(pt.x(), pt.y()) ||
                        GetThumbRect(maxPosition_, TThumbKind::tkMax).Contains(pt.x(), pt.y());
      setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else {
      const int v = PositionFromPoint(pt);
      // SetSliderMode does not end a drag, so each case checks that the mode still has its thumb.
      switch (static_cast<TThumbKind>(dragged_)) {
        case TThumbKind::tkMin:
          if (mode_ != TSliderMode::smSingle) SetMinPosition(v);
          break;
        case TThumbKind::tkMax:
          if (mode_ != TSliderMode::smSingle) SetMaxPosition(v);
          break;
        case TThumbKind::tkValue:
          if (mode_ != TSliderMode::smMinMax) SetPosition(v);
          break;
      }
    }
  }
  QWidget::mouseMoveEvent(e);
}

void TUlvekSlider::mouseReleaseEvent(QMouseEvent* e) {
  dragged_ = -1;
  QWidget::mouseReleaseEvent(e);
}

void TUlvekSlider::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  UpdateGeometry();
}

// --- writers ---

void TUlvekSlider::Changed(TThumbKind kind, int value) {
  if (OnPositionChange) OnPositionChange(this, kind, value);
  update();
}

void TUlvekSlider::SetPosition(int v) {
  // The range ends are ordered first because their setters do not keep RangeMin below RangeMax,
  // and std::clamp is undefined for a lower bound above the upper one.
  v = std::clamp(v, std::min(rangeMin_, rangeMax_), std::max(rangeMin_, rangeMax_));
  if (v == position_) return;
  // Kept between the outer thumbs: 95 with a maximum of 80 becomes 80. In single mode those two
  // can be set past each other; this nesting then still has a defined result, the minimum.
  if (mode_ != TSliderMode::smSingle) v = std::max(minPosition_, std::min(v, maxPosition_));
  position_ = v;
  Changed(TThumbKind::tkValue, v);
}

void TUlvekSlider::SetMinPosition(int v) {
  v = std::clamp(v, std::min(rangeMin_, rangeMax_), std::max(rangeMin_, rangeMax_));
  if (v == minPosition_) return;
  if (mode_ != TSliderMode::smSingle) v = std::min(v, maxPosition_);
  // The thumb stops at its neighbours instead of pushing them: 70 with a value of 50 becomes 50.
  // The value is a limit in single mode too.
  if (mode_ != TSliderMode::smMinMax) v = std::min(v, position_);
  minPosition_ = v;
  Changed(TThumbKind::tkMin, v);
}

void TUlvekSlider::SetMaxPosition(int v) {
  v = std::clamp(v, std::min(rangeMin_, rangeMax_), std::max(rangeMin_, rangeMax_));
  if (v == maxPosition_) return;
  if (mode_ != TSliderMode::smSingle) v = std::max(v, minPosition_);
  if (mode_ != TSliderMode::smMinMax) v = std::max(v, position_);
  maxPosition_ = v;
  Changed(TThumbKind::tkMax, v);
}

void TUlvekSlider::SetRangeMax(int v) {
  if (v == rangeMax_) return;
  rangeMax_ = v;
  Changed(TThumbKind::tkMax, v);
}

void TUlvekSlider::SetRangeMin(int v) {
  if (v == rangeMin_) return;
  rangeMin_ = v;
  Changed(TThumbKind::tkMin, v);
}

// With AutoSize the control takes the new size across the track and keeps its length.
// UpdateGeometry is still called, since resize sends no event when the size stays the same or the
// widget is hidden.
void TUlvekSlider::SetDefaultSize(int v) {
  if (v == defaultSize_) return;
  defaultSize_ = v;
  if (AutoSize) {
    if (vertical_) resize(v, height());
    else resize(width(), v);
  }
  UpdateGeometry();
}

void TUlvekSlider::SetButtonWidth(int v) {
  if (v == buttonWidth_) return;
  buttonWidth_ = v;
  UpdateGeometry();
}

void TUlvekSlider::SetTrackThickness(int v) {
  if (v == trackThickness_) return;
  trackThickness_ = v;
  UpdateGeometry();
}

// A shape that contradicts the orientation is turned: a horizontal slider of 250 by 35 becomes 35
// by 250 once it is vertical. A square one is left alone.
void TUlvekSlider::Loaded() {
  if (AutoRotate && ((vertical_ && width() > height()) || (!vertical_ && height() > width())))
    resize(height(), width());
  UpdateGeometry();
}

void TUlvekSlider::SetVertical(bool on) {
  if (on == vertical_) return;
  vertical_ = on;
  Loaded();
}

void TUlvekSlider::SetSliderMode(TSliderMode m) {
  if (m == mode_) return;
  mode_ = m;
  update();
}

void TUlvekSlider::SetThumbStyle(TThumbstyle s) {
  if (s == thumbStyle_) return;
  thumbStyle_ = s;
  update();
}

void TUlvekSlider::SetFlat(bool on) {
  if (on == flat_) return;
  flat_ = on;
  update();
}

void TUlvekSlider::SetColorAbove(TColor c) {
  if (c == colorAbove_) return;
  colorAbove_ = c;
  update();
}
void TUlvekSlider::SetColorBelow(TColor c) {
  if (c == colorBelow_) return;
  colorBelow_ = c;
  update();
}
void TUlvekSlider::SetColorBetween(TColor c) {
  if (c == colorBetween_) return;
  colorBetween_ = c;
  update();
}
void TUlvekSlider::SetColorThumb(TColor c) {
  if (c == colorThumb_) return;
  colorThumb_ = c;
  update();
}

}  // namespace ulvek
