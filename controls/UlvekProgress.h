#pragma once
// A flat progress bar painted from a style record: solid or segmented bar,
// optional frame, the position as text with an optional "%".

#include <QFont>
#include <QFontMetrics>
#include <QRegion>
#include <QWidget>
#include <vector>

#include "controls/Colors.h"
#include "controls/Drawing.h"

namespace ulvek {

struct TProgressStyle {
  TColor Color = 0x008000;  // clNone keeps what lies underneath
  TColor BorderColor = 0;
  bool ShowText = true;
  bool Smooth = false;
  bool Border = false;
  TColor BarColor = 255;
  TColor BarColor2 = 255;  // carried along; painting uses BarColor
  bool Gradient = false;
  int Steps = 0;
  const QFont* Font = nullptr;  // not owned; the control's own font when none
  TColor FontColor = clBlack;
  bool ShowPercent = true;
};

// The frame rectangle after the optional border inset.
TRect ProgressInnerRect(const TRect& r, const TProgressStyle& style);
// The bar for a position (empty at 0 or below); above 100 it runs past the rectangle.
TRect ProgressBarRect(const TRect& r, const TProgressStyle& style, int position);
// The 2-pixel gaps of a segmented bar.
std::vector<TRect> ProgressGaps(const TRect& bar);
// The text shown for a position ("40%", "40", or empty without text).
QString ProgressText(const TProgressStyle& style, int position);
// The room at the right of the rectangle that the position text takes (as
// wide as the text of 100 and a gap), so that the bar never runs under the
// text; 0 without text.
int ProgressTextRoom(const TRect& r, const TProgressStyle& style, const QFontMetrics& fm);

void PaintProgress(QPainter& p, const TRect& r, const TProgressStyle& style, int position, const QFont& font);
// Bands from colour a to colour b (steps 0 counts as 1); across runs them left to right.
void PaintColorRamp(QPainter& p, TColor a, TColor b, bool across, const TRect& r, int steps);

class TUlvekProgress : public QWidget {
  Q_OBJECT
 public:
  explicit TUlvekProgress(QWidget* parent = nullptr);
  int Position() const { return position_; }
  void SetPosition(int value);
  const TProgressStyle& Style() const { return style_; }
  // Copies the whole style (no repaint).
  void SetProgressStyle(const TProgressStyle& style) { style_ = style; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int position_ = 20;
  TProgressStyle style_;
};

}  // namespace ulvek
