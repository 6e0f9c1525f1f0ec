/*
 * Builds a popup menu from a tree of items and shows it either as a platform QMenu or as
 * self-painted windows, one for an open level. Popup runs the handlers, then measures the items,
 * places the root window and shows it; hovering or clicking a row with children opens the next
 * window, linked with its parent in both directions. The windows take colours, fonts and handlers
 * from the shared menu object. Mouse events are passed along the chain to the window under the
 * pointer, and closing a window normally ends the whole chain.
 */
#include "controls/UlvekMenuPopup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "controls/Dpi.h"
#include "controls/Glyphs.h"
#include "controls/HtmlLabel.h"
#include "controls/SvgEffects.h"

namespace ulvek {

namespace {

// Room left of the captions for the check mark in windows without images.
constexpr int kCheckColumnWidth = 20;

// Items that toggle while the window stays open, or show a check now, need
// room for the mark left of their captions (an image column has it already).
bool HasCheckColumn(const TUlvekMenuPopup* menu, TMenuItem* parent) {
  if (!menu || !parent || menu->LeftImages) return false;
  for (int i = 0; i < parent->Count(); ++i) {
    const TMenuItem* item = parent->Item(i);
    // KeepOpen items count even while unchecked: the window's width is fixed when it is built, and
    // a later click may check them with the window still open.
    if (item->Visible && !item->IsSeparator() && (item->Checked || item->KeepOpen)) return true;
  }
  return false;
}

}  // namespace

// --- items ---

TMenuItem* TMenuItem::Add(const QString& caption, std::function<void(TMenuItem*)> onClick) {
  auto* item = new TMenuItem(this);
  item->Caption = caption;
  item->OnClick = std::move(onClick);
  FItems.push_back(item);
  return item;
}

TMenuItem* TMenuItem::Insert(int index, const QString& caption, std::function<void(TMenuItem*)> onClick) {
  auto* item = new TMenuItem(this);
  item->Caption = caption;
  item->OnClick = std::move(onClick);
  // An index outside the list is clamped: -5 inserts at the front, one past Count() appends.
  FItems.insert(FItems.begin() + std::clamp(index, 0, Count()), item);
  return item;
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  const auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TMenuItem::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  TMenuItem* item = FItems[static_cast<size_t>(index)];
  // Taken off the list before it is deleted, so the list holds no dangling pointer while the
  // item's destructor runs.
  FItems.erase(FItems.begin() + index);
  delete item;
}

void TMenuItem::Clear() {
  for (TMenuItem* i : FItems) delete i;
  FItems.clear();
}

// --- placement ---

QPoint PopupPointAtControl(const QPoint& origin, const QSize& size, int position, int dx, int dy, bool& alignRight) {
  // An unknown position leaves the control's top left corner as the anchor. For a control at (100,
  // 200) sized 80 x 24, position 5 gives (180, 224) and asks for right alignment, so that the menu
  // ends at that x instead of starting there.
  QPoint p = origin;
  alignRight = false;
  switch (position) {
    case 0: p += QPoint(0, size.height()); break;
    case 1: p += QPoint(size.width(), size.height()); break;
    case 2: break;
    case 3: p += QPoint(size.width(), 0); break;
    case 4: p += QPoint(size.width() / 2, size.height() / 2); break;
    case 5:
      p += QPoint(size.width(), size.height());
      alignRight = true;
      break;
    default: break;
  }
  return p + QPoint(dx, dy);
}

int PopupTop(int y, int visibleRootItems, int popupCount, int rootCount, int screenHeight, int screenTop,
             int taskbarHeight) {
  // Works from an estimated height, not the window's real one. With y = 700, a screen 800 high at
  // top 0, no taskbar and 10 items that need no scrolling, the estimate is 100 + 220 + 5 = 325; it
  // does not fit below, so the top becomes 375. The result can be negative, which Popup raises to
  // 0.
  const int estimate = 100 + 22 * visibleRootItems + (rootCount <= popupCount ? 5 : 0);
  const bool fits = screenHeight + std::abs(screenTop) - taskbarHeight - y - estimate > 0;
  return fits ? y : y - estimate;
}

// --- menu ---

TUlvekMenuPopup::TUlvekMenuPopup(QObject* owner) : QObject(owner), FRoot(new TMenuItem(this)) {
  Font = QApplication::font();
  Font.setPointSize(DefaultFontSize);
  StatusFont = Font;
  StatusFont.setPointSize(DefaultFontSize + 2);
  if (auto* w = qobject_cast<QWidget*>(owner)) PopupForm = w->window();
}

TUlvekMenuPopup::~TUlvekMenuPopup() {
  CloseWindows();
  // The platform menu's parent is PopupForm, not this object, so it would otherwise outlive the
  // menu whose items it shows.
  delete FStandardMenu.data();
}

// Closed, not deleted at once: the call may come from a handler of one of
// the windows (an item's click opening the menu again).
void TUlvekMenuPopup::CloseWindows() {
  if (FWindow) {
    TPopupForm* w = FWindow;
    // Cleared before the close, so a window opened by a handler during the close is not forgotten
    // afterwards. Closing the root window takes its sub-menu windows along through closeEvent.
    FWindow = nullptr;
    w->close();
  }
}

void TUlvekMenuPopup::RepaintWindows() {
  for (TPopupForm* w = FWindow; w; w = w->Child()) w->RepaintWindow();
}

QSize TUlvekMenuPopup::MeasureItem(TMenuItem* item, int rootCount) const {
  if (!item->Visible) return QSize(1, 1);
  if (item->IsSeparator()) return QSize(1, 6);
  int w = 0, h = 0;
  if (OnMeasure) OnMeasure(w, h, 0, 0, item);
  const QFontMetrics fm(Font);
  const int s = item->ShortCut.isEmpty() ? 0 : fm.horizontalAdvance(item->ShortCut);
  QRect text = fm.boundingRect(item->Caption);
  bool wrapped = false;
  // Width that captions can't use: the scroll bar, when the root has more than PopupCount items,
  // and 36 for check boxes.
  const int r = (rootCount > PopupCount ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0) +
                (DrawCheckbox ? 36 : 0);
  // A negative MaxWidth means no limit. With MaxWidth 200, r = 36 and a shortcut 50 wide, a
  // caption 260 wide is wrapped into 114; the lower bound of 1 keeps the rectangle valid when the
  // shortcut takes all the room.
  if (MaxWidth >= 0 && text.width() > MaxWidth - r) {
    text = fm.boundingRect(QRect(0, 0, std::max(1, MaxWidth - s - r), 100000), Qt::TextWordWrap, item->Caption);
    wrapped = true;
  }
  w = text.width() + 40 + s + (LeftImages ? 20 : 0) + (item->Count() > 0 ? 16 : 0);
  if (w < MinWidth) w = MinWidth;
  h = std::max(text.height() + 16, 23) - (wrapped ? 8 : 0);
  // Called after MinWidth and the minimum height are applied, so the handler has the last word on
  // the row's size.
  if (OnMeasure) OnMeasure(w, h, 20, text.width(), item);
  return QSize(w, h);
}

void TUlvekMenuPopup::Popup(int x, int y) {
  // Sizes go back to the default before the handlers run, so a handler can choose others for this
  // popup; they are read when the window is built.
  Font.setPointSize(DefaultFontSize);
  StatusFont.setPointSize(DefaultFontSize + 2);
  if (BeforePopup) BeforePopup();
  // OnPopup runs for the platform menu too (as that menu's own popup event)
  if (OnPopup) OnPopup();
  // Cancel works for one popup: a handler sets it, and it is cleared here so that the next call
  // opens normally.
  if (Cancel) {
    Cancel = false;
    return;
  }
  if (FPopupMode == TPopupMode::pmStandard) {
    PopupStandard(x, y);
    return;
  }
  if (!PopupForm) PopupForm = QApplication::activeWindow();
  CloseWindows();
  // Built after the handlers, so items they add or change are included. The constructor also sizes
  // the window, which the placement below needs.
  FWindow = new TPopupForm(this, FRoot, 0);
  int visible = 0;
  for (int i = 0; i < FRoot->Count() && i <= PopupCount; ++i) visible += FRoot->Item(i)->Visible ? 1 : 0;
  const QScreen* screen = PopupForm ? PopupForm->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 100000, 100000);
  int top = PopupTop(y, visible, PopupCount, FRoot->Count(), area.height(), area.top(), 0);
  if (top < 0) top = 0;
  int left = AlignRight ? x - FWindow->width() : x;
  // Pushed back from the right edge with a gap of 4: on a screen ending at 1919, a window 200 wide
  // asked for at 1800 goes to 1919 - 200 - 4 = 1715.
  if (left + FWindow->width() > area.right()) left = area.right() - FWindow->width() - 4;
  FWindow->move(left, top);
  FWindow->show();
  FWindow->setFocus();
}

void TUlvekMenuPopup::PopupStandard(int x, int y) {
  delete FStandardMenu.data();
  auto* menu = new QMenu(PopupForm);
  menu->setObjectName(QStringLiteral("standard_menu"));
  // popup() returns at once, so the menu has to live on the heap and free itself when it closes;
  // FStandardMenu then reads as null, and deleting that does nothing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  FillStandardMenu(menu, FRoot);
  FStandardMenu = menu;
  // Before it is shown the menu has no final width, so right alignment goes by the size hint.
  menu->popup(QPoint(AlignRight ? x - menu->sizeHint().width() : x, y));
}

// The items as platform menu entries: the shortcut text after a tab (shown,
// not bound), sub-menus for items with children.
void TUlvekMenuPopup::FillStandardMenu(QMenu* menu, TMenuItem* parent) {
  // Calls itself for items with children; those entries get no click handler, since choosing them
  // just opens the sub-menu.
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* item = parent->Item(i);
    if (!item->Visible) continue;
    if (item->IsSeparator()) {
      menu->addSeparator();
      continue;
    }
    const QString text = item->ShortCut.isEmpty() ? item->Caption : item->Caption + u'\t' + item->ShortCut;
    QIcon icon;
    if (Images && item->ImageIndex >= 0) {
      const QByteArray svg = Images->SvgText(item->ImageIndex);
      if (!svg.isEmpty()) icon = QIcon(QPixmap::fromImage(RenderSvg(svg, QSize(16, 16))));
    }
    if (item->Count() > 0) {
      QMenu* sub = menu->addMenu(icon, text);
      sub->setEnabled(item->Enabled);
      FillStandardMenu(sub, item);
      continue;
    }
    QAction* action = menu->addAction(icon, text);
    action->setEnabled(item->Enabled);
    // The state is copied from the item when the menu is filled, and the menu is filled anew for
    // each popup, so the item stays the source of truth.
    action->setCheckable(item->Checked);
    action->setChecked(item->Checked);
    // The item may be deleted while the platform menu is open; the guard turns a late choice into
    // nothing. Passing this as the context also drops the connection when the menu object goes.
    QPointer<TMenuItem> guard(item);
    connect(action, &QAction::triggered, this, [guard] {
      if (guard) guard->Click();
    });
  }
}

void TUlvekMenuPopup::PopupAtControl(QWidget* control, int position, int dx, int dy) {
  bool right = false;
  const QPoint p = PopupPointAtControl(control->mapToGlobal(QPoint(0, 0)), control->size(), position, dx, dy, right);
  // Other positions leave the caller's AlignRight as it is. It has to be set before Popup, which
  // reads it to place the window.
  if (right) AlignRight = true;
  Popup(p.x(), p.y());
}

// --- status bar ---

TStatusPanel::TStatusPanel(TUlvekMenuPopup* menu, QWidget* parent) : QWidget(parent), FMenu(menu) {
  setObjectName(QStringLiteral("status_panel"));
}

QFont TStatusPanel::TextFont() const {
  QFont f = FMenu->StatusFont;
  f.setBold(true);
  return f;
}

int TStatusPanel::NeededHeight() {
  // Besides answering the height this records FWrapped and shows or hides the HTML label, and
  // paintEvent relies on both. It must therefore run again after the status text, fonts or width
  // change, before the next paint.
  FWrapped = false;
  const QString html = FMenu->StatusBarHTMLText();
  if (!html.isEmpty()) {
    // Made on first need and kept for later texts; HTML text takes precedence over plain text.
    if (!FHtml) {
      FHtml = new THtmlLabel(this);
      FHtml->setObjectName(QStringLiteral("status_html"));
      FHtml->SetBorders(QMargins(4, 4, 4, 4));
      FHtml->SetAutoHeight(true);
    }
    FHtml->setFont(FMenu->Font);
    FHtml->SetColor(FMenu->StatusBackGroundColor);
    FHtml->SetFontColor(FMenu->FontColor);
    FHtml->setGeometry(0, 0, width(), FHtml->height());
    FHtml->SetText(html);
    FHtml->show();
    // The 2 extra pixels leave the coloured line at the bottom of the bar uncovered.
    return FHtml->height() + 2;
  }
  if (FHtml) FHtml->hide();
  const QString text = FMenu->StatusBarText();
  if (text.isEmpty()) return FMenu->StatusBarHeight;
  const QFontMetrics fm(TextFont());
  const int area = width() - 16;
  const int textWidth = fm.horizontalAdvance(text);
  // One line is kept when the text fits the bar less 8 on either side, or is no wider than
  // MaxWidth. A negative MaxWidth makes the second test fail: in a bar 204 wide the area is 188,
  // and a text of 250 is wrapped.
  if (textWidth <= area || textWidth <= FMenu->MaxWidth) return FMenu->StatusBarHeight;
  FWrapped = true;
  // The 8 matches the 4 above and 4 below that paintEvent takes off for wrapped text.
  return fm.boundingRect(QRect(0, 0, std::max(1, area), 100000), Qt::TextWordWrap, text).height() + 8;
}

void TStatusPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(FMenu->StatusBackGroundColor));
  p.fillRect(QRect(0, height() - 2, width(), 2), ToQColor(FMenu->LeftColumnColor));
  if (FHtml && !FHtml->isHidden()) return;
  const QString text = FMenu->StatusBarText();
  if (text.isEmpty()) return;
  p.setFont(TextFont());
  p.setPen(ToQColor(FMenu->StatusFontColor));
  if (FWrapped) {
    // centred, but a word longer than the bar starts at 8 and runs out on the right
    const QRect area = rect().adjusted(8, 4, -8, -4);
    // Centring an overlong word pushes its start past the left edge. If the area starts at 8 and
    // the needed rectangle at -12, the text moves right by 20; text that fits isn't moved.
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const QRect needed = p.fontMetrics().boundingRect(area, flags, text);
    p.drawText(area.translated(std::max(0, area.left() - needed.left()), 0), flags, text);
  } else p.drawText(rect().adjusted(8, 0, -8, -2), Qt::AlignCenter | Qt::TextSingleLine, text);
}

// --- window ---

TPopupForm::TPopupForm(TUlvekMenuPopup* menu, TMenuItem* parentItem, int level)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      FMenu(menu),
      FParentItem(parentItem),
      FLevel(level) {
  setObjectName(QStringLiteral("popup_level%1").arg(level));
  setAttribute(Qt::WA_DeleteOnClose);
  // Without tracking, moves would arrive only while a button is held, and rows would not follow
  // the pointer.
  setMouseTracking(true);
  const int count = parentItem->Count();
  // a separator with nothing visible after it is not shown
  int lastVisible = -1;
  // With a caption, a separator and then a hidden item, this stays at 0, so the separator at 1 is
  // dropped.
  for (int i = 0; i < count; ++i)
    if (parentItem->Item(i)->Visible && !parentItem->Item(i)->IsSeparator()) lastVisible = i;
  const bool checkColumn = HasCheckColumn(menu, parentItem);
  int widest = 0, height = 0, lastChecked = -1;
  for (int i = 0; i < count; ++i) {
    TMenuItem* item = parentItem->Item(i);
    const bool shown = item->Visible && !(item->IsSeparator() && i > lastVisible);
    // Rows that aren't shown are measured through this invisible item and come out 1 x 1. They
    // stay in FRows, which keeps row indexes equal to item indexes.
    TMenuItem hidden;
    hidden.Visible = false;
    const QSize sz = menu->MeasureItem(shown ? item : &hidden, menu->Items()->Count());
    widest = std::max(widest, sz.width() + (shown && checkColumn ? kCheckColumnWidth : 0));
    if (i < menu->PopupCount) height += sz.height();
    FRows.push_back({item, shown, sz.height()});
    // The last checked item wins and becomes the first selection; -1 starts with none.
    if (item->Checked) lastChecked = i;
  }
  bool breaks = false;
  // Starts at 1 because a break on the first row has no column to end; LayOutColumns leaves that
  // one out as well.
  for (int i = 1; i < count; ++i)
    if (FRows[static_cast<size_t>(i)].Shown && parentItem->Item(i)->Break != TMenuBreak::mbNone) breaks = true;
  if (breaks) {
    // columns instead of scrolling: every row is shown
    FVisibleRows = count;
    if (level == 0 && menu->StatusBarVisible) {
      FStatus = new TStatusPanel(menu, this);
      FListTop = menu->StatusBarHeight - 1;
    }
    LayOutColumns(FListTop);
    // The bar is placed after the columns because they decide the window's width.
    if (FStatus) FStatus->setGeometry(0, 0, width(), menu->StatusBarHeight);
    UpdateStatusPanel();
    SetItemIndex(lastChecked);
    return;
  }
  FVisibleRows = std::min(count, menu->PopupCount);
  int width = widest;
  if (count > menu->PopupCount) {
    FScroll = new QScrollBar(Qt::Vertical, this);
    // The value is the index of the first row on view: 30 items with a PopupCount of 20 scroll
    // from 0 to 10.
    FScroll->setRange(0, count - menu->PopupCount);
    connect(FScroll, &QScrollBar::valueChanged, this, [this](int v) {
      FTop = v;
      update();
    });
    width += FScroll->sizeHint().width() + 16;
  }
  // Sets the width rather than capping it: a menu with narrow captions is widened to MaxWidth too.
  // The 4 added later is the margin of 2 on either side that RowRect leaves free.
  if (menu->MaxWidth >= 0) width = menu->MaxWidth;
  if (level == 0 && menu->StatusBarVisible) {
    FStatus = new TStatusPanel(menu, this);
    FStatus->setGeometry(0, 0, width + 4, menu->StatusBarHeight);
    FListTop = menu->StatusBarHeight - 1;
    resize(width + 4, height + 1 + menu->StatusBarHeight);
  } else {
    resize(width + 4, height + 4);
  }
  if (FScroll)
    FScroll->setGeometry(width + 2 - FScroll->sizeHint().width(), FListTop, FScroll->sizeHint().width(), height);
  // Runs once the size and the scroll bar are set, since it changes both. The selection comes
  // last, as it may have to scroll.
  UpdateStatusPanel();
  SetItemIndex(lastChecked);
}

TPopupForm::~TPopupForm() {
  // Covers deletion without a close. The child's back link is cut first, so its destructor doesn't
  // write to this window while it is being destroyed; the parent and the menu likewise lose their
  // pointers to it.
  if (FChild) {
    FChild->FParentWindow = nullptr;
    delete FChild.data();
  }
  if (FParentWindow) FParentWindow->FChild = nullptr;
  if (FMenu && FMenu->FWindow == this) FMenu->FWindow = nullptr;
}

// Closing a window closes its sub-menu window, and its parent window unless
// the parent is only swapping sub-menus: Escape or a click in the innermost
// window ends the whole chain.
void TPopupForm::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  // Both links are cut before the neighbour is closed. Otherwise its own closeEvent would find
  // this window and try to close it again.
  if (TPopupForm* child = FChild) {
    FChild = nullptr;
    child->FParentWindow = nullptr;
    child->close();
  }
  if (TPopupForm* parent = FParentWindow) {
    FParentWindow = nullptr;
    parent->FChild = nullptr;
    if (parent->FFreeWithChild) parent->close();
  }
  if (FMenu && FMenu->FWindow == this) FMenu->FWindow = nullptr;
}

// The status bar takes the height its text needs; the rows and the window
// follow it.
void TPopupForm::UpdateStatusPanel() {
  if (!FStatus) return;
  // Works on the difference, so it can be repeated: a bar of 25 that needs 43 moves the list top
  // and the window height by 18, and a shorter text later takes it back.
  const int diff = FStatus->NeededHeight() - FStatus->height();
  if (diff == 0) return;
  FStatus->resize(FStatus->width(), FStatus->height() + diff);
  FListTop += diff;
  resize(width(), height() + diff);
  if (FScroll) FScroll->move(FScroll->x(), FListTop);
}

void TPopupForm::RepaintWindow() {
  // Measured before the repaint is requested, so the paint finds the right height and wrapping.
  UpdateStatusPanel();
  if (FStatus) FStatus->update();
  update();
}

void TPopupForm::LayOutColumns(int listTop) {
  FCells.assign(FRows.size(), QRect());
  FColumns.clear();
  std::vector<int> widths;
  int x = 2, y = listTop, bottom = listTop, start = 0;
  // A column's width is known when its last row has been placed. Cells are therefore laid out with
  // width 0 first; this gives the rows from start up to end the widest width and moves x to the
  // next column.
  const auto closeColumn = [&](int end) {
    int w = 0;
    for (int k = start; k < end; ++k)
      w = std::max(w, FMenu->MeasureItem(RowItem(k), FMenu->Items()->Count()).width() +
                          (HasCheckColumn(FMenu, FParentItem) ? kCheckColumnWidth : 0));
    if (FMenu->MinWidth > 0) w = std::max(w, FMenu->MinWidth);
    for (int k = start; k < end; ++k) FCells[static_cast<size_t>(k)].setWidth(w);
    x += w;
  };
  FColumns.push_back({2, false});
  for (int i = 0; i < RowCount(); ++i) {
    const TRow& row = FRows[static_cast<size_t>(i)];
    if (i > 0 && row.Shown && RowItem(i)->Break != TMenuBreak::mbNone) {
      closeColumn(i);
      const bool bar = RowItem(i)->Break == TMenuBreak::mbBarBreak;
      // One pixel is kept for the line that paintEvent draws at Left - 1: a first column 120 wide
      // ends at x = 122, the line goes there and the next column starts at 123.
      if (bar) x += 1;
      FColumns.push_back({x, bar});
      start = i;
      y = listTop;
    }
    // Rows not shown get no height here, unlike the 1 pixel they take in the scrolling layout.
    FCells[static_cast<size_t>(i)] = QRect(FColumns.back().Left, y, 0, row.Shown ? row.Height : 0);
    if (row.Shown) y += row.Height;
    bottom = std::max(bottom, y);
  }
  closeColumn(RowCount());
  resize(x + 2, bottom + 2);
}

int TPopupForm::RowColumn(int i) const {
  if (FColumns.empty() || i < 0 || i >= RowCount()) return 0;
  int column = 0;
  // Column left edges grow from left to right, so the last one at or before the cell's left edge
  // is its column.
  for (size_t c = 0; c < FColumns.size(); ++c)
    if (FCells[static_cast<size_t>(i)].left() >= FColumns[c].Left) column = static_cast<int>(c);
  return column;
}

// Finds the row in the neighbouring column whose middle is nearest in height; on a tie the earlier
// one stays. Answers -1 without columns, without a selection and past the outer columns.
int TPopupForm::RowBesides(int i, int step) const {
  if (FColumns.empty() || i < 0) return -1;
  const int target = RowColumn(i) + step;
  if (target < 0 || target >= ColumnCount()) return -1;
  const int y = FCells[static_cast<size_t>(i)].center().y();
  int best = -1, bestDistance = 0;
  for (int k = 0; k < RowCount(); ++k) {
    if (RowColumn(k) != target || !RowShown(k) || RowItem(k)->IsSeparator()) continue;
    const int d = std::abs(FCells[static_cast<size_t>(k)].center().y() - y);
    if (best < 0 || d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return best;
}

QRect TPopupForm::RowRect(int i) const {
  if (!FCells.empty()) return i >= 0 && i < RowCount() ? FCells[static_cast<size_t>(i)] : QRect();
  // Rows scrolled out of view get an empty rectangle, so RowAt can't hit them. Heights are added
  // up from FTop because rows may differ in height.
  if (i < FTop || i >= FTop + FVisibleRows) return {};
  int y = FListTop;
  for (int k = FTop; k < i; ++k) y += FRows[static_cast<size_t>(k)].Height;
  const int w = width() - 4 - (FScroll ? FScroll->width() : 0);
  return QRect(2, y, w, FRows[static_cast<size_t>(i)].Height);
}

int TPopupForm::RowAt(const QPoint& p) const {
  // The row found may be a separator or one not shown; ClickRow turns those down.
  for (int i = FTop; i < FTop + FVisibleRows && i < RowCount(); ++i)
    if (RowRect(i).contains(p)) return i;
  return -1;
}

void TPopupForm::SetItemIndex(int i) {
  FSelected = i;
  if (i >= 0) EnsureVisible(i);
  update();
}

void TPopupForm::EnsureVisible(int i) {
  if (!FScroll) return;
  // Scrolls no further than needed, and setting the value updates FTop through the scroll bar's
  // signal. With 10 rows on view, row 15 gives 15 - 10 + 1 = 6, which shows 6 to 15.
  if (i < FTop) FScroll->setValue(i);
  if (i >= FTop + FVisibleRows) FScroll->setValue(i - FVisibleRows + 1);
}

void TPopupForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(FMenu->BackGroundColor));
  const QFontMetrics fm(FMenu->Font);
  const bool checkColumn = HasCheckColumn(FMenu, FParentItem);
  for (int i = FTop; i < FTop + FVisibleRows && i < RowCount(); ++i) {
    const TRow& row = FRows[static_cast<size_t>(i)];
    QRect r = RowRect(i);
    // Painted before the test for shown rows, so the strip has no gaps where a hidden row takes
    // its pixel.
    if (FMenu->LeftImages) p.fillRect(QRect(r.left(), r.top(), 24, r.height()), ToQColor(FMenu->LeftColumnColor));
    if (!row.Shown) continue;
    if (i == FSelected && !row.Item->IsSeparator())
      p.fillRect(r.adjusted(FMenu->LeftImages ? 20 : 0, 0, 0, 0), ToQColor(FMenu->SelectedColor));
    QRect text = r.adjusted(FMenu->LeftImages ? 20 : checkColumn ? kCheckColumnWidth : 0, 0, 0, 0);
    QRect check(r.left(), r.top(), 24, r.height());
    const QByteArray image = FMenu->LeftImages && FMenu->Images && row.Item->ImageIndex >= 0
                                 ? FMenu->Images->SvgText(row.Item->ImageIndex)
                                 : QByteArray();
    if (!image.isEmpty()) {
      QRect column(r.left(), r.top(), 24, r.height());
      // OnDraw gets true for the image and false for the caption; when it returns true it has done
      // the drawing and the built-in one is skipped.
      if (!(FMenu->OnDraw && FMenu->OnDraw(p, column, row.Item, true))) {
        const int side = std::min({ScaleValue(FMenu->ImageHeight, GetScaleFactor(this)), 24, r.height()});
        DrawSvg(p, QRect(column.center().x() - side / 2 + 1, column.center().y() - side / 2 + 1, side, side), image,
                row.Item->Enabled ? 1.0 : kDisabledSaturation, row.Item->Enabled ? 1.0 : 0.5);
      }
      check = QRect(r.right() - 19, r.top(), 20, r.height());  // the check mark moves to the right
    }
    if (row.Item->Checked)
      DrawGlyph(p, check, kMDL2Font, kMenuCheckGlyph, ToQColor(FMenu->ArrowColor),
                PointsToPixels(11, GetControlPPI(this)), Qt::AlignCenter);
    if (row.Item->IsSeparator()) {
      p.setPen(ToQColor(FMenu->DelimeterColor));
      p.drawLine(text.left() + 8, r.top() + 3, text.right() - 4, r.top() + 3);
      continue;
    }
    // Arrow, shortcut and caption share the row from right to left: each of the first two cuts its
    // width off the rectangle, so the caption can't run under them.
    if (row.Item->Count() > 0) {
      DrawGlyph(p, QRect(text.right() - 16, r.top(), 16, r.height()), kMDL2Font, kSubMenuGlyph,
                ToQColor(FMenu->ArrowColor), PointsToPixels(7, GetControlPPI(this)), Qt::AlignCenter);
      text.setRight(text.right() - 16);
    }
    text.adjust(8, 0, -8, 0);
    p.setPen(ToQColor(row.Item->Enabled ? FMenu->FontColor : FMenu->DisabledFontColor));
    if (!row.Item->ShortCut.isEmpty()) {
      QFont bold = FMenu->Font;
      bold.setBold(true);
      p.setFont(bold);
      p.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, row.Item->ShortCut);
      text.setRight(text.right() - QFontMetrics(bold).horizontalAdvance(row.Item->ShortCut) - 16);
    }
    p.setFont(FMenu->Font);
    if (FMenu->OnDraw && FMenu->OnDraw(p, text, row.Item, false)) continue;
    const bool wrap = FMenu->MaxWidth >= 0 && fm.horizontalAdvance(row.Item->Caption) > FMenu->MaxWidth - 36;
    p.drawText(wrap ? text.adjusted(0, 4, 0, 0) : text,
               wrap ? Qt::TextWordWrap | Qt::AlignLeft : Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               row.Item->Caption);
  }
  for (const TColumn& column : FColumns)
    if (column.Bar) {
      p.setPen(ToQColor(FMenu->DelimeterColor));
      p.drawLine(column.Left - 1, FListTop, column.Left - 1, height() - 3);
    }
  // Drawn last, so that image strips, selection and column lines don't cover the border.
  p.setPen(ToQColor(FMenu->MenuBorderColor));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The newest window of a chain receives the mouse for all of them (it holds
// the grab); each event goes on to the window under the pointer.
TPopupForm* TPopupForm::WindowAt(const QPoint& globalPos) {
  TPopupForm* found = nullptr;
  for (TPopupForm* w = TopWindow(); w; w = w->FChild)
    if (w->isVisible() && w->geometry().contains(globalPos)) found = w;  // the innermost wins
  return found;
}

void TPopupForm::mouseMoveEvent(QMouseEvent* e) {
  const QPoint global = e->globalPosition().toPoint();
  if (TPopupForm* w = WindowAt(global)) w->MouseMoved(w->mapFromGlobal(global));
}

void TPopupForm::MouseMoved(const QPoint& pos) {
  const int i = RowAt(pos);
  if (i < 0 || i == FSelected) return;
  SetItemIndex(i);
  if (FChild && FChild->FParentItem != RowItem(i)) {
    // The child's closeEvent would close its parent too, so the flag is lowered while sub-menus
    // are swapped. That event also clears FChild, which lets the test below open the new sub-menu.
    FFreeWithChild = false;  // this window stays
    FChild->close();
    FFreeWithChild = true;
  }
  if (RowItem(i)->Count() > 0 && !FChild) OpenChild(i);
}

TPopupForm* TPopupForm::TopWindow() {
  TPopupForm* top = this;
  while (top->FParentWindow) top = top->FParentWindow;
  return top;
}

void TPopupForm::mousePressEvent(QMouseEvent* e) {
  if (WindowAt(e->globalPosition().toPoint())) {
    // Kept on the top window because press and release may reach different windows of the chain.
    TopWindow()->FPressed = true;
    e->accept();
    return;
  }
  QWidget::mousePressEvent(e);  // outside every window: the popup closes (and its chain)
}

void TPopupForm::mouseReleaseEvent(QMouseEvent* e) {
  // the button that opened the menu (a right click opens it on the press,
  // under the pointer near the screen's edges) is let go: nothing is chosen
  if (!TopWindow()->FPressed) return;
  const QPoint global = e->globalPosition().toPoint();
  TPopupForm* w = WindowAt(global);
  if (!w) return;
  const int i = w->RowAt(w->mapFromGlobal(global));
  // The row is looked up where the button is let go, so a press on one row and a release on
  // another chooses the second.
  if (i >= 0) w->ClickRow(i);
}

void TPopupForm::wheelEvent(QWheelEvent* e) {
  // One wheel notch is 120 and moves one row; turning up is positive and lowers the value. The
  // scroll bar keeps it within its range.
  if (FScroll) FScroll->setValue(FScroll->value() - e->angleDelta().y() / 120);
}

void TPopupForm::keyPressEvent(QKeyEvent* e) {
  // the first row from one on, in a direction, that can be chosen
  const auto choosable = [this](int from, int step) {
    for (int i = from; i >= 0 && i < RowCount(); i += step)
      if (RowShown(i) && !RowItem(i)->IsSeparator()) return i;
    return -1;
  };
  switch (e->key()) {
    case Qt::Key_Home:
    case Qt::Key_End: {
      const bool home = e->key() == Qt::Key_Home;
      const int i = choosable(home ? 0 : RowCount() - 1, home ? 1 : -1);
      if (i >= 0) SetItemIndex(i);
      return;
    }
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
      // a page as a list box takes it: the rows shown less one
      const int step = e->key() == Qt::Key_PageDown ? 1 : -1;
      const int page = std::max(1, FVisibleRows - 1);
      // With 10 rows on view a page is 9: from row 3 Page Down aims at 12, clamped to the last
      // row. If nothing can be chosen from there on, the search turns back.
      const int from = FSelected < 0 ? (step > 0 ? 0 : RowCount() - 1) : FSelected + step * page;
      const int target = std::clamp(from, 0, std::max(0, RowCount() - 1));
      int i = choosable(target, step);
      if (i < 0) i = choosable(target, -step);
      if (i >= 0) SetItemIndex(i);
      return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (FSelected >= 0) ClickRow(FSelected);
      return;
    case Qt::Key_Escape: close(); return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      // across the columns of a menu with column breaks
      const int i = RowBesides(FSelected, e->key() == Qt::Key_Right ? 1 : -1);
      if (i >= 0) SetItemIndex(i);
      else QWidget::keyPressEvent(e);
      return;
    }
    case Qt::Key_Down:
    case Qt::Key_Up: {
      const int step = e->key() == Qt::Key_Down ? 1 : -1;
      // Stops at either end without wrapping. With no selection (-1) Down starts at row 0, while
      // Up finds nothing.
      for (int i = FSelected + step; i >= 0 && i < RowCount(); i += step)
        if (RowShown(i) && !RowItem(i)->IsSeparator()) {
          SetItemIndex(i);
          break;
        }
      return;
    }
    default: QWidget::keyPressEvent(e);
  }
}

void TPopupForm::OpenChild(int i) {
  auto* child = new TPopupForm(FMenu, RowItem(i), FLevel + 1);
  // Linked both ways before it is shown, so mouse routing and closing already treat it as part of
  // the chain.
  child->FParentWindow = this;
  FChild = child;
  const QRect r = RowRect(i);
  QPoint at = mapToGlobal(QPoint(width(), r.top() - 2));
  const QScreen* s = screen();
  // When there is no room on the right, the sub-menu goes to the left side, its right edge at this
  // window's left edge.
  if (s && at.x() + child->width() > s->geometry().right()) at.setX(mapToGlobal(QPoint(0, 0)).x() - child->width());
  child->move(at);
  child->show();
}

void TPopupForm::ClickRow(int i) {
  // FClicking keeps a second click out while an item's handler runs, for instance when that
  // handler processes events itself.
  if (FClicking || i < 0 || i >= RowCount()) return;
  TMenuItem* item = RowItem(i);
  if (!RowShown(i) || item->IsSeparator() || !item->Enabled || item->Caption.isEmpty()) return;
  if (item->Count() > 0) {
    // An item with children opens its sub-menu and its own click handler isn't run; a sub-menu
    // already open is left alone.
    if (!FChild) OpenChild(i);
    return;
  }
  FClicking = true;
  if (item->KeepOpen) {
    item->Click();
    FClicking = false;
    // The handler may have changed Checked, so the rows are painted again.
    update();
    return;
  }
  // the window closes (and its chain with it), then the item runs
  close();
  // Uses the local pointer and touches no member of the window, which is already closed and due
  // for deletion.
  item->Click();
}

}  // namespace ulvek
