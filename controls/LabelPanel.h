#pragma once
// The all-purpose panel: a flat or rounded coloured face with an optional
// frame that shows, by its kind, its caption as one line of text, an HTML
// label, or a progress bar. Status panels, tiles and button bars build on it.

#include <QFont>
#include <QWidget>
#include <functional>

#include "controls/Colors.h"
#include "controls/Drawing.h"

namespace ulvek {

class THtmlLabel;
class TUlvekProgress;
class TLabelPanel;

enum class TLabelPanelTyp { lptText = 0, lptHTML = 1, lptProgress = 2 };
enum class TVerticalAlignment { taAlignTop, taAlignBottom, taVerticalCenter };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

using TOnPaint = std::function<void(QPainter& canvas, const TRect& rect, TLabelPanel* panel)>;
using TOnSetTyp = std::function<void(TLabelPanel* panel)>;

class TLabelPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int Color READ Color WRITE SetColor)
 public:
  explicit TLabelPanel(QWidget* parent = nullptr);

  bool RoundRight = true;
  bool HTMLAutoWidth = false;
  int TabIndex = -1;
  TOnPaint OnPaint;
  TOnSetTyp OnSetTyp;

  int Rounded() const { return rounded_; }
  // Stores only; the next paint uses it.
  void SetRounded(int value) { rounded_ = value; }
  TLabelPanelTyp Typ() const { return typ_; }
  void SetTyp(TLabelPanelTyp value);
  THtmlLabel* HTML() const { return html_; }
  TUlvekProgress* Progress() const { return progress_; }
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor c);
  bool Ellipsis() const { return ellipsis_; }
  void SetEllipsis(bool on);
  int Indent() const { return indent_; }
  void SetIndent(int v);
  int IndentVertical() const { return indentVertical_; }
  void SetIndentVertical(int v);

  TColor Color() const { return color_; }
  void SetColor(TColor c);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int w);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TVerticalAlignment VerticalAlignment() const { return verticalAlignment_; }
  void SetVerticalAlignment(TVerticalAlignment a);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor c);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

  // The rectangle the caption is drawn in (for the given text size).
  TRect CaptionRect(const QSize& textSize) const;
  // Corner radius of a rounded (Rounded > 0) face: 3 x (Rounded - 14), 0 or less drawn as 2.
  static int CornerRadius(int rounded) { return EffectiveRadius(3 * (rounded - 14)); }

 protected:
  void paintEvent(QPaintEvent*) override;
  virtual void PaintPanel(QPainter& p);
  // For panels that build their HTML label themselves: the label that HTML()
  // answers from now on (the previous one is the caller's to free).
  void SetHTMLChild(THtmlLabel* child) { html_ = child; }

 private:
  // With a self-sizing HTML text: the panel takes the text's width.
  void FitToHTML();
  int rounded_ = 0;
  TLabelPanelTyp typ_ = TLabelPanelTyp::lptText;
  THtmlLabel* html_ = nullptr;
  TUlvekProgress* progress_ = nullptr;
  TColor borderColor_ = clNone;
  bool ellipsis_ = true;
  int indent_ = 4, indentVertical_ = 4;
  TColor color_ = clBtnFace;
  int borderWidth_ = 0;
  TAlignment alignment_ = TAlignment::taCenter;
  TVerticalAlignment verticalAlignment_ = TVerticalAlignment::taVerticalCenter;
  TColor fontColor_ = clWindowText;
  QString caption_;
};

}  // namespace ulvek
