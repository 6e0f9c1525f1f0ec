/*
 * Splits tagged text into segments of one style each and scrolls them to the left as one line. The
 * timer moves an offset and asks for a repaint; the paint turns that offset into the x of the
 * first segment and wraps it. An empty segment list means "not parsed yet", so a change of text
 * clears the list and the next paint parses and measures again.
 */
#include "controls/UlvekMarquee.h"

#include <QFontMetrics>
#include <QPainter>

namespace ulvek {

namespace {

bool IsStyleLetter(QChar c) { return c == 'b' || c == 'i' || c == 'u'; }

// Length of a marquee tag starting at i: 1 for "<x>", 2 for "<?x>", else 0.
int TagAt(const QString& s, int i) {
  if (s[i] != '<' || i + 3 > s.size() - 1) return 0;
  if (s[i + 2] == '>' && IsStyleLetter(s[i + 1])) return 1;
  if (s[i + 3] == '>' && IsStyleLetter(s[i + 2])) return 2;
  return 0;
}

// Removes every marquee tag from a segment.
QString RemoveTags(const QString& s) {
  QString out;
  for (int i = 0; i < s.size();) {
    if (s[i] == '<') {
      const int j = s.indexOf('>', i + 1);
      if (j > i) {
        const QString inner = s.mid(i + 1, j - i - 1);
        if ((inner.size() == 1 && IsStyleLetter(inner[0])) || (inner.size() == 2 && IsStyleLetter(inner[1]))) {
          i = j + 1;
          continue;
        }
      }
    }
    out += s[i++];
  }
  return out;
}

}  // namespace

std::vector<TMarqueeLine> ParseMarqueeText(const QString& text) {
  // An opening tag starts a segment and stays in its text, as the style mark for the second loop;
  // a four-character tag starts one too but is skipped. So a plain "a", a "c" in bold tags and a
  // plain "d" give three segments, the middle one bold.
  std::vector<QString> segs(1);
  for (int i = 0; i < text.size();) {
    const int tag = TagAt(text, i);
    if (tag) {
      if (!segs.back().isEmpty()) segs.emplace_back();
      if (tag == 2) {
        i += 4;
        continue;
      }
    }
    segs.back() += text[i++];
  }
  std::vector<TMarqueeLine> lines;
  for (QString s : segs) {
    if (s.isEmpty()) continue;
    TMarqueeLine l;
    // The first style found wins, bold before italic before underline; other tags in the segment
    // are dropped by RemoveTags.
    if (s.contains("<b>")) {
      l.Style = msBold;
      s.remove("<b>");
    } else if (s.contains("<i>")) {
      l.Style = msItalic;
      s.remove("<i>");
    } else if (s.contains("<u>")) {
      l.Style = msUnderline;
      s.remove("<u>");
    }
    l.Text = RemoveTags(s);
    lines.push_back(l);
  }
  return lines;
}

TUlvekMarquee::TUlvekMarquee(QWidget* owner, int interval, bool active, const QString& text)
    : QWidget(owner), text_(text), interval_(interval) {
  timer_.setInterval(interval_);
  connect(&timer_, &QTimer::timeout, this, &TUlvekMarquee::Tick);
  SetActive(active);
}

void TUlvekMarquee::SetText(const QString& text) {
  text_ = text;
  lines_.clear();
  update();
}

void TUlvekMarquee::SetActive(bool on) {
  if (on == active_) return;
  active_ = on;
  if (on) timer_.start();
  else timer_.stop();
}

QFont TUlvekMarquee::StyledFont(int style) const {
  QFont f = font();
  if (style & msBold) f.setBold(true);
  if (style & msItalic) f.setItalic(true);
  if (style & msUnderline) f.setUnderline(true);
  return f;
}

void TUlvekMarquee::Parse() {
  auto measure = [this](std::vector<TMarqueeLine>& lines) {
    int total = 0;
    for (auto& l : lines) {
      l.Width = QFontMetrics(StyledFont(l.Style)).horizontalAdvance(l.Text);
      total += l.Width;
    }
    return total;
  };
  // The wrap distance is the width of one copy, while three copies are drawn so that text follows
  // when the first has scrolled out.
  std::vector<TMarqueeLine> once = ParseMarqueeText(text_);
  totalWidth_ = measure(once);
  lines_ = ParseMarqueeText(" " + text_ + " " + text_ + " " + text_);
  measure(lines_);
}

void TUlvekMarquee::Tick() {
  offset_ += step_;
  update();
}

void TUlvekMarquee::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (lines_.empty()) Parse();
  if (Color != clNone) p.fillRect(rect(), ToQColor(Color));
  int x = 20 - offset_;
  const int y = 2;
  const QColor textColor = ToQColor(isEnabled() ? FontColor : clBtnShadow);
  if (!isEnabled()) {
    p.setPen(ToQColor(clBtnHighlight));
    p.setFont(font());
    p.drawText(QRect(21, 3, width(), height()), Qt::AlignLeft | Qt::AlignTop, text_);
  }
  // x is already taken, so the wrap shows from the next paint on. With a total width of 100,
  // offset 121 gives x = -101 and resets the offset to 20; the next tick draws at -1.
  if (x < -totalWidth_) offset_ = 20;
  for (const auto& l : lines_) {
    p.setFont(StyledFont(l.Style));
    p.setPen(textColor);
    p.drawText(QRect(x, y, l.Width + 1, height()), Qt::AlignLeft | Qt::AlignTop, l.Text);
    x += l.Width;
  }
}

}  // namespace ulvek
