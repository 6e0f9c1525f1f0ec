#pragma once
// The program's context and drop-down menu: items shown in a borderless
// window of our own (owner-drawn rows, a left column with check marks,
// bold shortcut texts, sub-menu arrows, scrolling after PopupCount rows).
// Items with KeepOpen run their click without closing the window.
//
// Keys: Enter clicks the selected row, Escape closes the window with its
// sub-menu chain, Up and Down move the selection.
//
// Above the rows the top window may show a status bar with a plain text
// (bold, wrapped when too wide, the bar growing with it) or an HTML-label
// text. PopupMode pmStandard shows the same items as the platform menu.

#include <QFont>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "controls/Colors.h"

class QScrollBar;

namespace ulvek {

// The glyphs (Segoe MDL2 Assets) of a checked item and of an item with a sub-menu.
constexpr char32_t kMenuCheckGlyph = 0xE73E, kSubMenuGlyph = 0xE937;

class TSvgImageList;
class THtmlLabel;

class TUlvekMenuPopup;
class TPopupForm;

// An item that starts a new column of its menu: mbBreak without a line,
// mbBarBreak with a vertical line between the columns.
enum class TMenuBreak { mbNone, mbBreak, mbBarBreak };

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
  TMenuBreak Break = TMenuBreak::mbNone;
  std::function<void(TMenuItem*)> OnClick;

  TMenuItem* Add(const QString& caption, std::function<void(TMenuItem*)> onClick = {});
  // A new item at a position (clamped to 0..Count()).
  TMenuItem* Insert(int index, const QString& caption, std::function<void(TMenuItem*)> onClick = {});
  int IndexOf(const TMenuItem* item) const;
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

// pmCustom: the menu's own window; pmStandard: the platform menu.
enum class TPopupMode { pmStandard, pmCustom };

class TUlvekMenuPopup : public QObject {
  Q_OBJECT
 public:
  explicit TUlvekMenuPopup(QObject* owner = nullptr);
  ~TUlvekMenuPopup() override;

  TMenuItem* Items() { return FRoot; }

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

  TPopupMode PopupMode() const { return FPopupMode; }
  void SetPopupMode(TPopupMode mode) { FPopupMode = mode; }
  // The status bar's plain text, and its HTML-label text (kept trimmed),
  // which wins when not blank. An open window shows a change after
  // RepaintWindows.
  QString StatusBarText() const { return FStatusBarText; }
  void SetStatusBarText(const QString& text) { FStatusBarText = text; }
  QString StatusBarHTMLText() const { return FStatusBarHTMLText; }
  void SetStatusBarHTMLText(const QString& html) { FStatusBarHTMLText = html.trimmed(); }

  void Popup(int x, int y);
  void PopupAtControl(QWidget* control, int position, int dx, int dy);
  TPopupForm* PopupWindow() const { return FWindow; }
  // The platform menu shown in pmStandard (none when closed).
  QMenu* StandardMenu() const { return FStandardMenu; }
  // Repaints the open window and its sub-menu windows (with the current
  // item states and status texts).
  void RepaintWindows();
  void CloseWindows();
  // Row size of an item at the menu's font (separator 6 high, hidden 1 x 1).
  QSize MeasureItem(TMenuItem* item, int rootCount) const;

 private:
  friend class TPopupForm;
  void PopupStandard(int x, int y);
  void FillStandardMenu(QMenu* menu, TMenuItem* parent);
  // a child of the menu, so that the form's translation pass finds the items
  TMenuItem* FRoot;
  TPopupMode FPopupMode = TPopupMode::pmCustom;
  QString FStatusBarText;
  QString FStatusBarHTMLText;
  QPointer<TPopupForm> FWindow;
  QPointer<QMenu> FStandardMenu;
};

// The status bar of the top window: the plain text in the status font,
// bold and centred (word-wrapped when wider than the bar), or the HTML text
// in a label.
class TStatusPanel : public QWidget {
  Q_OBJECT
 public:
  TStatusPanel(TUlvekMenuPopup* menu, QWidget* parent);
  // The height the texts need at the panel's width; shows or hides the label.
  int NeededHeight();
  bool Wrapped() const { return FWrapped; }
  THtmlLabel* HtmlLabel() const { return FHtml; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QFont TextFont() const;
  TUlvekMenuPopup* FMenu;
  THtmlLabel* FHtml = nullptr;  // made on first use
  bool FWrapped = false;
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
  // The column a row is shown in (0 without column breaks).
  int RowColumn(int i) const;
  int ColumnCount() const { return FColumns.empty() ? 1 : static_cast<int>(FColumns.size()); }
  TPopupForm* Child() const { return FChild; }
  TPopupForm* ParentWindow() const { return FParentWindow; }
  TStatusPanel* StatusPanel() const { return FStatus; }
  // The top of the rows (below the status bar when there is one).
  int ListTop() const { return FListTop; }
  void ClickRow(int i);
  // Lays the status bar out for its texts again and repaints.
  void RepaintWindow();

 protected:
  void paintEvent(QPaintEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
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
  TPopupForm* TopWindow();
  // The window of this chain under a screen point; none outside them all.
  TPopupForm* WindowAt(const QPoint& globalPos);
  void MouseMoved(const QPoint& pos);
  void EnsureVisible(int i);
  // Rows placed in columns at the items that break (no scrolling then).
  void LayOutColumns(int listTop);
  // The row of the neighbouring column nearest in height; -1 when none.
  int RowBesides(int i, int step) const;
  void OpenChild(int i);
  void UpdateStatusPanel();
  QPointer<TUlvekMenuPopup> FMenu;  // a closed window may outlive its menu until deleted
  TMenuItem* FParentItem;
  int FLevel;
  std::vector<TRow> FRows;
  // With column breaks: each row's cell, and each column's left edge and whether a bar precedes it.
  std::vector<QRect> FCells;
  struct TColumn {
    int Left;
    bool Bar;
  };
  std::vector<TColumn> FColumns;
  int FSelected = -1;
  int FTop = 0;  // first row shown
  int FVisibleRows = 0;
  int FListTop = 2;
  QScrollBar* FScroll = nullptr;
  TStatusPanel* FStatus = nullptr;
  QPointer<TPopupForm> FChild;
  QPointer<TPopupForm> FParentWindow;
  // Closing this window's sub-menu window closes this one too (the chain
  // closes from its innermost window); cleared while a row under the mouse
  // replaces the sub-menu.
  bool FFreeWithChild = true;
  bool FClicking = false;
  // A press has come to the chain since it opened (kept by the top window):
  // the release of the press that opened the menu clicks nothing.
  bool FPressed = false;
};

}  // namespace ulvek
