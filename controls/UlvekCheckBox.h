#pragma once
// Small controls of the toolkit: the check box drawn with an icon-font
// glyph (optionally with an HTML caption), the size grip of borderless
// windows, the masked edit with a bound label and the memo with a drawn or
// rounded border.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "controls/Colors.h"
#include "controls/EditTypes.h"
#include "controls/UlvekEdit.h"

class QRubberBand;

namespace ulvek {

// The box glyphs: Segoe MDL2 Assets, and "applefont" in the Mac style.
constexpr char32_t kCheckedGlyph = 0xE73A, kUncheckedGlyph = 0xE739, kMacCheckedGlyph = 0xE900,
                   kMacUncheckedGlyph = 0xE901;

class THtmlLabel;

class TUlvekCheckBox : public QWidget {
  Q_OBJECT
 public:
  explicit TUlvekCheckBox(QWidget* parent = nullptr);

  bool Checked() const { return FChecked; }
  void SetChecked(bool v);
  bool Modified() const { return FModified; }
  void SetModified(bool v);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& caption);
  // Switched on once; the HTML caption then stays.
  void SetUseHTML(bool on);
  bool UseHTML() const { return FUseHTML; }
  // The HTML caption (made when first needed), nullptr without one.
  THtmlLabel* HTML() const;
  // The HTML caption only when it was made already.
  THtmlLabel* MadeHTML() const { return FHTML; }
  void SetAutoSize(bool on);
  // Glyph width + 4 (scaled) + caption width + Spacing.
  int GetAutoWidth() const;
  bool AlignRight = false;
  bool MacStyle = false;
  bool WordWrap = false;
  bool Transparent = true;
  bool ShowModified = true;
  int Spacing = 2;
  TColor ModifiedColor = clRed;
  TColor DisabledColor = clGray;
  TColor ImageColor = clWindowText;
  TColor CheckBackGroundColor = clWhite;
  TColor LinkColor = clBlue;
  std::function<void(TUlvekCheckBox*)> OnClick;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  int GlyphWidth() const;
  void ApplyAutoSize();
  void CreateHTML();
  bool FChecked = false, FModified = false, FAutoSize = false, FUseHTML = false;
  QString FCaption;
  THtmlLabel* FHTML = nullptr;
};

// A 16 x 16 grip in the bottom-right corner that resizes its window.
class TUlvekSizer : public QWidget {
  Q_OBJECT
 public:
  explicit TUlvekSizer(QWidget* parent = nullptr);
  TColor Color = clWhite;
  std::function<void(TUlvekSizer*)> OnMouseUpFinished;
  // One drag step of an edge: the new size along an axis, or the old one
  // when twice the step would pass the minimum.
  static int DragSize(int size, int delta, int minimum);
  QRect Frame() const { return FFrame; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QRect FFrame;
  QPoint FLast;
  QRubberBand* FBand = nullptr;
};

// A line edit with an input mask, the typed edit's bound label and
// modified marker. A text that does not fit the mask is kept and reported.
class TUlvekMaskedEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TUlvekMaskedEdit(QWidget* parent = nullptr);
  ~TUlvekMaskedEdit() override;
  TMYBoundLabel* LabelCaption() const { return FLabel; }
  bool Modified() const { return FModified; }
  void SetModified(bool v);
  void SetLabelColor(TColor c);
  bool ShowModified = true;
  bool EnableFocus = true;
  TColor ModifiedColor = clRed;
  TColor FocusColor = clGrayText;
  int LabelSpacing = 3;
  std::function<void(TUlvekMaskedEdit*, int& key)> OnKeyDown;
  std::function<void(TUlvekMaskedEdit*, const QString&, TEditError)> onError;
  // False (and onError) when the text does not fit the mask.
  bool ValidateEdit();

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void PlaceLabel();
  void ApplyLabelColor(TColor c);
  TMYBoundLabel* FLabel;
  TColor FLabelColor = clWindowText;
  bool FModified = false;
};

class TUlvekMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TUlvekMemo(QWidget* parent = nullptr);
  TColor BorderColor = clGray;
  TColor FocusedColor = clGrayText;
  int Rounded() const { return FRounded; }
  void SetRounded(int corner);

 protected:
  bool event(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  int FRounded = 0;
};

}  // namespace ulvek
