#pragma once
// The borderless base window every window of the program stands on: a
// frameless top-level window with its own caption bar (application icon,
// caption text, up to seven caption buttons), 20-pixel resize edges inside
// the window, a 1-pixel frame line in the caption colour, and moving and
// resizing handed to the window system (startSystemMove/startSystemResize),
// so it behaves the same under X11 and Wayland.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "controls/Colors.h"
#include "controls/LabelPanel.h"

#include <QMenu>
class QEventLoop;

namespace ulvek {

class TSvgImageList;
class TUlvekStatusBar;
class TUlvekTabSet;
class TUlvekPanel;

enum class TUlvekQuickButtonStyle { qbsNone, qbsQuit, qbsMax, qbsMin, qbsHighlight };
enum class TUlvekQuickControlState { csNone, csHover, csPress };

// The caption glyphs of the window buttons.
constexpr char16_t kGlyphQuit = 0xE10A, kGlyphMax = 0xE003, kGlyphRestore = 0xE923, kGlyphMin = 0xE108,
                   kGlyphDefault = 0xE112, kGlyphLanguage = 0xE14C, kGlyphMore = 0xE10C, kGlyphReadOnly = 0xE1E0;

class TUlvekQuickButton : public QWidget {
  Q_OBJECT
 public:
  explicit TUlvekQuickButton(QWidget* parent = nullptr);

  TColor BackColor = 0x808080;
  TColor TextColor = 0xFFFFFF;
  double DisabledOpacity = 0.4;
  int ImageShift = 0;
  TAlignment CaptionAlignment = TAlignment::taCenter;
  int ImageIndex = -1;
  const TSvgImageList* Images = nullptr;
  int ImageMargin = 0;
  std::function<void()> OnClick;

  TUlvekQuickControlState ButtonState() const { return state_; }
  void SetButtonState(TUlvekQuickControlState s);
  TUlvekQuickButtonStyle ButtonStyle() const { return style_; }
  void SetButtonStyle(TUlvekQuickButtonStyle s);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& c);
  QMenu* DropdownMenu() const { return menu_; }
  void SetDropdownMenu(QMenu* menu);
  int GetCaptionWidth() const;
  // Re-applies the font and the width for the control's PPI.
  void Rescale();
  // The image rectangle and the text start of the current size (no image: empty rect, x 0).
  QRect ImageRect(int& textX) const;

 signals:
  void Clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  TUlvekQuickControlState state_ = TUlvekQuickControlState::csNone;
  TUlvekQuickButtonStyle style_ = TUlvekQuickButtonStyle::qbsNone;
  QString caption_ = QString(QChar(kGlyphDefault));
  QPointer<QMenu> menu_;
};

class TUlvekCaption : public QWidget {
  Q_OBJECT
 public:
  explicit TUlvekCaption(QWidget* parent = nullptr);

  TColor BackColor = 0x808080;
  TColor TextColor = 0xFFFFFF;
  bool DragToMove = true;
  bool SystemMenuEnabled = true;
  TAlignment Alignment = TAlignment::taLeftJustify;
  TVerticalAlignment VerticalAlignment = TVerticalAlignment::taVerticalCenter;
  bool ShowCaption = true;

  QString Caption() const { return caption_; }
  void SetCaption(const QString& c);
  void AdjustHeight();
  // Icon size for a PPI and bar height: 96 -> 16, 120 -> 24, 144/168 -> 32,
  // others 64 when the bar is higher than 80, else 32; 16 when the bar is lower.
  static int IconSizeFor(int ppi, int barHeight);
  int IconSize() const { return iconSize_; }
  // The bar follows a new PPI: height, font and caption buttons.
  void ChangeScale(int ppi);
  // True where a press belongs to the window's top resize edge.
  bool IsTransparentAt(const QPoint& p) const;
  // The window menu (restore, minimise, maximise, close), built on demand.
  QMenu* SystemMenu();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  QString caption_;
  int iconSize_ = 16;
  QMenu* menu_ = nullptr;
};

// Where a point of the window lets the mouse resize it.
enum class TFormHit { Client, Left, Right, Top, Bottom };

class TUlvekBaseForm : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
  Q_PROPERTY(int Color READ Color WRITE SetColor)
 public:
  explicit TUlvekBaseForm(QWidget* parent = nullptr);
  ~TUlvekBaseForm() override;

  static constexpr int kCaptionButtonCount = 7;

  bool MinMaxButtons() const { return minMaxButtons_; }
  virtual void SetMinMaxButtons(bool value);
  virtual void ApplyPPI(int value);
  virtual TUlvekQuickButton* CreateCaptionButton(int kind);
  virtual void SetDataAvailable(bool) {}

  int PixelsPerInch() const;
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  int ModalResult() const { return modalResult_; }
  // A non-zero result ends a modal run and closes the window.
  void SetModalResult(int value);
  // Shows the window modally until it is closed or gets a modal result.
  int ShowModal();

  void AlignCaptionButtons();
  TUlvekQuickButton* GetCaptionButton(int kind) const;
  TColor CaptionColor() const { return captionColor_; }
  void SetCaptionColor(TColor c);
  TUlvekCaption* CaptionBar() const { return captionBar_; }
  TUlvekQuickButton* HelpButton() const { return helpButton_; }

  // Finds the status bar, tab set, top panel ("PanelTop") and button panel
  // ("UlvekPanel") among the direct children; forms call it once built.
  void FindFormControls();
  TUlvekStatusBar* StatusBar() const { return statusBar_; }
  TUlvekTabSet* TabSet() const { return tabSet_; }
  TLabelPanel* TopPanel() const { return topPanel_; }
  TUlvekPanel* ButtonPanel() const { return buttonPanel_; }

  void SetStatusText(const QString& text, int panelIndex);
  void ClearStatusPanels(const std::vector<int>& panels, bool messagePanel, TUlvekStatusBar* bar = nullptr);
  void StackTopControlsEx(const std::vector<QWidget*>& optional, const std::vector<QWidget*>& fixed);
  void StackTopControls(const std::vector<QWidget*>& controls) { StackTopControlsEx(controls, {}); }
  int GetPanelsHeight() const;
  // Resize edge under a point of the window (client when resizing is off).
  TFormHit HitTest(const QPoint& p) const;

  // A user's move or resize of the window: OnSizeMove gets 561 when it
  // starts and 562 when the mouse button is released. The window system
  // does the work where it can; elsewhere the window follows the mouse
  // itself. An edge of TFormHit::Client moves the window.
  void BeginSizeMove(TFormHit edge, const QPoint& globalPos);
  bool InSizeMove() const { return inSizeMove_; }
  // Repaints the frame line: after a layout change (frameChange above 0
  // also re-applies the frame to the window's state), and with rebuild after
  // a change of size or activation. Ends the suppression of the frame line
  // of a move or resize.
  void RefreshFrame(bool rebuild, int frameChange);

  int MessagePanel = 2;
  bool FormBusy = false;
  QRect RestoreBounds;
  std::function<void(int)> OnSizeMove;
  std::function<void(QWidget*)> OnAfterModal;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void UpdateFrame();
  void TrackSizeMove(const QPoint& globalPos);
  void EndSizeMove();
  bool minMaxButtons_ = true;
  // The move or resize under way, and the frame line it holds back.
  bool sizeMoveActive_ = false;
  bool inSizeMove_ = false;
  bool sizeMoveBySystem_ = false;
  TFormHit sizeMoveEdge_ = TFormHit::Client;
  QPoint sizeMoveStart_;
  QRect sizeMoveGeometry_;
  QTimer sizeMoveWatch_;
  QObject* sizeMoveFilter_ = nullptr;
  TColor color_ = clBtnFace;
  int modalResult_ = 0;
  TColor captionColor_ = clSilver;
  TUlvekCaption* captionBar_ = nullptr;
  TUlvekQuickButton* helpButton_ = nullptr;
  std::array<TUlvekQuickButton*, kCaptionButtonCount> captionButtons_{};
  TUlvekStatusBar* statusBar_ = nullptr;
  TUlvekTabSet* tabSet_ = nullptr;
  TLabelPanel* topPanel_ = nullptr;
  TUlvekPanel* buttonPanel_ = nullptr;
  QEventLoop* modalLoop_ = nullptr;
  QSize minSize_, maxSize_;
  bool screenHooked_ = false;
};

}  // namespace ulvek
