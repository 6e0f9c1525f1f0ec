#pragma once
// A panel whose HTML text scrolls upward in an endless loop (the credits of
// the about box): the text is shown twice, one copy after the other, and
// jumps back once a whole copy has passed the top.

#include <QTimer>

#include "controls/LabelPanel.h"

namespace ulvek {

class TUlvekHTMLCredit : public TLabelPanel {
  Q_OBJECT
 public:
  explicit TUlvekHTMLCredit(QWidget* parent = nullptr);
  ~TUlvekHTMLCredit() override;

  // Milliseconds between one-pixel steps.
  int Speed = 100;
  // Distance of the first line from the bottom edge when scrolling starts.
  int StartOffset = 10;
  QString HTMLText() const { return htmlText_; }
  // Stores the text and gives it to the HTML label when there is one.
  void SetHTMLText(const QString& text);

  // Places the text StartOffset above the bottom, doubles it and starts the timer.
  void StartScroll();
  // One timer step: moves the text up a pixel, wrapping after one copy.
  // Nothing while one copy fits the panel.
  void ScrollStep();
  // Height of one copy of the text (0 before StartScroll).
  int CopyHeight() const { return copyHeight_; }
  QTimer* Timer() { return &timer_; }

 protected:
  void changeEvent(QEvent*) override;

 private:
  QString htmlText_;
  int copyHeight_ = 0;
  QTimer timer_;
};

}  // namespace ulvek
