// The record editor's field pages, row layout and window events.

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/HtmlLabel.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekScrollBox.h"
#include "controls/UlvekTabSet.h"
#include "controls/WindowUtils.h"
#include "data/base/ThreadMessages.h"
#include "data/settings/State.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "editors/UpdatesLock.h"
#include "editors/EditDetailForm.h"
#include "editors/EditDetailShared.h"
#include "platform/Rounding.h"
#include "server/RecordDocuments.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

namespace {

using editdetail::kLabelLeftProperty;
using editdetail::kNextTopProperty;
// The position in pixels where the first edit of a page box other than page 0 goes; CreateFieldBox
// stores it as the box's next top. Page 0 gets its start from FirstMultiLangTop instead.
constexpr int kPageBoxFirstTop = 10;
// Pixels scrolled per wheel notch.
constexpr int kWheelStep = 40;


}  // namespace

// ----- field pages -------------------------------------------------------------

void TvtEditDetailForm::InitTabSet(LoadData table) {
  // A second call keeps the existing tab set, so the tabs are not added twice.
  if (FieldTabSet) return;
  FieldTabSet = new TUlvekTabSet(this);
  FieldTabSet->setObjectName(QStringLiteral("FieldTabSet"));
  FieldTabSet->resize(width(), 28);
  PlaceTabSet(FieldTabSet);
  FieldTabSet->setProperty("ulvekTag", FieldTabSet->height());
  ApplyThemeToControls(ActiveTheme(), {FieldTabSet}, {0});
  FieldTabSet->OnChange = [this] { OnMultiLangTabSetChange(FieldTabSet); };
  (void)table;
  AddFieldTabs();
  gb2scroll->SetCaption(QString());
  gb2scroll->setProperty(kNextTopProperty, FirstMultiLangTop(PixelsPerInch(), true));
  // Page 0 is registered before the first tab is selected, so a change handler run by that
  // selection already finds its box.
  if (FieldBoxes.empty()) FieldBoxes.push_back(gb2scroll);
  // the title line and the group box stay above the tabs (placed last of the top side)
  if (FieldTabSet->TabList()->Count() > 0) FieldTabSet->SelectTab(0);
  Realign(this);
}

void TvtEditDetailForm::PlaceTabSet(TUlvekTabSet* tabSet) {
  if (!tabSet) return;
  // The huge y sorts the tab set below the other top-aligned controls when the form is realigned;
  // a small one could put it above the title line.
  tabSet->move(tabSet->x(), 100000);
  SetAlign(tabSet, TAlign::alTop);
  // The left margin is copied from the text box so that the tabs start in line with the pages
  // below them.
  const QMargins textBox = TAlignLayout::Of(this)->Margins(gb2scroll);
  SetAlignMargins(tabSet, QMargins(textBox.left(), 4, 1, 0));
  TAlignLayout::Of(this)->SetAnchors(tabSet, akLeft | akTop);
}

// Tabs follow column order, and a tab's index is also the index of its box in FieldBoxes. Skipping
// a column here but not where its edits are built would shift the pages against the tabs.
void TvtEditDetailForm::AddFieldTabs() {
  if (!FieldTabSet || !RecordDataSet || !RecordDataSet->Columns) return;
  for (const TColumnInfo& c : *RecordDataSet->Columns) {
    if (c.TypeCode != ectMultiLang) continue;
    TUlvekTab* tab = FieldTabSet->AddTab(Utf8ToQ(c.Caption) + " ");
    // The key, not the caption, identifies the tab: getTabIndex compares against this name.
    tab->Name = Utf8ToQ(c.Key);
  }
}

TUlvekScrollBox* TvtEditDetailForm::CreateFieldBox(int index) {
  // Page 0 is the text box that exists anyway; the other pages are new boxes that copy its look,
  // geometry and margins.
  if (index == 0) return gb2scroll;
  auto* box = new TUlvekScrollBox(this);
  box->setObjectName(QStringLiteral("gb2scroll") + QString::number(index));
  box->setStyleSheet(gb2scroll->styleSheet());
  box->setPalette(gb2scroll->palette());
  box->setFrameShape(gb2scroll->frameShape());
  box->SetBorderWidth(gb2scroll->BorderWidth());
  box->BorderColor = gb2scroll->BorderColor;
  box->Rounded = 0;
  box->setGeometry(gb2scroll->geometry());
  // The scroll area leaves the content's size alone, so FitTextBoxContent has to size it whenever
  // edits or widths change.
  box->setWidgetResizable(false);
  auto* content = new QWidget;
  content->setObjectName(box->objectName() + "_content");
  // The scroll area takes ownership of the content widget, which is why it is created without a
  // parent.
  box->setWidget(content);
  // The width comes from the text box because the new box has not been laid out yet. The height of
  // 10 is only a start value.
  content->resize(TextBoxClientWidth(gb2scroll), 10);
  SetAlign(box, TAlign::alClient);
  SetAlignMargins(box, TAlignLayout::Of(this)->Margins(gb2scroll));
  TAlignLayout::Of(this)->SetAnchors(box, akLeft | akTop | akRight | akBottom);
  box->setProperty(kNextTopProperty, kPageBoxFirstTop);
  // Both the box and its viewport are watched: in a scroll area, wheel and mouse events arrive at
  // the viewport, and eventFilter compares against either one.
  box->installEventFilter(this);
  box->viewport()->installEventFilter(this);
  return box;
}

TUlvekScrollBox* TvtEditDetailForm::getScrollBox(int index, bool create, bool visible) {
  if (index < 0) return nullptr;
  // An existing box is returned as it is; the visible argument matters only for boxes created by
  // this call.
  if (index < static_cast<int>(FieldBoxes.size()) && FieldBoxes[index]) return FieldBoxes[index];
  if (!create) return nullptr;
  // Gaps are filled so that an index stays equal to its tab. With one box present and index 3,
  // boxes 1, 2 and 3 are made, and only box 3 can become visible. Page 0 keeps its own visibility.
  while (static_cast<int>(FieldBoxes.size()) <= index) {
    const int i = static_cast<int>(FieldBoxes.size());
    TUlvekScrollBox* box = CreateFieldBox(i);
    FieldBoxes.push_back(box);
    if (i > 0) box->setVisible(visible && i == index);
  }
  Realign(this);
  return FieldBoxes[index];
}

// An unknown key and a missing tab set both give 0, so such a column lands on page 0; the result
// cannot tell this from a match on the first tab.
int TvtEditDetailForm::getTabIndex(const RawUTF8& key) const {
  if (!FieldTabSet) return 0;
  const QString name = Utf8ToQ(key);
  TUlvekTabListCollection* tabs = FieldTabSet->TabList();
  for (int i = 0; i < tabs->Count(); ++i)
    if (tabs->GetTab(i)->Name == name) return i;
  return 0;
}

TUlvekScrollBox* TvtEditDetailForm::GetActiveScrollBox() const {
  // Visibility is asked relative to the form, so the right page is found even while the form
  // itself is not shown yet.
  for (TUlvekScrollBox* box : FieldBoxes)
    if (box && box->isVisibleTo(const_cast<TvtEditDetailForm*>(this))) return box;
  return nullptr;
}

void TvtEditDetailForm::OnMultiLangTabSetChange(QObject* sender) {
  // A scroll box as sender means only that its edits need new widths; no page is switched.
  if (auto* box = qobject_cast<TUlvekScrollBox*>(sender)) {
    TUpdatesLock lock(box);
    AdjustBoxEditWidths(box);
    return;
  }
  if (!FieldTabSet) return;
  const int active = FieldTabSet->ActiveTabIndex();
  {
    // The inner block ends the lock before the frame is refreshed below.
    TUpdatesLock lock(this);
    for (int i = 0; i < static_cast<int>(FieldBoxes.size()); ++i)
      if (FieldBoxes[i] && i != active) FieldBoxes[i]->hide();
    if (active >= 0 && active < static_cast<int>(FieldBoxes.size()) && FieldBoxes[active]) {
      // hiding forgot the labels' fixed left: give it back before they show
      if (QWidget* content = FieldBoxes[active]->widget())
        for (auto* edit : content->findChildren<TUlvekEdit*>(QString(), Qt::FindDirectChildrenOnly))
          if (const int left = edit->property(kLabelLeftProperty).toInt(); left > 0) edit->SetLabelParentLeft(left);
      FieldBoxes[active]->show();
    }
    // The order matters: AdjustBoxEditWidths reads the box's current width and whether its scroll
    // bar shows, so the realignment and the content size must be settled first.
    Realign(this);
    FitTextBoxContent();
    if (active >= 0 && active < static_cast<int>(FieldBoxes.size())) AdjustBoxEditWidths(FieldBoxes[active]);
  }
  RefreshFrame(false, 0);
}

int TvtEditDetailForm::EditWidthInBox(QWidget* box, int left) const {
  auto* scroll = qobject_cast<QScrollArea*>(box);
  // A plain container has no scroll bar to subtract, and a null box gives 0.
  if (!scroll) return box ? box->width() - left - 12 : 0;
  // For example, a box 500 wide with edits at 120 gives 500 - 120 - 12 = 368, less the thickness
  // of the scroll bar when that is visible.
  int width = scroll->width() - left - 12;
  // the vertical bar takes its share when it shows
  if (scroll->verticalScrollBar()->isVisible()) width -= scroll->horizontalScrollBar()->sizeHint().height();
  return width;
}

void TvtEditDetailForm::AdjustBoxEditWidths(QWidget* box) {
  auto* scroll = qobject_cast<QScrollArea*>(box);
  QWidget* content = scroll ? scroll->widget() : box;
  if (!content) return;
  const auto edits = content->findChildren<TUlvekEdit*>(QString(), Qt::FindDirectChildrenOnly);
  if (edits.isEmpty()) return;
  // One width serves the whole box and is measured from the first edit's left, so the edits of a
  // box are expected to share that left. Each keeps at least its minimum width.
  const int width = EditWidthInBox(box, edits.first()->x());
  for (TUlvekEdit* edit : edits) edit->resize(std::max(edit->minimumWidth(), width), edit->height());
}

// ----- row layout --------------------------------------------------------------

QWidget* TvtEditDetailForm::PreviousVisibleControl(const std::vector<QWidget*>& controls, int index,
                                                   const QWidget* parent) const {
  // Searches backwards from the control before index; an index past the end starts at the last
  // control. isHidden tests the explicit state, so controls of a form not yet shown still count.
  for (int i = std::min(index, static_cast<int>(controls.size())) - 1; i >= 0; --i) {
    QWidget* c = controls[i];
    if (c && c->parentWidget() == parent && !c->isHidden()) return c;
  }
  return nullptr;
}

bool TvtEditDetailForm::FitsBeside(const QWidget* previous, const QWidget* control) const {
  // The namespace must be written out: inside the class the plain name finds this member and hides
  // the free function that compares the numbers.
  return previous && control && ulvek::FitsBeside(previous->x(), previous->width(), control->width());
}

QWidget* TvtEditDetailForm::FindRowNeighbour(const std::vector<QWidget*>& controls, int index, const QWidget* parent,
                                             int offset, int top) const {
  for (int i = std::min(index, static_cast<int>(controls.size())) - 1; i >= 0; --i) {
    QWidget* c = controls[i];
    if (!c || c->parentWidget() != parent || c->isHidden()) continue;
    if (c->x() + c->width() > offset && c->y() < top) return c;
  }
  return nullptr;
}

void TvtEditDetailForm::PlaceBesidePrevious(std::vector<QWidget*>& controls, int index, QWidget* previous, int& top,
                                            int gap, LoadData table) {
  QWidget* control = controls[index];
  // Steps back by this control's own height plus the gap: at top 130, height 24 and gap 6, top
  // becomes 100. The control moves there, and the caller continues from the same value because top
  // is a reference.
  top -= control->height() + gap;
  const int offset = RowOffset(table);
  const double scale = GetScaleFactor(this);
  // The neighbour test is a strict comparison, so top + 1 also admits a control that starts
  // exactly at the new top.
  QWidget* neighbour =
      PlacesByOffsetOnly(table) ? nullptr : FindRowNeighbour(controls, index, control->parentWidget(), offset, top + 1);
  // Without a neighbour the control moves right by the scaled offset: x 10, offset 200 and scale
  // 1.5 give 310.
  int left = control->x() + RoundToInt(offset * scale);
  if (neighbour) {
    // With a neighbour the right edges are lined up: a neighbour at 300 with width 200 puts a
    // control 120 wide at 380, so both end at 500.
    left = neighbour->x() + neighbour->width() - control->width();
    if (EditFlags & edLabelExtra20) left -= LabelExtra;
  }
  (void)previous;
  control->move(left, top);
  control->setProperty("ulvekAnchorRight", 2);
  if (auto* edit = qobject_cast<TUlvekEdit*>(control)) {
    edit->SetLabelParentLeft(0);
    // The stored left must be cleared as well. OnMultiLangTabSetChange restores a positive stored
    // value when a page is shown and would otherwise bring back the old label column.
    edit->setProperty(kLabelLeftProperty, 0);
  }
}

void TvtEditDetailForm::OnControlPlaced(std::vector<QWidget*>& controls, int index, TJSONData* data, int& top,
                                        int flags, int gap, LoadData table, QWidget* parent) {
  (void)data;
  (void)flags;
  if (index < 0 || index >= static_cast<int>(controls.size())) return;
  QWidget* control = controls[index];
  QWidget* previous = PreviousVisibleControl(controls, index, parent);
  // The first visible control of a parent has nothing to stand beside and stays where it was
  // placed.
  if (!control || !previous) return;
  if (FitsBeside(previous, control)) {
    PlaceBesidePrevious(controls, index, previous, top, gap, table);
    return;
  }
  // The registry entry is used at once, so the control has to be registered before this call.
  const QString key = AllControls().GetObject(control)->FieldName;
  // Unlike PlaceBesidePrevious, this takes the row control's own y and starts at its right edge: x
  // 10, width 200 and offset 60 at scale 1 give 270.
  const auto besideAt = [&](int offset, QWidget* rowControl) {
    if (!rowControl) return;
    top -= control->height() + gap;
    control->move(rowControl->x() + rowControl->width() + RoundToInt(offset * GetScaleFactor(this)), rowControl->y());
    if (auto* edit = qobject_cast<TUlvekEdit*>(control)) edit->SetLabelParentLeft(0);
  };
  // Both cases address the row control by its place in creation order, so reordering the table's
  // columns changes which control they attach to.
  if (table == ldAdr && key == QLatin1String("o") && controls.size() > 3) besideAt(60, controls[3]);
  else if (table == ldGHSHP && key == QLatin1String("pcn") && !controls.empty()) besideAt(148, controls[0]);
}

// ----- window events -------------------------------------------------------------

void TvtEditDetailForm::FormActivate() {
  if (activated_) return;
  // Set before processEvents runs below, since that can deliver a second queued activation.
  activated_ = true;
  // the focus goes to the first control when it is an edit, else to the second
  if (!EditControls.empty()) {
    QWidget* first = EditControls.front();
    if (qobject_cast<TUlvekEdit*>(first) && !qobject_cast<TUlvekComboList*>(first)) SafeSetFocus(first);
    else if (EditControls.size() > 1) SafeSetFocus(EditControls[1]);
  }
  // the check boxes' captions measured in the font the theme gave them
  for (QWidget* control : EditControls)
    if (auto* check = qobject_cast<TUlvekCheckBox*>(control)) {
      const int automatic = check->GetAutoWidth();
      // A measured width of 140 is kept, while 151 becomes 200. The minimum set next keeps later
      // layout from cutting the caption.
      check->resize(automatic > 150 ? 200 : automatic, check->height());
      check->setMinimumWidth(check->width());
    }
  FormResize();
  // Lets pending layout and paint events run before the timed width adjustment is started.
  QApplication::processEvents();
  if (!AdjustTimer) {
    AdjustTimer = new QTimer(this);
    AdjustTimer->setObjectName(objectName() + "_adjust");
    AdjustTimer->setSingleShot(true);
    AdjustTimer->setInterval(50);
    connect(AdjustTimer, &QTimer::timeout, this, [this] { TimerAdjustForm(); });
  }
  AdjustTimer->start();
  // With a single language record there is nothing to translate into, so the option is hidden.
  chck_transm->setVisible(RecordData && RecordData->Count() > 1);
  RefreshFrame(false, 0);
  if (PanelTop->y() < 1) PanelTop->move(PanelTop->x(), 1);
}

void TvtEditDetailForm::TimerAdjustForm() {
  if (AdjustBusy || destroyed_) return;
  AdjustBusy = true;
  // AdjustCount works as a done mark: the first pass leaves it at 20, so further timer runs skip
  // the work unless it is set back.
  if (AdjustCount <= 9) {
    TUpdatesLock lock(gb2scroll);
    if (!MultiLangEdits.empty()) {
      // The first edit sets the width for the rest, across all pages.
      const int width = MultiLangEdits.front()->width();
      for (size_t i = 1; i < MultiLangEdits.size(); ++i) {
        TUlvekEdit* edit = MultiLangEdits[i];
        if (!edit) continue;
        edit->resize(width, edit->height());
      }
    }
    FitTextBoxContent();
    AdjustCount = 20;
  }
  AdjustBusy = false;
}

void TvtEditDetailForm::FormResize() {
  for (QWidget* control : EditControls) {
    if (!control) continue;
    const int padding = control->contentsMargins().left();
    // Keeps a control from sitting further left than its own left margin.
    if (padding > 0 && control->x() < padding) control->move(padding, control->y());
  }
  FitTextBoxContent();
  // A repaint is requested only when the window state changed, not on each resize.
  if (windowState() != LastWindowState) {
    LastWindowState = windowState();
    update();
  }
}

bool TvtEditDetailForm::gb2scrollMouseWheel(QWidget* box, int delta) {
  auto* scroll = qobject_cast<QScrollArea*>(box);
  if (!scroll) return false;
  QScrollBar* bar = scroll->verticalScrollBar();
  // A full notch is 120, so 240 counts as two and scrolls 80 pixels up. Smaller steps, as from a
  // touchpad, would divide to 0 and are counted as one notch in their direction.
  const int notches = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : delta < 0 ? -1 : 0);
  bar->setValue(bar->value() - notches * kWheelStep);
  // Also true when the bar is already at its end, so the wheel event goes no further.
  return true;
}

void TvtEditDetailForm::gb2scrollMouseMove(QWidget* box) {
  auto* scroll = qobject_cast<QScrollArea*>(box);
  if (!scroll || !scroll->verticalScrollBar()->isVisible()) return;
  QWidget* focus = QApplication::focusWidget();
  // Focus already inside the box is left alone, so moving the mouse does not take it from the edit
  // being typed in.
  if (focus && (focus == scroll || scroll->isAncestorOf(focus))) return;
  scroll->setFocus(Qt::MouseFocusReason);
}

void TvtEditDetailForm::gbMouseMove() {
  if (!StatusBar()) return;
  if (TLabelPanel* panel = StatusBar()->ListItem(1)) {
    // A panel can show HTML or a plain caption, so both are emptied.
    if (panel->Typ() == TLabelPanelTyp::lptHTML && panel->HTML()) panel->HTML()->SetText(QString());
    panel->SetCaption(QString());
  }
}

void TvtEditDetailForm::FormKeyPress(int key) {
  if (key != 27) return;
  // the close query decides; a close without a result is a cancel
  close();
}

void TvtEditDetailForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // Ctrl+F1 opens no help, but the callers still consume the key.
  if (key == Qt::Key_F1 && !(modifiers & Qt::ControlModifier)) HelpButtonClick();
}

void TvtEditDetailForm::FormPaint() {
  // square frames only: the boxes paint their own border
}

void TvtEditDetailForm::dropdownpopupPopup() {
  if (!dropdownpopup) return;
  TMenuItem* root = dropdownpopup->Items();
  // Only the top-level items are unchecked; submenus keep their marks.
  for (int i = 0; i < root->Count(); ++i) root->Item(i)->Checked = false;
}

void TvtEditDetailForm::SetFormStyle() {
  TUlvekAppForm::SetFormStyle();
  if (!btn_ok) return;  // the base constructor styles before the controls exist
  const TUlvekColors theme = ActiveTheme();
  ApplyThemeToControls(theme, {btn_ok, btn_cancel, ActionButton}, {0, 0, 0});
  ApplyThemeToControls(theme, {gb, gb2scroll, PanelBottom, dropdownpopup, chck_transm, ActiveFileCheck}, {});
}

void TvtEditDetailForm::OnResized(int code) {
  if (code == 562) update();
}

int64_t TvtEditDetailForm::WMMainNotification(const TWindowMessage& message) {
  const TMessageTargetPtr main = MainWindowTarget();
  // Posted rather than called, so the main window handles it later. Without a live main window the
  // message is dropped, and the result is 1 either way.
  if (main && main->Alive()) main->Post(message.Msg, message.WParam, message.LParam);
  return 1;
}

void TvtEditDetailForm::WMEnterSizeMove() {}

void TvtEditDetailForm::WMExitSizeMove() {}

int64_t TvtEditDetailForm::HandleMessage(const TWindowMessage& message) {
  // An override in a subclass has to pass on what it does not handle, or saves, uploads and server
  // answers no longer reach the editor.
  switch (message.Msg) {
    case WM_UPDATE_NOTIFICATION: return WMMainNotification(message);
    case WM_UPLOAD_NOTIFICATION: return UploadNotification(message);
    case WM_PENDING_CALLBACK: return PendingThreadCallBack(message);
    case WM_RECORD_SAVED: return UpdateCallBack(message);
    default: return 0;
  }
}

void TvtEditDetailForm::showEvent(QShowEvent* event) {
  TUlvekAppForm::showEvent(event);
  // Deferred until the show event has been processed. The form is the timer's context, so the call
  // is dropped if the form is destroyed first.
  if (!activated_) QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TvtEditDetailForm::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    // Clears the result a button may have set, so a refused close leaves the editor open and
    // without an answer.
    SetModalResult(mrNone);
    event->ignore();
    return;
  }
  // A result set earlier, such as the one from OK, is kept; only a close without one becomes a
  // cancel.
  if (ModalResult() == mrNone) SetModalResult(mrCancel);
  TUlvekAppForm::closeEvent(event);
}

void TvtEditDetailForm::resizeEvent(QResizeEvent* event) {
  TUlvekAppForm::resizeEvent(event);
  // Resize events can arrive before the controls are built; btn_ok stands for the finished set.
  if (btn_ok) FormResize();
}

void TvtEditDetailForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    FormKeyPress(27);
    return;
  }
  if (event->key() == Qt::Key_F1) {
    FormKeyDown(event->key(), event->modifiers());
    return;
  }
  TUlvekAppForm::keyPressEvent(event);
}

void TvtEditDetailForm::paintEvent(QPaintEvent* event) {
  TUlvekAppForm::paintEvent(event);
  FormPaint();
}

void TvtEditDetailForm::changeEvent(QEvent* event) {
  TUlvekAppForm::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && btn_ok) FormResize();
}

bool TvtEditDetailForm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
      if (qobject_cast<TUlvekEdit*>(watched)) OnEditEnter(watched);
      break;
    case QEvent::KeyPress: {
      // the form sees the keys before its controls
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape && qobject_cast<QWidget*>(watched)) {
        FormKeyPress(27);
        // Consumed here, so the focused control never acts on Escape itself.
        return true;
      }
      if (key->key() == Qt::Key_F1) {
        FormKeyDown(key->key(), key->modifiers());
        return true;
      }
      break;
    }
    case QEvent::Wheel: {
      // FieldBoxes stays empty until pages are set up; until then the text box alone is checked.
      for (TUlvekScrollBox* box : FieldBoxes.empty() ? std::vector<TUlvekScrollBox*>{gb2scroll} : FieldBoxes) {
        if (box && (watched == box || watched == box->viewport())) {
          // Returning true stops the scroll area from also scrolling by its own step.
          return gb2scrollMouseWheel(box, static_cast<QWheelEvent*>(event)->angleDelta().y());
        }
      }
      break;
    }
    case QEvent::MouseMove:
      // Reaching the area outside the text boxes clears the progress panel.
      if (watched == gb || watched == PanelEdit || watched == PanelBottom) gbMouseMove();
      for (TUlvekScrollBox* box : FieldBoxes.empty() ? std::vector<TUlvekScrollBox*>{gb2scroll} : FieldBoxes)
        if (box && watched == box->viewport()) gb2scrollMouseMove(box);
      break;
    case QEvent::Resize:
      // Only containers carrying this property have a recorded width to compare with, so the
      // others are skipped.
      if (auto* w = qobject_cast<QWidget*>(watched); w && w->property("ulvekKnownWidth").isValid())
        FollowContainerWidth(w);
      for (TUlvekScrollBox* box : FieldBoxes.empty() ? std::vector<TUlvekScrollBox*>{gb2scroll} : FieldBoxes)
        if (box && (watched == box || watched == box->viewport())) {
          // A changed box or viewport width, for instance when the scroll bar appears, needs the
          // content sized again. The event itself is not consumed.
          FitTextBoxContent();
          break;
        }
      break;
    default: break;
  }
  return TUlvekAppForm::eventFilter(watched, event);
}

}  // namespace ulvek
