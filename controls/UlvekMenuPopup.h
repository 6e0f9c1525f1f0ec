#pragma once
// The program's context and drop-down menu: items shown in a borderless
// window of our own (owner-drawn rows, a left column with check marks,
// bold shortcut texts, sub-menu arrows, scrolling after PopupCount rows).
// Items with KeepOpen run their click without closing the window.
//
// Keys: Enter clicks the selected row, Escape closes the window, Up and
// Down move the selection (the Windows list box keys, as key events).

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "controls/Colors.h"

class QScrollBar;

namespace ulvek {

class TSvgImageList;

class TUlvekMenuPopup;
class TPopupForm;

class TMenuItem : public QObject {
  Q_OBJECT
 public:
  explicit TMenuItem(QObject* parent = nullptr) : QObject(parent) {}
  QString Caption;
  QString ShortCut;  // shown right-aligned in bold
  QString Hint;      // shown in the status bar of the form
  bool Checked = false;
  bool Enabled = true;
  bool Visible = true;
  bool KeepOpen = false;
  int Tag = 0;
  int ImageIndex = -1;  // in the menu's Images
  std::function<void(TMenuItem*)> OnClick;

  TMenuItem* Add(const QString& caption, std::function<void(TMenuItem*)> onClick = {});
  void Clear();
  // Removes and frees the item at the index (nothing for an index out of range).
  void Delete(int index);
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Item(int i) const { return FItems[static_cast<size_t>(i)]; }
  bool IsSeparator() const { return Caption == QStringLiteral("-"); }
  void Click() {
    if (OnClick) OnClick(this);
  }

 private:
  std::vector<TMenuItem*> FItems;
};

// Where PopupAtControl puts the window: 0 below, 1 below the right edge, 2
// at the top-left corner, 3 at the right edge, 4 centre, 5 ending at the
// bottom-right corner.
QPoint PopupPointAtControl(const QPoint& clientOrigin, const QSize& size, int position, int dx, int dy,
                           bool& alignRight);
// The top of the window: moved up by the estimate when the rows would not
// fit above the bottom of the screen.
int PopupTop(int y, int visibleRootItems, int popupCount, int rootCount, int screenHeight, int screenTop,
             int taskbarHeight);

class TUlvekMenuPopup : public QObject {
  Q_OBJECT
 public:
  explicit TUlvekMenuPopup(QObject* owner = nullptr);
  ~TUlvekMenuPopup() override;

  TMenuItem* Items() { return &FRoot; }

  QFont Font;
  // The status bar's text font (drawn bold, DefaultFontSize + 2) and colours.
  QFont StatusFont;
  TColor StatusFontColor = RGBColor(74, 113, 138);
  TColor StatusBackGroundColor = RGBColor(255, 255, 255);
  int DefaultFontSize = 8;
  int PopupCount = 100000;
  int MinWidth = -1, MaxWidth = -1;
  bool LeftImages = false;
  // The item images drawn in the left column (with LeftImages); none: no images.
  const TSvgImageList* Images = nullptr;
  int ImageHeight = 16;
  bool DrawCheckbox = false;
  bool StatusBarVisible = false;
  int StatusBarHeight = 23;
  QString StatusBarText;
  TColor MenuBorderColor = RGBColor(255, 255, 255);
  TColor DelimeterColor = RGBColor(175, 196, 211);
  TColor LeftColumnColor = RGBColor(218, 228, 235);
  TColor SelectedColor = RGBColor(218, 228, 235);
  TColor BackGroundColor = RGBColor(255, 255, 255);
  TColor DisabledFontColor = RGBColor(218, 228, 235);
  TColor ArrowColor = RGBColor(18, 55, 79);
  TColor FontColor = RGBColor(18, 55, 79);
  bool Cancel = false;
  bool AlignRight = false;
  std::function<void()> BeforePopup;
  std::function<void()> OnPopup;
  // May change a row's size: (width, height, image width, text width, item).
  std::function<void(int& w, int& h, int imageWidth, int textWidth, TMenuItem*)> OnMeasure;
  // May draw an item's text itself (return true when handled).
  std::function<bool(class QPainter&, QRect&, TMenuItem*, bool image)> OnDraw;
  QPointer<QWidget> PopupForm;

  void Popup(int x, int y);
  void PopupAtControl(QWidget* control, int position, int dx, int dy);
  TPopupForm* PopupWindow() const { return FWindow; }
  void CloseWindows();
  // Row size of an item at the menu's font (separator 6 high, hidden 1 x 1).
  QSize MeasureItem(TMenuItem* item, int rootCount) const;

 private:
  friend class TPopupForm;
  TMenuItem FRoot;
  QPointer<TPopupForm> FWindow;
};

class TPopupForm : public QWidget {
  Q_OBJECT
 public:
  TPopupForm(TUlvekMenuPopup* menu, TMenuItem* parentItem, int level);
  ~TPopupForm() override;
  int Level() const { return FLevel; }
  int ItemIndex() const { return FSelected; }
  void SetItemIndex(int i);
  int RowCount() const { return static_cast<int>(FRows.size()); }
  int VisibleRows() const { return FVisibleRows; }
  TMenuItem* RowItem(int i) const { return FRows[static_cast<size_t>(i)].Item; }
  bool RowShown(int i) const { return FRows[static_cast<size_t>(i)].Shown; }
  QRect RowRect(int i) const;
  TPopupForm* Child() const { return FChild; }
  void ClickRow(int i);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  struct TRow {
    TMenuItem* Item;
    bool Shown;
    int Height;
  };
  int RowAt(const QPoint& p) const;
  void EnsureVisible(int i);
  void OpenChild(int i);
  TUlvekMenuPopup* FMenu;
  TMenuItem* FParentItem;
  int FLevel;
  std::vector<TRow> FRows;
  int FSelected = -1;
  int FTop = 0;  // first row shown
  int FVisibleRows = 0;
  int FListTop = 2;
  QScrollBar* FScroll = nullptr;
  QPointer<TPopupForm> FChild;
  QPointer<TPopupForm> FParentWindow;
  bool FClicking = false;
};

}  // namespace ulvek
