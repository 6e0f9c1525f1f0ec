#pragma once
// A group box that paints its own frame (square in a chosen colour and width,
// or anti-aliased rounded) with its caption across the top line.

#include <QGroupBox>
#include <vector>

#include "controls/Colors.h"
#include "controls/Drawing.h"

namespace ulvek {

class TUlvekGroupBox : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(int Color READ Color WRITE SetColor)
 public:
  explicit TUlvekGroupBox(QWidget* parent = nullptr);

  int Rounded = 0;
  TColor BorderColor = clBtnShadow;
  int BorderWidth = 2;
  bool Ctl3D = true;
  TColor FontColor = clWindowText;

  int BorderFontHeight() const { return borderFontHeight_; }
  void SetBorderFontHeight(int v);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  QString Caption() const { return title(); }
  void SetCaption(const QString& c) { setTitle(c); }

  // What a paint draws: the caption height h, the frame lines of a square
  // box (outermost first, without the highlight), the rounded rectangle
  // (rectangle form), the caption inset and the caption text.
  struct TFrame {
    int CaptionHeight = 2;
    std::vector<TRect> Lines;
    TRect Highlight;  // empty without Ctl3D
    TRect RoundRect;  // empty when square
    int CaptionInset = 8;
    QString CaptionText;
  };
  TFrame Frame() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int borderFontHeight_ = 11;
  TColor color_ = clBtnFace;
};

}  // namespace ulvek
