#pragma once
// A flat button that shows a colour swatch and its caption and lets the user
// pick a new colour when pressed; the owner reads SelectedColor in OnClick.

#include <QWidget>
#include <functional>

#include "controls/Colors.h"
#include "controls/Drawing.h"

namespace ulvek {

class TUlvekColorButton : public QWidget {
  Q_OBJECT
 public:
  explicit TUlvekColorButton(QWidget* parent = nullptr);

  std::function<void()> OnClick;
  // Asks the user for a colour (the system colour dialog by default); false when cancelled.
  std::function<bool(TColor& color)> PickColor;

  TColor SelectedColor() const { return selected_; }
  // Stores and paints at once.
  void SetSelectedColor(TColor c);
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool on);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& c);
  bool Hover() const { return hover_; }

  // Background, swatch and caption origin of the current state.
  TColor BackgroundColor() const;
  TRect SwatchRect() const;
  QPoint CaptionOrigin() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  TColor selected_ = clBlack;
  bool hotTrack_ = true;
  bool hover_ = false;
  QString caption_;
};

}  // namespace ulvek
