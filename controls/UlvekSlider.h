#pragma once
// An owner-drawn track bar, horizontal or vertical, with one thumb (a value),
// two (a minimum and a maximum) or three (minimum, value, maximum). The track
// parts below, between and above the thumbs have their own colours; thumbs
// are a grip, circle, rectangle, rounded rectangle or triangle, flat or with
// a 3-D edge. Dragging a thumb moves it within the range; every change of a
// thumb or a range end is reported through OnPositionChange.

#include <QWidget>
#include <functional>

#include "controls/Colors.h"
#include "controls/Drawing.h"

namespace ulvek {

enum class TSliderMode { smSingle = 0, smMinMax = 1, smMinValueMax = 2 };
enum class TThumbKind { tkMin = 0, tkMax = 1, tkValue = 2 };
enum class TThumbstyle {
  tsGrip = 0,
  tsCircle = 1,
  tsRect = 2,
  tsRoundedRect = 3,
  tsTriangle = 4,
  tsTriangleOtherSide = 5
};

class TUlvekSlider : public QWidget {
  Q_OBJECT
 public:
  explicit TUlvekSlider(QWidget* parent = nullptr);

  using TSliderPositionEvent = std::function<void(TUlvekSlider* sender, TThumbKind kind, int value)>;
  TSliderPositionEvent OnPositionChange;

  bool AutoRotate = true;
  // The control's size follows DefaultSize across the track.
  bool AutoSize = false;

  TColor ColorAbove() const { return colorAbove_; }
  void SetColorAbove(TColor c);
  TColor ColorBelow() const { return colorBelow_; }
  void SetColorBelow(TColor c);
  TColor ColorBetween() const { return colorBetween_; }
  void SetColorBetween(TColor c);
  TColor ColorThumb() const { return colorThumb_; }
  void SetColorThumb(TColor c);
  int DefaultSize() const { return defaultSize_; }
  void SetDefaultSize(int v);
  // -1: DefaultSize x 5 div 8.
  int ButtonWidth() const { return buttonWidth_; }
  void SetButtonWidth(int v);
  bool Flat() const { return flat_; }
  void SetFlat(bool on);
  int Position() const { return position_; }
  void SetPosition(int v);
  int MinPosition() const { return minPosition_; }
  void SetMinPosition(int v);
  int MaxPosition() const { return maxPosition_; }
  void SetMaxPosition(int v);
  int RangeMin() const { return rangeMin_; }
  void SetRangeMin(int v);
  int RangeMax() const { return rangeMax_; }
  void SetRangeMax(int v);
  TSliderMode SliderMode() const { return mode_; }
  void SetSliderMode(TSliderMode m);
  TThumbstyle ThumbStyle() const { return thumbStyle_; }
  void SetThumbStyle(TThumbstyle s);
  int TrackThickness() const { return trackThickness_; }
  void SetTrackThickness(int v);
  bool Vertical() const { return vertical_; }
  void SetVertical(bool on);

  // After the form's values are read: swaps width and height when the
  // orientation does not match the shape.
  void Loaded();

  // Geometry, for painting, the mouse and tests.
  void UpdateGeometry();
  int TrackMargin() const { return margin_; }
  int TrackLength() const { return vertical_ ? trackHeight_ : trackWidth_; }
  QSize ThumbSize() const { return QSize(thumbWidth_, thumbHeight_); }
  TRect TrackRect() const;
  TRect GetThumbRect(int value, TThumbKind kind) const;
  // The value a point along the track stands for while dragging.
  int PositionFromPoint(const QPoint& p) const;
  // The thumb being dragged, -1 when none.
  int Dragged() const { return dragged_; }
  bool Triangles() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void PaintSlider(QPainter& p);
  void Changed(TThumbKind kind, int value);
  int Along(const QPoint& p) const { return vertical_ ? p.y() : p.x(); }
  int Near(const TRect& r) const { return vertical_ ? r.Top : r.Left; }
  int Far(const TRect& r) const { return vertical_ ? r.Bottom : r.Right; }
  int Centre(const TRect& r) const { return vertical_ ? (r.Top + r.Bottom) / 2 : (r.Left + r.Right) / 2; }
  // The splitting position of a thumb toward the track part on one side.
  int FacingEdge(const TRect& r, bool farEdge) const;
  void DrawThumb(QPainter& p, const TRect& r, bool sideFlag);

  TColor colorAbove_, colorBelow_, colorBetween_, colorThumb_;
  int defaultSize_ = 28;
  int buttonWidth_ = -1;
  bool flat_ = false;
  int position_ = 50, minPosition_ = 20, maxPosition_ = 80;
  int rangeMin_ = 0, rangeMax_ = 100;
  TSliderMode mode_ = TSliderMode::smSingle;
  TThumbstyle thumbStyle_ = TThumbstyle::tsRoundedRect;
  int trackThickness_ = 7;
  bool vertical_ = false;
  int margin_ = 0;
  int trackWidth_ = 0, trackHeight_ = 0, thumbWidth_ = 0, thumbHeight_ = 0;
  int dragged_ = -1;
  int grabOffset_ = 0;
};

}  // namespace ulvek
