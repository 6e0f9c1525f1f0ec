#pragma once
// The program's single-line input control. Its EditType turns it into a
// number, range, date, spin, password, folder or picker field; the rules
// live in controls/EditTypes.h, this widget feeds them with keys, pastes and
// focus changes and shows the answers. Errors go to onError, never to a
// dialog; the user's text is kept.
//
// Keys: the Windows key-down and character messages became keyPressEvent
// (Enter, Up and Down move the focus as the dialog's next-control message
// did; Escape is left to the parent); the paste message became the Paste
// shortcut and PasteFromClipboard; enter and exit became focusIn/focusOut.

#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <functional>

#include "controls/ButtonedEdit.h"
#include "controls/Colors.h"
#include "controls/EditTypes.h"

class QCalendarWidget;
class QToolButton;

namespace ulvek {

class TUlvekEdit;

enum class TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

// The caption label bound to an edit.
class TMYBoundLabel : public QLabel {
 public:
  explicit TMYBoundLabel(QWidget* parent) : QLabel(parent) {}
  TColor DisabledColor = clGray;
};

class TUlvekEdit : public TButtonedEdit2 {
  Q_OBJECT
 public:
  explicit TUlvekEdit(QWidget* parent = nullptr);
  ~TUlvekEdit() override;

  using TErrorEvent = std::function<void(TUlvekEdit*, const QString& message, TEditError code)>;
  using TPasteEvent = std::function<void(TUlvekEdit*, QString& text)>;

  TEditControlType EditType() const { return FSetup.Type; }
  void SetEditType(TEditControlType type);
  // The rule settings; ValidChars, Precision and the limits may be changed after the type.
  TEditSetup& Setup() { return FSetup; }
  const TEditSetup& Setup() const { return FSetup; }
  void SetFloatRange(int decimals, int rangeDecimals, bool checkZeroLimits, double maxLimit, double minLimit) {
    FSetup.EFI.SetFloatRange(decimals, rangeDecimals, checkZeroLimits, maxLimit, minLimit);
  }
  // Number and date formats (the session's local format unless set).
  void SetFormatSettings(const TFormatSettings& fs) { FFormat = fs; }
  const TFormatSettings& FormatSettings() const { return FFormat; }

  QVariant Value() const;
  void SetValue(const QVariant& value);
  QDate Date() const;
  void SetDate(const QDate& date);
  // The final validator on the whole text; errors go to onError.
  bool ValidateText();
  void PasteFromClipboard();

  bool Modified() const { return FModified; }
  void SetModified(bool v);
  bool ShowModified = true;
  TColor ModifiedColor = clRed;
  bool EnableNextControl = true;
  bool EnableFocus = true;
  int Row = 0;
  QString EmptyText;
  TColor FocusColor = clGrayText;
  TColor DisabledColor = clWindow;
  TColor DisabledTextColor = clGray;
  TColor ImageColor = RGBColor(75, 113, 138);
  int ImageSizeShift = 0;
  bool Rounded = false;

  TMYBoundLabel* LabelCaption() const { return FLabel; }
  TLabelPosition LabelPosition() const { return FLabelPosition; }
  void SetLabelPosition(TLabelPosition p);
  void SetLabelSpacing(int spacing);
  void SetLabelColor(TColor c);
  TColor LabelColor() const { return FLabelColor; }

  // The long-text pop-up under the edit for a text wider than the edit.
  bool ShowEnhancedContent = false;
  bool ForceEnhancedContent = false;
  TPasteEvent OnShowEnhancedText;
  void UpdateEnhancedContent();
  void HideEnhancedContent();
  QWidget* EnhancedPopup() const { return FEnhanced; }
  // Whether a text of that width fits the text area (widened by 5 on the
  // left and 10 on the right when those margins exceed 5).
  static bool TextFits(const QString& text, int textWidth, int areaWidth, int leftMargin, int rightMargin,
                       bool force);

  TErrorEvent onError;
  TPasteEvent OnPaste;
  // Sees Enter, Up and Down first; setting the key to 0 keeps the focus here.
  std::function<void(TUlvekEdit*, int& key)> OnKeyDown;

  // Glyph geometry at a PPI for an edit height (for the painter and tests).
  static QSize GlyphSize(int defaultWidth, bool left, int editHeight, int ppi);
  QCalendarWidget* Calendar() const { return FCalendar; }
  QToolButton* SpinUp() const { return FSpinUp; }

  void UpdateTextMargins() override;

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void changeEvent(QEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void Report(const std::optional<TEditErrorReport>& error);
  void PlaceLabel();
  void PlaceGlyphs();
  void PaintGlyph(TEditButton::TGlyph* glyph, QPainter& p, bool left);
  void RightClicked();
  void ShowCalendar();
  void MoveFocus(bool previous);
  void SpinBy(int delta);
  void ApplyLabelColor(TColor c);

  TEditSetup FSetup;
  TFormatSettings FFormat;
  TMYBoundLabel* FLabel;
  TLabelPosition FLabelPosition = TLabelPosition::lpAbove;
  int FLabelSpacing = 3;
  TColor FLabelColor = clWindowText;
  bool FModified = false;
  QCalendarWidget* FCalendar = nullptr;
  QToolButton* FSpinUp = nullptr;
  QToolButton* FSpinDown = nullptr;
  QPointer<QWidget> FEnhanced;
  QLabel* FEnhancedText = nullptr;
  class QTimer* FEnhancedTimer = nullptr;
  QPoint FFormPos;
};

}  // namespace ulvek
