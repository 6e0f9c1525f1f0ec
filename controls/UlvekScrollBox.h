#pragma once
// A scroll box with its own border (square or rounded) and a caption shown by
// a separate label on the parent, sitting across the top border.

#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include "controls/Colors.h"

namespace ulvek {

class TUlvekScrollBox : public QScrollArea {
  Q_OBJECT
 public:
  explicit TUlvekScrollBox(QWidget* parent = nullptr);
  ~TUlvekScrollBox() override;

  TColor BorderColor = clSilver;
  int Rounded = 0;

  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int w);
  QString Caption() const;
  void SetCaption(const QString& c);
  QFont CaptionFont() const { return captionFont_; }
  void SetCaptionFont(const QFont& f);
  QLabel* CaptionLabel() const { return label_; }
  void PlaceCaption();

 protected:
  bool event(QEvent* e) override;

 private:
  QPointer<QLabel> label_;
  QFont captionFont_;
  int borderWidth_ = 0;
};

}  // namespace ulvek
