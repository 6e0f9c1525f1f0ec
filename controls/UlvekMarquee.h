#pragma once
// A one-line label whose text scrolls to the left on a timer; the text may
// hold the lower-case tags <b>, <i> and <u> (one style per segment).

#include <QFont>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "controls/Colors.h"

namespace ulvek {

enum TMarqueeStyle : int { msBold = 1, msItalic = 2, msUnderline = 4 };

struct TMarqueeLine {
  QString Text;
  int Style = 0;
  int Width = 0;
};

// Splits marquee text into styled segments (widths left at 0).
std::vector<TMarqueeLine> ParseMarqueeText(const QString& text);

class TUlvekMarquee : public QWidget {
  Q_OBJECT
 public:
  TUlvekMarquee(QWidget* owner, int interval, bool active, const QString& text);

  QString Text() const { return text_; }
  void SetText(const QString& text);
  bool Active() const { return active_; }
  void SetActive(bool on);
  int Offset() const { return offset_; }
  // Width of one copy of the text (after the first paint).
  int TotalWidth() const { return totalWidth_; }
  const std::vector<TMarqueeLine>& Lines() const { return lines_; }
  TColor Color = clNone;
  TColor FontColor = clBlack;
  // Parses and measures the text (done by the first paint after a change).
  void Parse();
  void Tick();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QFont StyledFont(int style) const;
  std::vector<TMarqueeLine> lines_;
  QString text_;
  int totalWidth_ = 0;
  int offset_ = 0;
  int interval_;
  bool active_ = false;
  int step_ = 1;
  QTimer timer_;
};

}  // namespace ulvek
