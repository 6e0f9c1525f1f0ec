#pragma once
// The program's push button: a flat face in its own colours (optionally
// rounded), an SVG picture from its own text or from an image list (by index
// or by name), a word-wrapped caption inside it or in a label beside or below
// it, an optional drop-down arrow that opens a menu, and an optional check
// glyph. It takes the keyboard focus by Tab only, never by a click, so the
// field being edited keeps the focus (and its exit rules do not run) while
// a button is clicked; Enter and Escape click a focused button, and a click
// also sets the form's modal result. Buttons of one parent sharing a group
// index are exclusive: one going down releases the others.

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "controls/Colors.h"
#include "controls/Drawing.h"

#include <QMenu>

namespace ulvek {

// The check mark (Segoe MDL2 Assets) of a button that shows its down state as a check.
constexpr char32_t kButtonCheckGlyph = 0xE73E;

class TSvgImageList;
class TUlvekMenuPopup;

enum class TDropDownPosition { dpLeft = 0, dpRight = 1, dpBottom = 2 };
enum class TDropDownDirection { ddDown = 0, ddRight = 1, ddUp = 2, ddNowhere = 3 };
enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// The caption label beside or below a button; it never shows a disabled look.
class TMyLabel : public QWidget {
  Q_OBJECT
 public:
  explicit TMyLabel(QWidget* parent = nullptr) : QWidget(parent) {}
  QString Caption;
  TColor FontColor = clBlack;
  TColor Color = clNone;
  bool WordWrap = false;
  Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignTop;

 protected:
  void paintEvent(QPaintEvent*) override;
};

class TUlvekSVGButton : public QWidget {
  Q_OBJECT
 public:
  explicit TUlvekSVGButton(QWidget* parent = nullptr);
  // The outside label lives on the parent but belongs to the button.
  ~TUlvekSVGButton() override;

  QMargins ImageMargins{2, 4, 2, 4};
  TDropDownPosition CaptionOutSidePosition = TDropDownPosition::dpRight;
  int ModalResult = 0;
  bool Cancel = false;
  QPointer<QMenu> DropDownMenu;
  // The program's own menu as the drop-down (used when set, before DropDownMenu).
  QPointer<TUlvekMenuPopup> DropDownPopup;
  TDropDownPosition DropDownPosition = TDropDownPosition::dpLeft;
  TDropDownDirection DropDownDirection = TDropDownDirection::ddDown;
  int DropDownSize = 6;
  int DropDownOutSideOffset = 4;
  bool DropDownButton = false;
  bool DropDownOutSide = false;
  std::function<void()> OnDropDown;
  std::function<void()> OnClick;
  bool ClickOnEnter = true;
  bool UseColors = true;
  TColor ColorBackground = 0xB2B2B2;
  TColor ColorBorder = 0xB2B2B2;
  TColor ColorBorderChecked = 0xB2B2B2;
  TColor ColorFocus = clWhite;
  TColor ColorDisabled = clGray;
  TColor ColorHotTrack = clSilver;
  TColor ColorDropDown = clBlack;
  TColor ColorDisabledFont = clBlack;
  TColor ColorFont = clBlack;
  double DisabledOpacity = 0.8;
  int ImageMargin = 0;
  int Tag = 0;
  int Tag2 = 0;
  int BottomTextMargin = 0;
  int RightTextMargin = 3;
  int ImageWidthRatio = 1;
  int Margin = -1;
  TButtonLayout Layout = TButtonLayout::blGlyphLeft;
  // Speed-button grouping: a button with a group index stays down when clicked.
  int GroupIndex = 0;
  bool AllowAllUp = false;

  bool UseCheckGlyph() const { return useCheckGlyph_; }
  // Only switching on acts.
  void SetUseCheckGlyph(bool on);
  int Rounded() const { return rounded_; }
  void SetRounded(int v);
  bool CaptionOutside() const { return captionOutside_; }
  void SetCaptionOutside(bool on);
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool on);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool on);
  // Place among the parent's focusable controls in the Tab order (-1 when
  // the button is out of the Tab order or has no parent).
  int TabOrder() const;
  void SetTabOrder(int order);
  // Takes the focus when it can (a visible, enabled tab stop).
  void SetFocus();
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  QByteArray SVG() const { return svg_; }
  void SetSVG(const QByteArray& svg);
  const TSvgImageList* SVGImageList() const { return imageList_; }
  void SetSVGImageList(const TSvgImageList* list) { imageList_ = list; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  QString ImageName() const { return imageName_; }
  void SetImageName(const QString& name);
  void SetColorBorder(TColor c);
  bool Down() const { return down_; }
  void SetDown(bool on);

  bool Hover() const { return hover_; }
  // True while the mouse or a key holds the button pressed.
  bool Pressed() const { return pressed_; }
  TMyLabel* OutsideLabel() const { return label_; }

  // The SVG document shown now (empty: no image).
  QByteArray GetSVGText() const;
  bool HasImage() const { return !GetSVGText().isEmpty(); }
  int GetAutoWidth();
  // The content rectangle, the caption and image rectangles of the current state.
  TRect ContentRect() const;
  TRect CalcCaptionRect() const;
  struct TPlacement {
    TRect Image;
    TRect Caption;
  };
  TPlacement Place() const;
  // Body colour of the current state.
  TColor BodyColor() const;
  // The saturation and opacity the picture is drawn with now.
  double ImageSaturation() const;
  double ImageOpacity() const;
  // The arrow's lines (x1, y1, x2, y2 as drawn, end exclusive) of the drop-down glyph.
  std::vector<TRect> DropDownLines() const;

  void Click();
  void KeyDown(int key);
  void KeyUp(int key);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void changeEvent(QEvent*) override;

 signals:
  void Clicked();

 private:
  bool IsPressedLook() const;
  void PaintBackground(QPainter& p, const TRect& c);
  void PlaceOutsideLabel();
  void DrawDropDownGlyph(QPainter& p);

  bool useCheckGlyph_ = false;
  int rounded_ = 0;
  bool captionOutside_ = false;
  bool hotTrack_ = false;
  bool tabStop_ = true;
  QString caption_;
  QByteArray svg_;
  const TSvgImageList* imageList_ = nullptr;
  int imageIndex_ = -1;
  QString imageName_;
  bool down_ = false;
  bool hover_ = false;
  bool pressed_ = false;
  QPointer<TMyLabel> label_;
};

}  // namespace ulvek
