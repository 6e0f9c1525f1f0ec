/*
 * Turns the JSON rows of wizard questions into panels, sizes them and stacks them in a column.
 * CreateQuestion parses the row, lets NewQuestionPanel choose the subclass, then runs the shared
 * setup and the subclass's own Build. The caller hands the finished panel to the list, which
 * themes it and from then on deletes it. Positions follow from the heights of the panels above, so
 * a change of height or visibility needs a restack afterwards. The list's methods call one another
 * while holding its lock, which is why the mutex is recursive.
 */
#include "hazard/wizard/WizardPanels.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <algorithm>

#include "controls/AppImages.h"
#include "controls/Dpi.h"
#include "controls/HtmlLabel.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "controls/WindowUtils.h"
#include "data/text/JsonUtils.h"
#include "data/text/Utf8Qt.h"
#include "hazard/WizardAnswers.h"
#include "hazard/WizardConditions.h"
#include "platform/Rounding.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

// Esc in a panel's input closes the wizard's dialog with Cancel.
class TWizardEscapeFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Climbs from the control's window through the owner windows until one has a ModalResult
  // property, sets it and closes that window. Returning true swallows the key, so the control does
  // not see it; without such a window Esc passes on as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
      return false;
    auto* w = qobject_cast<QWidget*>(watched);
    for (QWidget* form = w ? w->window() : nullptr; form; form = form->parentWidget() ? form->parentWidget()->window() : nullptr) {
      if (form->metaObject()->indexOfProperty("ModalResult") >= 0) {
        form->setProperty("ModalResult", 2);
        form->close();
        return true;
      }
      if (!form->parentWidget()) break;
    }
    return false;
  }
};

}  // namespace

// ----- the base ---------------------------------------------------------------------

TUlvekListView::TUlvekListView(QWidget* owner) : TLabelPanel(owner) {}

TUlvekListView::~TUlvekListView() = default;

double TUlvekListView::Scale() const { return GetScaleFactor(this); }
THtmlLabel* NewWizardLabel(TUlvekListView* panel) {
  auto* label = new THtmlLabel(panel);
  ApplyThemeToControls(ActiveTheme(), {label}, {});
  panel->SelfThemed.insert(label);
  label->SetAutoHeight(true);
  return label;
}

void PlaceWizardLabel(THtmlLabel* label, const QString& markup, const QRect& geometry) {
  label->BeginUpdate();
  label->SetText(markup);
  label->setGeometry(geometry);
  label->EndUpdate();
}

int TUlvekListView::Scaled(double px) const { return RoundToInt(px * Scale()); }

const json* TUlvekListView::RowMember(const char* key) const { return QuestionMember(Row, key); }

// A missing member and a JSON null both give an empty text. Other non-strings come back as their
// JSON text, so an "o" of 3 and one of "3" both reach toInt as "3".
QString TUlvekListView::RowText(const char* key) const {
  const json* v = RowMember(key);
  if (!v || v->is_null()) return {};
  return Utf8ToQ(v->is_string() ? v->get<std::string>() : v->dump());
}

// Accepts an array or a string that holds one as JSON: ["a",5] in either form gives the texts a
// and 5. Anything else gives an empty list.
TTexts TUlvekListView::RowList(const char* key) const {
  const json* v = RowMember(key);
  TTexts out;
  if (!v) return out;
  // Declared outside the branch because v may point to it until the loop below is done.
  json parsed;
  if (v->is_string()) {
    parsed = ParseJSONOrNull(v->get<std::string>());
    v = &parsed;
  }
  if (!v->is_array()) return out;
  for (const json& item : *v) out.push_back(item.is_string() ? item.get<std::string>() : item.dump());
  return out;
}

// Matches the kind exactly, case included, and returns a bare panel: it has no row, caption or
// controls until BuildCommon and Build have run, as CreateQuestion does.
TUlvekListView* NewQuestionPanel(const RawUTF8& typ, QWidget* owner) {
  if (typ == "radio") return new TUlvekListViewRadio(owner);
  if (typ == "qe") return new TUlvekListViewEdt(owner);
  if (typ == "q") return new TUlvekListViewCmb(owner);
  if (typ == "qdbl") return new TUlvekListViewDBLCmb(owner);
  if (typ == "qdbla") return new TUlvekListViewDBLCmbAll(owner);
  if (typ == "chlist") return new TUlvekListViewChckList(owner);
  if (typ == "class") return new TUlvekListViewClassification(owner);
  if (typ == "qcb") return new TUlvekListViewChck(owner);
  if (typ == "qbtn") return new TUlvekListViewBtn(owner);
  if (typ == "qbtnlng") return new TUlvekListViewLng(owner);
  if (typ == "qdate") return new TUlvekListViewDate(owner);
  if (typ == "qinfo") return new TUlvekListViewInfo(owner);
  return nullptr;
}

TUlvekListView* TUlvekListView::CreateQuestion(const RawUTF8& typ, QWidget* owner, TUlvekObjectList* list,
                                               TAnswerChangeEvent onAnswerChange, const RawUTF8& row) {
  // The row is checked before a panel is constructed, so a bad row leaves no half-made widget on
  // the owner.
  const json doc = ParseJSONOrNull(row);
  if (!doc.is_object()) return nullptr;
  TUlvekListView* panel = NewQuestionPanel(typ, owner);
  if (!panel) return nullptr;
  // The shared part comes first because it fills Row, the caption and NextTop for the subclass.
  // Build is called from here and not from the base constructor, where a virtual call would not
  // reach the subclass.
  panel->BuildCommon(owner, list, std::move(onAnswerChange), doc);
  panel->Build();
  return panel;
}

void TUlvekListView::BuildCommon(QWidget* owner, TUlvekObjectList* list, TAnswerChangeEvent onAnswerChange,
                                 const json& row) {
  List = list;
  Row = row;
  QuestionName = QToUtf8(RowText("n"));
  Order = RowText("o").toInt();
  // The panel is not in the list yet, so the count is the index it gets if AddPanel follows
  // directly: the first one is box0.
  setObjectName(QStringLiteral("box%1").arg(list ? list->Count() : 0));
  SetCaption(QString());
  if (RoundedStyleOn()) {
    SetRounded(16);
    setContentsMargins(0, 4, 0, 0);
  }
  OnAnswerChange = std::move(onAnswerChange);
  const int parentWidth = owner ? owner->width() : 600;
  // Starts below the panels already shown. With two of them 50 and 70 high and a top margin of 4
  // each, top is 6 + 54 + 74 = 134. isHidden asks for a panel's own flag, so panels count even
  // while the whole page is off screen.
  int top = 6;
  if (list)
    for (TUlvekListView* p : list->Panels())
      if (p != this && !p->isHidden()) top += p->height() + p->contentsMargins().top();
  // Leaves 8 pixels at each side, so an owner 600 wide gives a panel of 584. The height of 100 is
  // provisional until FitHeight. The width must be set before the button and caption below, which
  // are placed from it.
  setGeometry(8, top, std::max(100, parentWidth - 16), 100);

  ExpandButton = new TUlvekSVGButton(this);
  ExpandButton->setObjectName(QStringLiteral("btnExpand"));
  ExpandButton->SetSVGImageList(&ToolList());
  ExpandButton->SetImageName(QStringLiteral("expand"));
  ExpandButton->SetHotTrack(true);
  // Tag holds the state that Toggle and Expanded read: 0 is collapsed, 1 is expanded.
  ExpandButton->Tag = 0;
  ExpandButton->setGeometry(width() - 24, 4, 20, 20);
  ExpandButton->hide();
  ExpandButton->OnClick = [this] { Toggle(); };

  CollapsedHeight = Scaled(100);
  CaptionText = NewWizardLabel(this);
  CaptionText->setObjectName(QStringLiteral("caption"));
  CaptionText->setGeometry(6, 3, width() - 12, 20);
  if (CaptionFromRow()) SetCaptionFromRow();
  if (Collapses()) {
    CaptionText->hide();
    Folded.push_back(CaptionText);
  }

  // The condition holds when the row has none, or when there is no list or no handler to ask. The
  // handler gets a panel with its row, name and order set, but without the subclass's controls and
  // not yet findable in the list. A condition that is not a string is passed as JSON text.
  if (const json* condition = RowMember("condition"); condition && !condition->is_null()) {
    RawUTF8 matched;
    ConditionHolds = !list || !list->OnCondition ||
                     list->OnCondition(this, condition->is_string() ? condition->get<std::string>() : condition->dump(),
                                       matched);
  }
  // a panel made on a shown scroll box shows itself unless its condition failed
  setVisible(ConditionHolds);
}

// Sets the caption and reserves the larger of the estimated and the measured height, so the text
// is not cut off. At scale 1, an estimate of 40 on a growing caption becomes 60; with a measured
// 52 the label gets 60, and NextTop is 4 + 3 + 60 = 67, where the next control can start.
void TUlvekListView::SetCaptionFromRow(const QString& extraText) {
  QString text = RowText("t");
  if (!extraText.isEmpty()) text += QStringLiteral("<br><br>") + extraText;
  // Also writes captionGrows_, which the height calculation below depends on.
  const QString markup = QuestionCaptionMarkup(RowText("l"), text, &captionGrows_);
  CaptionText->SetText(markup);
  const int textWidth = CaptionText->TextWidth();
  int h = EstimateQuestionTextHeight(markup, textWidth, width(), Scale());
  if (captionGrows_) h += Scaled(20);
  h = std::max(h, CaptionText->TextHeight());
  CaptionText->resize(width() - 12, h);
  NextTop = Scaled(4) + CaptionText->y() + CaptionText->height();
}

void TUlvekListView::Changed() {
  if (!Loading && OnAnswerChange) OnAnswerChange(this);
}

// Reaches only the controls that exist at the time of the call, at any depth, so it belongs after
// they are made. The panel is the filter's parent and frees it.
void TUlvekListView::InstallEscape() {
  auto* filter = new TWizardEscapeFilter(this);
  for (QWidget* child : findChildren<QWidget*>())
    if (qobject_cast<TUlvekEdit*>(child) || qobject_cast<QAbstractButton*>(child) ||
        qobject_cast<TUlvekSVGButton*>(child))
      child->installEventFilter(filter);
}

// A panel whose condition failed keeps its Answer; it is merely withheld here.
TWizardResult TUlvekListView::GetResult() const {
  if (!ConditionHolds || Answer.empty()) return {};
  return MakeResult(RowText("page").toInt(), QuestionName, Answer);
}

void TUlvekListView::CarryUIFont() {
  QFont f = font();
  ApplyUIFont(this, f);
  setFont(f);
}

// Takes the height from the child that starts lowest, not the one that ends lowest; at the same
// top the taller one wins. A tall control beside a lower, shorter one can therefore be missed, so
// layouts should end with their lowest control. A combo at y 30 and 24 high gives, at scale 1, 30
// + 24 + 1 + 5 = 60.
void TUlvekListView::FitHeight() {
  QWidget* last = nullptr;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child == ExpandButton) continue;
    // Hidden children are left out, except folded ones, which must count towards the expanded
    // height while they are hidden.
    if (child->isHidden() && std::find(Folded.begin(), Folded.end(), child) == Folded.end()) continue;
    if (!last || child->y() > last->y() || (child->y() == last->y() && child->height() > last->height()))
      last = child;
  }
  const double s = Scale();
  int h = 0;
  if (last) {
    h = last->height() + last->y() + 1;
    if (qobject_cast<TUlvekComboList*>(last)) h += Scaled(5);
    else if (qobject_cast<TUlvekEdit*>(last)) h += s == 1 ? 1 : Scaled(2);
    else if (dynamic_cast<TMYBoundLabel*>(last)) h += Scaled(5);
  }
  if (s != 1) h += Scaled(2);
  resize(width(), std::max(h, 8));
  // Toggle restores this height, so FitHeight has to run again when the controls of a collapsing
  // panel move.
  ExpandedHeight = height();
}

namespace {
// Counts direct children of type T, subclasses included, skipping the excepted one; that keeps the
// expand button out of getButton's numbering. An index out of range, negative ones too, gives
// null.
template <class T>
T* PanelControlAt(const TUlvekListView* panel, int index, const QWidget* except = nullptr) {
  int k = 0;
  for (T* c : panel->findChildren<T*>(Qt::FindDirectChildrenOnly)) {
    if (c == except) continue;
    if (k++ == index) return c;
  }
  return nullptr;
}
}  // namespace

TUlvekComboList* TUlvekListView::getComboBox(int index) const { return PanelControlAt<TUlvekComboList>(this, index); }
TUlvekCheckBox* TUlvekListView::getCheck(int index) const { return PanelControlAt<TUlvekCheckBox>(this, index); }
TUlvekSVGButton* TUlvekListView::getButton(int index) const {
  return PanelControlAt<TUlvekSVGButton>(this, index, ExpandButton);
}
QRadioButton* TUlvekListView::getRadioButton(int index) const { return PanelControlAt<QRadioButton>(this, index); }
TUlvekEdit* TUlvekListView::getDate(int index) const { return PanelControlAt<TUlvekEdit>(this, index); }

bool TUlvekListView::Expanded() const { return ExpandButton && ExpandButton->Tag == 1; }

void TUlvekListView::Toggle() {
  if (!ExpandButton) return;
  if (ExpandButton->Tag == 0) {
    ExpandButton->SetImageName(QStringLiteral("collapse"));
    ExpandButton->Tag = 1;
    resize(width(), ExpandedHeight);
    for (QWidget* w : Folded) w->show();
  } else {
    ExpandButton->SetImageName(QStringLiteral("expand"));
    ExpandButton->Tag = 0;
    for (QWidget* w : Folded) w->hide();
    resize(width(), CollapsedHeight);
  }
  // Comes last because the restack reads the panel's new height.
  if (List) List->RestackAfter(this);
}

// Closes up the check boxes after their captions changed height. The first two by position stay
// put; each later one goes 4 pixels below the caption before it. With the second at y 30 and a
// caption 18 high, the third lands at 52, and the fourth is placed from that new position.
void TUlvekListView::Relayout() {
  struct TBox {
    TUlvekCheckBox* Box;
    int CaptionHeight;
  };
  std::vector<TBox> boxes;
  // Comparing the meta-object admits plain check boxes only; a qobject_cast alone would let
  // derived classes in.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (auto* box = qobject_cast<TUlvekCheckBox*>(child); box && box->metaObject() == &TUlvekCheckBox::staticMetaObject) {
      boxes.push_back({box, box->HTML() ? box->HTML()->height() : box->height()});
      box->update();
    }
  std::stable_sort(boxes.begin(), boxes.end(), [](const TBox& a, const TBox& b) { return a.Box->y() < b.Box->y(); });
  for (size_t k = 2; k < boxes.size(); ++k) {
    TUlvekCheckBox* box = boxes[k].Box;
    box->setGeometry(box->x(), boxes[k - 1].Box->y() + boxes[k - 1].CaptionHeight + 4, width() - 2 * box->x(),
                     box->height());
    box->SetCaption(box->Caption());  // the caption follows the box's new size
  }
}

// ----- the list ---------------------------------------------------------------------

TUlvekObjectList::~TUlvekObjectList() { Clear(); }

// Takes ownership and returns the panel's index. Duplicates are not checked, and a panel added
// twice would be deleted twice.
int TUlvekObjectList::AddPanel(TUlvekListView* panel) {
  std::lock_guard g(lock_);
  panels_.push_back(panel);
  const TUlvekColors theme = ActiveTheme();
  std::vector<QObject*> controls{panel};
  for (QWidget* child : panel->findChildren<QWidget*>()) {
    const QWidget* parent = child->parentWidget();
    // Passes over self-themed controls and their direct children; anything nested deeper is still
    // themed.
    if (panel->SelfThemed.count(child) || (parent && panel->SelfThemed.count(parent))) continue;
    controls.push_back(child);
  }
  ApplyThemeToControls(theme, controls, {});
  for (TUlvekEdit* edit : panel->findChildren<TUlvekEdit*>()) edit->SetLabelColor(theme.FontHeader);
  if (panel->ExpandButton) panel->ExpandButton->SetColorBorder(panel->BorderColor());
  return static_cast<int>(panels_.size()) - 1;
}

TUlvekListView* TUlvekObjectList::FindByName(const RawUTF8& name) const {
  std::lock_guard g(lock_);
  for (TUlvekListView* p : panels_)
    if (p->QuestionName == name) return p;
  return nullptr;
}

// A row without a numeric "o" has order 0, so several panels may share it; the first in creation
// order is returned.
TUlvekListView* TUlvekObjectList::FindByOrder(int order) const {
  std::lock_guard g(lock_);
  for (TUlvekListView* p : panels_)
    if (p->Order == order) return p;
  return nullptr;
}

// Moves the visible panels below the given one up or down to fit its height. A panel at y 60, 100
// high with a margin of 4, puts the next at 164. If the panel is not in the list, all visible ones
// are stacked from 8 and no scrolling happens.
void TUlvekObjectList::RestackAfter(TUlvekListView* panel) {
  std::lock_guard g(lock_);
  const auto at = std::find(panels_.begin(), panels_.end(), panel);
  int top = at == panels_.end() ? 8 : panel->y() + panel->height() + panel->contentsMargins().top();
  for (auto it = at == panels_.end() ? panels_.begin() : at + 1; it != panels_.end(); ++it) {
    TUlvekListView* p = *it;
    if (p->isHidden()) continue;
    p->move(p->x(), top);
    top += p->height() + p->contentsMargins().top();
  }
  if (at != panels_.end() && Box) {
    // The content only grows here; after a collapse it keeps its height.
    if (QWidget* content = panel->parentWidget()) content->resize(content->width(), std::max(content->height(), top + 8));
    // Box may be the scroll area or lie inside it; the search stops at the nearest one.
    for (QWidget* w = Box; w; w = w->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(w)) {
        if (panel->y() + panel->height() > area->viewport()->height()) area->ensureWidgetVisible(panel, 0, 0);
        break;
      }
  }
  RepaintPanels();
}

// Needed after panels were shown, hidden or deleted, as none of these moves the others. It leaves
// the content's height alone.
void TUlvekObjectList::RestackAll() {
  std::lock_guard g(lock_);
  int top = 6;
  for (TUlvekListView* p : panels_) {
    if (p->isHidden()) continue;
    p->move(p->x(), top);
    top += p->height() + p->contentsMargins().top();
  }
  RepaintPanels();
}

void TUlvekObjectList::RepaintPanels() {
  std::lock_guard g(lock_);
  for (TUlvekListView* p : panels_)
    if (!p->isHidden()) p->update();
}

// Looks only into the first visible panel: if that has no edit, the focus stays where it is, even
// when a later panel has one.
void TUlvekObjectList::FocusFirstInput() {
  std::lock_guard g(lock_);
  for (TUlvekListView* p : panels_) {
    if (p->isHidden()) continue;
    for (QWidget* child : p->findChildren<QWidget*>())
      if (qobject_cast<TUlvekEdit*>(child) && !child->isHidden()) {
        SafeSetFocus(child);
        return;
      }
    return;
  }
}

// Ignores an index out of range and does not close the gap on screen.
void TUlvekObjectList::Delete(int index) {
  std::lock_guard g(lock_);
  if (index < 0 || index >= Count()) return;
  TUlvekListView* p = panels_[static_cast<size_t>(index)];
  // Taken out before it is deleted, so the list never holds a pointer to a freed panel.
  panels_.erase(panels_.begin() + index);
  delete p;
}

void TUlvekObjectList::Clear() {
  std::lock_guard g(lock_);
  while (!panels_.empty()) Delete(Count() - 1);
}

}  // namespace ulvek
