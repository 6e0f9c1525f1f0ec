/*
 * Lays out a filter panel with a gradient header, a scrolling area of filter rows and a footer
 * with three buttons, and keeps their colours, fonts and texts current. Setters store a value and
 * pass it on to the widgets. Rows are not kept in a list: Rows() collects them from the children
 * of rowsContainer_, and the parts of a row are recognised by their "tag" property. A text changed
 * in TFilterUI calls OnChange, through which the panel rewrites its captions. The buttons only
 * forward to callbacks, so applying, clearing and restoring are up to whoever sets those.
 */
#include "views/widgets/CustomFilterPanel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "controls/AlignLayout.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "platform/Rounding.h"

namespace ulvek {

namespace {

// An upper limit, which DrawGradient lowers for small areas. A bar 25 pixels high shaded
// vertically gets 24 steps, one colour per pixel row.
constexpr int kGradientSteps = 64;
constexpr int kBarHeight = 25;

// Indexed by the numeric value of TFilterText, so the order here must match that enum; an entry
// inserted in only one of them shifts every text after it.
const std::array<const char*, kFilterTextCount> kDefaultTexts = {
    "Apply Filter",
    "Are you sure you want to apply the filter?",
    "Column",
    "The column from the selected grid",
    "Case",
    "Is the value case sensitive",
    "Applies the new filter conditions",
    "Clears the visual filter conditions, but remains the active grid filter",
    "Add a new filter",
    "Remove this filter",
    "Restores the active grid filter to the filter panel",
    "Filter Operation",
    "Select an operation",
    "Equal",
    "Not Equal",
    "Contains",
    "Begins With",
    "Ends With",
    "Smaller Then",
    "Larger Then",
    "Smaller Or Equal",
    "Larger Or Equal",
    "True/False",
    "And",
    "Or",
    "Clear Filter",
    "Are you sure you want to clear the filter?",
    "Restore Filter",
    "Are you sure you want to restore the filter?",
    "Value",
    "Select a column first",
};

QColor Rgb(TColor c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

// Right and bottom are exclusive, while QRect built from two points includes both corners, hence
// the -1. Left 10 and right 12 fill columns 10 and 11; an empty or reversed range paints nothing.
void FillBand(QPainter& canvas, const QColor& color, int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  canvas.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), color);
}

// The row tag of a control (labels and editors of a row are found by it).
int PanelTagOf(const QObject* o) { return o->property("tag").toInt(); }

}  // namespace

// Paints steps + 1 flat bands from one colour to the other. For a horizontal run 101 pixels wide
// with 64 steps, size is 100, band 1.5625 and extent 2; the offsets run 0, 1, 3 and so on up to
// 100, where the last pixel column gets toColor.
void DrawGradient(QPainter& canvas, TColor fromColor, TColor toColor, bool horizontal, const QRect& rect, int steps) {
  int left = rect.left(), right = rect.left() + rect.width();
  int top = rect.top(), bottom = rect.top() + rect.height();
  if (top == bottom) return;
  // A rectangle of negative height is turned over rather than skipped.
  if (top > bottom) std::swap(top, bottom);
  // clNone is kept away from ResolveSysColor so that it can still be recognised as "no colour" in
  // the test below.
  const TColor from = fromColor == clNone ? clNone : ResolveSysColor(fromColor);
  const TColor to = toColor == clNone ? clNone : ResolveSysColor(toColor);
  if (from == clNone || to == clNone) {
    // one end without colour: the other one, flat
    const TColor flat = from == clNone ? to : from;
    if (flat != clNone) FillBand(canvas, Rgb(flat), left, top, right, bottom);
    return;
  }
  // One less than the painted length, so that the band for i == steps starts on the last pixel
  // instead of behind it.
  const int size = horizontal ? right - left - 1 : bottom - top - 1;
  // No more steps than pixels, but at least one: for a single pixel size is 0, and the divisions
  // by steps would otherwise fail.
  steps = std::max(1, std::min(steps, size));
  const double band = static_cast<double>(size) / steps;
  // Offsets are cut to whole pixels, so the distance between two bands varies by one. The longer
  // extent closes those gaps; the overlap is painted over by the next band, and the min() calls
  // below clip the last one.
  const int extent = static_cast<int>(std::trunc(band + 1));
  for (int i = 0; i <= steps; ++i) {
    // Works for rising and falling channels alike: from 200 to 100 in 64 steps, i = 32 gives 200 -
    // 50 = 150.
    auto channel = [&](int a, int b) { return a + RoundToInt(i * (static_cast<double>(b - a) / steps)); };
    const QColor c(channel(RedOf(from), RedOf(to)), channel(GreenOf(from), GreenOf(to)),
                   channel(BlueOf(from), BlueOf(to)));
    const int offset = static_cast<int>(std::trunc(i * band));
    if (horizontal) FillBand(canvas, c, left + offset, top, std::min(right, left + offset + extent), bottom);
    else FillBand(canvas, c, left, top + offset, right, std::min(bottom, top + offset + extent));
  }
}

// --- the texts ---

TFilterUI::TFilterUI() {
  for (int i = 0; i < kFilterTextCount; ++i) texts_[static_cast<size_t>(i)] = QString::fromUtf8(kDefaultTexts[i]);
}

QString TFilterUI::DefaultText(TFilterText which) {
  return QString::fromUtf8(kDefaultTexts[static_cast<size_t>(which)]);
}

void TFilterUI::SetText(TFilterText which, const QString& text) {
  QString& slot = texts_[static_cast<size_t>(which)];
  if (which == TFilterText::CaseLabel && slot == text) return;
  // Stored before OnChange runs, because the panel's handler reads the texts back through Text().
  slot = text;
  if (OnChange) OnChange();
}

void TFilterUI::Assign(const TFilterUI& other) {
  // Only the texts are taken over; each object keeps its own OnChange, which is called once for
  // the whole set.
  texts_ = other.texts_;
  if (OnChange) OnChange();
}

// --- the painted parts ---

TUlvekFilterContainer::TUlvekFilterContainer(QWidget* parent) : QWidget(parent) {
  // Qt must go on clearing the background before painting, since DrawGradient paints nothing when
  // both colours are clNone.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TUlvekFilterContainer::SetColors(TColor start, TColor end, bool horizontal) {
  if (start == start_ && end == end_ && horizontal == horizontal_) return;
  start_ = start;
  end_ = end;
  horizontal_ = horizontal;
  update();
}

void TUlvekFilterContainer::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TUlvekFilterContainer::SetAlignment(Qt::Alignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  update();
}

void TUlvekFilterContainer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawGradient(p, start_, end_, horizontal_, rect(), kGradientSteps);
  if (caption_.isEmpty()) return;
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  // The caption is vertically centred whatever alignment is set, so the alignment matters for the
  // horizontal placement. The 2 pixels keep left-aligned text off the edge.
  p.drawText(rect().adjusted(2, 0, 0, 0), static_cast<int>(alignment_ | Qt::AlignVCenter | Qt::TextSingleLine),
             caption_);
}

TUlvekFilterGroupBox::TUlvekFilterGroupBox(QWidget* parent) : QWidget(parent) {}

void TUlvekFilterGroupBox::SetColors(TColor start, TColor end, bool horizontal, TColor border) {
  if (start == start_ && end == end_ && horizontal == horizontal_ && border == border_) return;
  start_ = start;
  end_ = end;
  horizontal_ = horizontal;
  border_ = border;
  update();
}

void TUlvekFilterGroupBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawGradient(p, start_, end_, horizontal_, rect(), kGradientSteps);
  if (border_ == clNone) return;
  p.setPen(Rgb(ResolveSysColor(border_)));
  p.setBrush(Qt::NoBrush);
  // Drawn after the gradient so that the border stays on top. A one pixel pen covers one pixel
  // more than the rectangle's size, so without the -1 the right and bottom lines would fall
  // outside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TUlvekFilterGroupBox::mousePressEvent(QMouseEvent* e) {
  // With a handler set the base class is not called, so the press is not passed on to the parent
  // unless the handler ignores the event.
  if (OnMouseDown) OnMouseDown(this, e);
  else QWidget::mousePressEvent(e);
}

// --- the panel ---

TUlvekCustomFilterPanel::TUlvekCustomFilterPanel(QWidget* parent) : QWidget(parent), ui_(std::make_unique<TFilterUI>()) {
  // UpdateUITexts uses the rows container and all three buttons, so no text may be changed through
  // ui_ before the constructor has created them.
  ui_->OnChange = [this] { UpdateUITexts(); };
  // The widget is still hidden, so Qt holds back the resize event until it is shown; by then the
  // scroll box and rows container that UpdateRowsArea needs exist.
  resize(670, 350);
  setMinimumSize(670, 350);
  titleFont_ = font();
  labelFont_ = font();

  header_ = MakeAligned<TUlvekFilterContainer>(this, "header", TAlign::alTop, kBarHeight);
  header_->SetCaption(QStringLiteral("DB Filter"));
  header_->SetColors(headerStart_, headerEnd_, headerDirection_ != gdVertical);
  QPalette hp = header_->palette();
  hp.setColor(QPalette::WindowText, Rgb(titleColor_));
  header_->setPalette(hp);

  scrollBox_ = MakeAligned<QScrollArea>(this, "ScrollBox", TAlign::alClient);
  scrollBox_->setFrameShape(QFrame::NoFrame);
  // UpdateRowsArea sets the size of the rows container; a resizable scroll area would override it.
  scrollBox_->setWidgetResizable(false);
  scrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Created without a parent because setWidget below makes the scroll area its owner.
  rowsContainer_ = new TUlvekFilterContainer;
  rowsContainer_->setObjectName(QStringLiteral("rows"));
  rowsContainer_->SetColors(colorStart_, colorEnd_, colorDirection_ != gdVertical);
  scrollBox_->setWidget(rowsContainer_);
  // The viewport can change width without the panel being resized, for example when the vertical
  // scroll bar appears, so it is watched separately.
  scrollBox_->viewport()->installEventFilter(this);

  footer_ = MakeAligned<TUlvekFilterContainer>(this, "footer", TAlign::alBottom, kBarHeight);
  footer_->SetColors(footerStart_, footerEnd_, footerDirection_ != gdVertical);
  auto button = [this](const char* name, int tag, TFilterText text, void (TUlvekCustomFilterPanel::*handler)()) {
    auto* b = MakeAligned<TUlvekSVGButton>(footer_, name, TAlign::alRight, 100);
    b->Tag = tag;
    b->SetCaption(ui_->Text(text));
    // The handler looks up its callback at the moment of the click, so the panel's callbacks can
    // be assigned or replaced after construction.
    b->OnClick = [this, handler] { (this->*handler)(); };
    SetAlignMargins(b, QMargins(0, 2, 12, 2));
    return b;
  };
  applyButton_ = button("btn_apply", 2, TFilterText::ApplyButton, &TUlvekCustomFilterPanel::DoApplyFilter);
  clearButton_ = button("btn_clear", 3, TFilterText::ClearButton, &TUlvekCustomFilterPanel::DoRemoveFilter);
  restoreButton_ = button("btn_restore", 1, TFilterText::RestoreButton, &TUlvekCustomFilterPanel::DoRestoreFilter);
}

// The callback captures this panel; it is cleared first so that nothing can call back into a half
// destroyed object.
TUlvekCustomFilterPanel::~TUlvekCustomFilterPanel() { ui_->OnChange = nullptr; }

void TUlvekCustomFilterPanel::SetColorStart(TColor c) {
  if (c == colorStart_) return;
  colorStart_ = c;
  rowsContainer_->SetColors(colorStart_, colorEnd_, colorDirection_ != gdVertical);
}

void TUlvekCustomFilterPanel::SetColorEnd(TColor c) {
  if (c == colorEnd_) return;
  colorEnd_ = c;
  rowsContainer_->SetColors(colorStart_, colorEnd_, colorDirection_ != gdVertical);
}

void TUlvekCustomFilterPanel::SetColorDirection(TAdvItemGradientDirection d) {
  if (d == colorDirection_) return;
  colorDirection_ = d;
  // Every direction other than gdVertical counts as horizontal, here and for the header, footer
  // and rows.
  rowsContainer_->SetColors(colorStart_, colorEnd_, colorDirection_ != gdVertical);
}

void TUlvekCustomFilterPanel::SetHeaderColors(TColor start, TColor end) {
  headerStart_ = start;
  headerEnd_ = end;
  // No comparison is needed before this call: SetColors returns early when nothing has changed and
  // so avoids a repaint.
  header_->SetColors(headerStart_, headerEnd_, headerDirection_ != gdVertical);
}

void TUlvekCustomFilterPanel::SetHeaderColorDirection(TAdvItemGradientDirection d) {
  headerDirection_ = d;
  header_->SetColors(headerStart_, headerEnd_, headerDirection_ != gdVertical);
}

void TUlvekCustomFilterPanel::SetFooterColors(TColor start, TColor end) {
  footerStart_ = start;
  footerEnd_ = end;
  footer_->SetColors(footerStart_, footerEnd_, footerDirection_ != gdVertical);
}

void TUlvekCustomFilterPanel::SetFooterColorDirection(TAdvItemGradientDirection d) {
  footerDirection_ = d;
  footer_->SetColors(footerStart_, footerEnd_, footerDirection_ != gdVertical);
}

void TUlvekCustomFilterPanel::SetItemColors(TColor start, TColor end, TColor border) {
  itemStart_ = start;
  itemEnd_ = end;
  itemBorder_ = border;
  ApplyItemColors();
}

void TUlvekCustomFilterPanel::SetItemColorDirection(TAdvItemGradientDirection d) {
  itemDirection_ = d;
  ApplyItemColors();
}

void TUlvekCustomFilterPanel::ApplyItemColors() {
  // Reaches only the rows that exist now; a row made after this call is not coloured by it.
  for (TUlvekFilterGroupBox* row : Rows()) row->SetColors(itemStart_, itemEnd_, itemDirection_ != gdVertical, itemBorder_);
}

void TUlvekCustomFilterPanel::SetDefaultColumn(int column) {
  // -1 is the lowest value accepted; anything below is ignored and leaves the current column in
  // place.
  if (column < -1) return;
  defaultColumn_ = column;
  ColumnsChanged();
}

void TUlvekCustomFilterPanel::SetSortColumnNames(bool on) {
  if (on == sortColumnNames_) return;
  sortColumnNames_ = on;
  ColumnsChanged();
}

// a button the dialog hid counts as not shown, also while the panel itself is hidden
bool TUlvekCustomFilterPanel::ShowApplyFilter() const { return !applyButton_->isHidden(); }
bool TUlvekCustomFilterPanel::ShowClearFilter() const { return !clearButton_->isHidden(); }
bool TUlvekCustomFilterPanel::ShowRestoreFilter() const { return !restoreButton_->isHidden(); }
void TUlvekCustomFilterPanel::SetShowApplyFilter(bool on) { applyButton_->setVisible(on); }
void TUlvekCustomFilterPanel::SetShowClearFilter(bool on) { clearButton_->setVisible(on); }
void TUlvekCustomFilterPanel::SetShowRestoreFilter(bool on) { restoreButton_->setVisible(on); }

void TUlvekCustomFilterPanel::SetShowCase(bool on) {
  showCase_ = on;
  for (TUlvekFilterGroupBox* row : Rows())
    for (QWidget* w : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (PanelTagOf(w) == 4) w->setVisible(on);
}

QString TUlvekCustomFilterPanel::Title() const { return header_->Caption(); }
void TUlvekCustomFilterPanel::SetTitle(const QString& title) { header_->SetCaption(title); }
Qt::Alignment TUlvekCustomFilterPanel::TitleAlignment() const { return header_->Alignment(); }
void TUlvekCustomFilterPanel::SetTitleAlignment(Qt::Alignment alignment) { header_->SetAlignment(alignment); }

void TUlvekCustomFilterPanel::SetTitleFont(const QFont& font, TColor color) {
  titleFont_ = font;
  titleColor_ = color;
  // Font and WindowText colour are set on the header itself because its paintEvent draws the
  // caption with exactly these two.
  header_->setFont(font);
  QPalette hp = header_->palette();
  hp.setColor(QPalette::WindowText, Rgb(ResolveSysColor(color)));
  header_->setPalette(hp);
}

void TUlvekCustomFilterPanel::SetLabelFont(const QFont& font, TColor color) {
  labelFont_ = font;
  labelColor_ = color;
  for (TUlvekFilterGroupBox* row : Rows())
    for (auto* edit : row->findChildren<TUlvekEdit*>())
      if (edit->LabelCaption()) edit->LabelCaption()->setFont(font);
}

// The order is that of the container's child list, which is creation order until a row is raised
// or lowered. The vector is a snapshot: do not use it after a row has been deleted.
std::vector<TUlvekFilterGroupBox*> TUlvekCustomFilterPanel::Rows() const {
  std::vector<TUlvekFilterGroupBox*> rows;
  for (QObject* o : rowsContainer_->children())
    if (auto* row = qobject_cast<TUlvekFilterGroupBox*>(o)) rows.push_back(row);
  return rows;
}

// Makes the container at least as high as its rows need, and as high as the scroll box when they
// fit. With 300 pixels needed, a box of 200 leaves at least 300 to scroll, while a box of 400
// gives 400, so the gradient fills the whole area. The width follows the viewport, which leaves
// out the vertical scroll bar.
void TUlvekCustomFilterPanel::UpdateRowsArea() {
  const int n = static_cast<int>(Rows().size());
  const int needed = n * kRowHeight;
  int height = rowsContainer_->height();
  if (height < needed) height = needed;
  if (scrollBox_->height() >= needed) height = scrollBox_->height();
  rowsContainer_->resize(scrollBox_->viewport()->width(), height);
}

// An editor's tag, 1 to 4, selects its label: tag 3 takes labels[2], the value label. Editors with
// other tags or without a caption label are skipped. The button captions are rewritten too, so one
// call is enough after any change of text.
void TUlvekCustomFilterPanel::UpdateUITexts() {
  static const std::array<TFilterText, 4> labels = {TFilterText::ColumnLabel, TFilterText::OperationLabel,
                                                    TFilterText::ValueLabel, TFilterText::CaseLabel};
  for (TUlvekFilterGroupBox* row : Rows())
    for (auto* edit : row->findChildren<TUlvekEdit*>(Qt::FindDirectChildrenOnly)) {
      const int tag = PanelTagOf(edit);
      if (tag >= 1 && tag <= 4 && edit->LabelCaption())
        edit->LabelCaption()->setText(ui_->Text(labels[static_cast<size_t>(tag - 1)]));
    }
  applyButton_->SetCaption(ui_->Text(TFilterText::ApplyButton));
  clearButton_->SetCaption(ui_->Text(TFilterText::ClearButton));
  restoreButton_->SetCaption(ui_->Text(TFilterText::RestoreButton));
}

void TUlvekCustomFilterPanel::DoApplyFilter() {
  // Without a callback the click has no effect; the other Do methods behave the same way.
  if (OnApplyFilter) OnApplyFilter(this);
}
// Not wired to a button, unlike DoApplyFilter: the constructor connects only the apply, remove and
// restore requests.
void TUlvekCustomFilterPanel::DoAppliedFilter() {
  if (OnAppliedFilter) OnAppliedFilter(this);
}
void TUlvekCustomFilterPanel::DoRestoredFilter() {
  if (OnRestoredFilter) OnRestoredFilter(this);
}
void TUlvekCustomFilterPanel::DoRemovedFilter() {
  if (OnRemovedFilter) OnRemovedFilter(this);
}
void TUlvekCustomFilterPanel::DoRemoveFilter() {
  if (OnRemoveFilter) OnRemoveFilter(this);
}
void TUlvekCustomFilterPanel::DoRestoreFilter() {
  if (OnRestoreFilter) OnRestoreFilter(this);
}

void TUlvekCustomFilterPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  UpdateRowsArea();
}

bool TUlvekCustomFilterPanel::eventFilter(QObject* watched, QEvent* e) {
  if (watched == scrollBox_->viewport() && e->type() == QEvent::Resize) UpdateRowsArea();
  // The resize is observed, not consumed; returning true would keep the viewport from handling it.
  return QWidget::eventFilter(watched, e);
}

}  // namespace ulvek
