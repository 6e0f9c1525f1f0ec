#pragma once
// An owner-drawn strip of tabs: tabs size themselves to their captions, can
// carry a close glyph, be hidden and be reordered by dragging. When they do
// not fit, the strip scrolls to keep the active tab in view and shows arrows
// (and, with a menu, a button that lists every tab) at its right end.
// Sizes are designed at 96 PPI and scaled by the strip's scale factor.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "controls/Colors.h"
#include "controls/Drawing.h"

#include <QMenu>

class QMimeData;

namespace ulvek {

// The glyphs (Segoe MDL2 Assets) of the close button and the scroll and list buttons.
constexpr char32_t kCloseGlyph = 0xEB90, kLeftGlyph = 0xEDD9, kRightGlyph = 0xEDDA, kDropGlyph = 0xEDDC;

class TUlvekTabSet;

class TUlvekTab {
 public:
  explicit TUlvekTab(TUlvekTabSet* set);
  int Tag = 0;
  QString Name, Title, Notes;
  int Width = 100;
  bool Active = false;
  TRect TabRect;

  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  int Index() const;
  // Width the tab takes in the strip (0 when hidden).
  int GetWidth() const;
  // Caption set without repainting (used while adding).
  void SetCaptionQuiet(const QString& caption) { caption_ = caption; }

 private:
  TUlvekTabSet* set_;
  bool visible_ = true;
  QString caption_;
  bool autoSize_ = true;
};

class TUlvekTabListCollection {
 public:
  explicit TUlvekTabListCollection(TUlvekTabSet* set) : set_(set) {}
  int Count() const { return static_cast<int>(items_.size()); }
  TUlvekTab* GetTab(int index) const;
  TUlvekTab* Add();
  void Delete(int index);
  int IndexOf(const TUlvekTab* tab) const;
  // Moves a tab when both indexes are valid and differ, then repaints.
  void MoveTab(int from, int to);
  int GetTabWidth(int index) const;
  int GetAllTabWidth() const;
  // P0 and P1: the control-panel widths without and with the arrows.
  void GetPossibleControlPanelWidth(int& p0, int& p1) const;

 private:
  TUlvekTabSet* set_;
  std::vector<std::unique_ptr<TUlvekTab>> items_;
};

struct TTabPosition {
  int Index = 0;
  TRect Rect;
  int Width = 0;
  bool Visible = false;
};

struct TSpan {
  int From = 0, To = 0;
  bool Shown() const { return From > 0; }
};

enum TTabHover : int { thLeft = 0, thRight = 1, thDropDown = 2, thNone = 3 };

class TUlvekMenuPopup;

class TUlvekTabSet : public QWidget {
  Q_OBJECT
 public:
  explicit TUlvekTabSet(QWidget* parent = nullptr);
  ~TUlvekTabSet() override;

  int Rounded = 0;
  std::function<void()> OnDropDown;
  QPointer<QMenu> DropDownMenu;
  // The program's own menu as the drop-down (used when set, before DropDownMenu).
  QPointer<TUlvekMenuPopup> DropDownPopup;
  bool HasDropDown() const { return !DropDownPopup.isNull() || !DropDownMenu.isNull(); }
  bool EnableDrag = false;
  bool ShowCloseButton = false;
  bool ShowCloseButtonOnlyActiveTab = false;
  int DefaultTabWidth = 100;
  TColor ActiveTabColor = clGray;
  TColor InActiveTabColor = clWhite;
  TColor ActiveTabBorderColor = clGray;
  TColor InActiveTabBorderColor = clGray;
  TColor BackGroundColor = clWhite;
  TColor CloseButtonColor = clGray;
  TColor ControlColor = clGray;
  TColor FontColor = clBlack;
  int LeftBorder = 12;
  int Margin = 6;
  std::function<void()> OnChange;
  std::function<void(int fromTab, int toTab, bool& allowChange)> OnTabChanging;
  std::function<void(int tabIndex, bool& allow)> OnTabClose;
  // Drags over the strip: the handler says whether a drop is welcome (a
  // draggable strip accepts every drop, see DragOver).
  std::function<void(QObject* source, const QMimeData* data, const QPoint& point, bool& accept)> OnDragOver;
  // A drop on the strip, from another control or a tab of its own (source the tab set).
  std::function<void(QObject* source, const QPoint& point)> OnDragDrop;

  TUlvekTabListCollection* TabList() const { return tabs_.get(); }
  int ActiveTabIndex() const { return activeTabIndex_; }
  void SetActiveTabIndex(int index);
  TUlvekTab* AddTab(const QString& caption);
  void CloseTab(int index);
  // Activation and scrolling without events.
  void SelectTab(int index);
  void SelectNextTab(bool previous);
  void StepTab(bool next);
  TUlvekTab* TabAt(const QPoint& p);
  void ShowTabMenu();
  void MenuClick(int tabIndex);

  // Geometry, for painting and hit testing.
  int ScaledMargin() const;
  int GlyphWidth() const;
  int CloseGlyphWidth() const;
  bool ShowsCloseGlyph(const TUlvekTab* tab) const;
  std::vector<TTabPosition> CalcTabPositions();
  void ControlPanelSpans(TSpan& left, TSpan& right, TSpan& dropDown) const;
  TTabHover HitTest(int x) const;
  TRect CloseGlyphRect(const TUlvekTab* tab) const;
  int ScrollOffset() const { return offset_; }
  TTabHover HoverState() const { return hover_; }
  TUlvekTab* DraggedTab() const { return dragged_; }
  // The colour an arrow or the drop-down button is drawn in now.
  TColor ControlGlyphColor(TTabHover button) const;
  // Whether a drag from the source may drop here.
  bool DragOver(QObject* source, const QMimeData* data, const QPoint& p);
  // A drop at a point: the dragged tab of the strip's own drag moves there.
  void DragDrop(QObject* source, const QPoint& p);
  // Starts dragging a tab (after the button was held long enough).
  void BeginDrag(TUlvekTab* tab);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dropEvent(QDropEvent*) override;

 private:
  void EndTabDrag();
  friend class TUlvekTab;
  void ClickTab(TUlvekTab* tab, const QPoint& p);
  bool Changing(int from, int to);
  void DrawTab(QPainter& p, const TTabPosition& pos);
  void DrawControlPanel(QPainter& p);

  std::unique_ptr<TUlvekTabListCollection> tabs_;
  int activeTabIndex_ = -1;
  int offset_ = 0;
  TTabHover hover_ = thNone;
  TUlvekTab* dragged_ = nullptr;
  // A press on a tab of a draggable strip waits to see whether it becomes a drag.
  TUlvekTab* pressTab_ = nullptr;
  QPoint pressPoint_;
  QTimer dragTimer_;
  bool dragging_ = false;
};

}  // namespace ulvek
