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
//
// Leaving the field means the focus going to another control of the same
// window: opening a menu or switching windows is no exit, and nothing runs
// while the window is being destroyed. Every way text comes in from outside
// (paste shortcut, context menu, middle-click selection, input method) goes
// through the paste rules; the length those rules cut to is maxLength().

#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <optional>

#include "controls/ButtonedEdit.h"
#include "controls/Colors.h"
#include "controls/EditTypes.h"

class QCalendarWidget;
class QToolButton;

namespace ulvek {

class TUlvekEdit;

// Test seam: the desktop's selection clipboard that a middle click pastes
// from. X11 desktops keep one; elsewhere there is none. The default reads
// the platform's; tests put a fake in through TSeamOverride.
class ISelectionClipboard {
 public:
  static constexpr const char* kSeamName = "SelectionClipboard";
  class TDefault;
  virtual ~ISelectionClipboard() = default;
  // The selected text, or nothing when the platform keeps no selection.
  virtual std::optional<QString> Text() = 0;
};
class ISelectionClipboard::TDefault final : public ISelectionClipboard {
 public:
  std::optional<QString> Text() override;
};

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
  // When the bound label is made: with the edit, or on its first use, for
  // edits whose caption is shown by another widget (a page of many such
  // edits then makes no label widget for nothing).
  enum class TLabelMaking { WithEdit, OnFirstUse };
  explicit TUlvekEdit(QWidget* parent = nullptr);
  TUlvekEdit(QWidget* parent, TLabelMaking making);
  ~TUlvekEdit() override;

  using TErrorEvent = std::function<void(TUlvekEdit*, const QString& message, TEditError code)>;
  using TPasteEvent = std::function<void(TUlvekEdit*, QString& text)>;

  TEditControlType EditType() const { return FSetup.Type; }
  // Set by the type: the text is a value picked elsewhere (see IsPickedValueType).
  bool HoldsPickedValue() const { return IsPickedValueType(FSetup.Type); }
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
  // Inserts text from outside at the caret (or over the selection) through
  // the paste rules, as a paste of that text would.
  void InsertThroughPasteRules(const QString& text);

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
  // Stored for the forms; the edit follows the screen's PPI either way.
  bool IgnorePPI = false;

  // Glyphs written as icon-font characters at the type's offsets; otherwise
  // each glyph is drawn as a picture centred in its button.
  bool UseFontForImage() const { return FUseFontForImage; }
  void SetUseFontForImage(bool on);
  // No bevels. The edit draws its own one-pixel frame in either case, so
  // this is the forms' setting only; enabling or disabling clears it.
  bool Flat() const { return FFlat; }
  void SetFlat(bool on);
  // Re-places the visible glyphs (and the spin button) and repaints them.
  void UpdateButtons();

  // The bound label (made here when it was put off).
  TMYBoundLabel* LabelCaption() const;
  // The bound label if it is made, else null; never makes it.
  TMYBoundLabel* MadeLabelCaption() const { return FLabel; }
  // The label's disabled colour, kept until a put-off label is made.
  void SetLabelDisabledColor(TColor c);
  TLabelPosition LabelPosition() const { return FLabelPosition; }
  void SetLabelPosition(TLabelPosition p);
  void SetLabelSpacing(int spacing);
  // A fixed left edge (in the parent) for a label on the left; 0 = computed.
  // Only stored until the label is placed again; hiding the edit resets it.
  int LabelParentLeft() const { return FLabelParentLeft; }
  void SetLabelParentLeft(int left);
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
  static bool TextFits(const QString& text, int textWidth, int areaWidth, int leftMargin, int rightMargin, bool force);

  TErrorEvent onError;
  TPasteEvent OnPaste;
  // Sees a key before the edit does (Backspace as 8 and Delete as 46, the
  // others as Qt key codes); setting it to 0 takes the key: Enter, Up and
  // Down then keep the focus here, other keys change nothing.
  std::function<void(TUlvekEdit*, int& key)> OnKeyDown;

  // Glyph geometry at a PPI for an edit height (for the painter and tests).
  static QSize GlyphSize(int defaultWidth, bool left, int editHeight, int ppi);
  QCalendarWidget* Calendar() const { return FCalendar; }
  QToolButton* SpinUp() const { return FSpinUp; }

  void UpdateTextMargins() override;

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void inputMethodEvent(QInputMethodEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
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
  // The settings as the rules must see them now: the label's caption and
  // the edit's length limit.
  TEditSetup RuleSetup() const;
  // Whether a focus-out is the exit of the field (focus to another control
  // of the same window, the window not being destroyed).
  bool IsFieldExit(const QFocusEvent* e) const;
  void PlaceLabel();
  void PlaceGlyphs();
  void PaintGlyph(TEditButton::TGlyph* glyph, QPainter& p, bool left);
  void RightClicked();
  void ShowCalendar();
  void MoveFocus(bool previous);
  void SpinBy(int delta);
  void ApplyLabelColor(TColor c);
  TMYBoundLabel* MakeLabel();

  TEditSetup FSetup;
  TFormatSettings FFormat;
  QPointer<TMYBoundLabel> FLabel;
  // A put-off label and what it takes when it is made.
  bool FLabelPending = false;
  std::optional<TColor> FLabelShownColor;
  std::optional<TColor> FLabelDisabledColor;
  bool FLabelEnabledChanged = false;
  TLabelPosition FLabelPosition = TLabelPosition::lpAbove;
  int FLabelSpacing = 3;
  int FLabelParentLeft = 0;
  bool FUseFontForImage = false;
  bool FFlat = false;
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
