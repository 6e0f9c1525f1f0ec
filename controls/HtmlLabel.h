#pragma once
// The one label that shows HTML-label markup (HtmlMarkup.h): optional
// automatic width and height, inner borders, horizontal and vertical
// alignment, and link clicks reported to the owner (never opened here).

#include <QMargins>
#include <QWidget>
#include <memory>

#include "controls/Colors.h"

class QTextDocument;

namespace ulvek {

class THtmlLabel : public QWidget {
  Q_OBJECT
 public:
  explicit THtmlLabel(QWidget* parent = nullptr);
  ~THtmlLabel() override;

  QString Text() const { return text_; }
  void SetText(const QString& markup);
  bool AutoWidth() const { return autoWidth_; }
  void SetAutoWidth(bool on);
  bool AutoHeight() const { return autoHeight_; }
  void SetAutoHeight(bool on);
  QMargins Borders() const { return borders_; }
  void SetBorders(const QMargins& borders);
  Qt::Alignment Alignment() const { return alignment_; }
  // Horizontal and vertical alignment flags.
  void SetAlignment(Qt::Alignment alignment);
  TColor Color() const { return color_; }
  // Background; clNone leaves it transparent.
  void SetColor(TColor color);
  void SetLinkColor(TColor color);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor color);
  void SetFontPixelSize(int px);

  // Setters between BeginUpdate and EndUpdate lay the text out once, at
  // the end (a caption set up property by property, then placed).
  void BeginUpdate() { ++updating_; }
  void EndUpdate();

  // Width and height of the laid-out text without borders.
  int TextWidth() const;
  int TextHeight() const;
  // The link target under a point, empty when none.
  QString LinkAt(const QPoint& pos) const;

 signals:
  void LinkClicked(const QString& target);
  void Clicked();
  // The laid-out text changed its size (new text or font); with automatic
  // width the owner may have to make room for it.
  void TextResized();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void Rebuild();
  void ApplyAutoSize();
  QPointF DocOrigin() const;

  QString text_;
  bool autoWidth_ = false, autoHeight_ = false;
  QMargins borders_;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
  TColor color_ = clNone, linkColor_ = clBlue, fontColor_ = clBlack;
  std::unique_ptr<QTextDocument> doc_;
  // What the document was last built from.
  bool built_ = false;
  int updating_ = 0;
  bool rebuildPending_ = false;
  QString builtHtml_, builtStyle_;
};

}  // namespace ulvek
