/*
 * Keeps one record per control, with its data key, action and placement, in a registry searched by
 * the control's address, and adds the helpers forms share: creating controls, the hover shift, PNG
 * images, translation and status hints. The registry owns the records but not the controls, so a
 * record can outlast its control until it is removed. Object names matter throughout: a new record
 * takes its field name from them, and translation finds its row by them, so names have to be set
 * first.
 */
#include "controls/ControlRegistry.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>

#include "controls/AlignLayout.h"
#include "controls/AppImages.h"
#include "controls/HtmlLabel.h"
#include "controls/Panel.h"
#include "controls/SvgEffects.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekAppForm.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/SeamLog.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "platform/Rounding.h"
#include "platform/Seams.h"
#include "server/DataKeys.h"
#include "server/DataModule.h"
#include "server/Pictograms.h"

namespace ulvek {

namespace {

TAllData* g_allData = nullptr;
TThreadPool* g_pool = nullptr;

}  // namespace

// A context set by SetToolkitContext wins; otherwise the data module answers, and without one the
// result is null, which callers must expect.
TAllData* ToolkitAllData() {
  if (g_allData) return g_allData;
  return DataModul ? DataModul->AllData() : nullptr;
}

TThreadPool* ToolkitThreadPool() {
  if (g_pool) return g_pool;
  return DataModul ? DataModul->ThreadPool() : nullptr;
}

// The two pointers are independent: passing null for one hands just that one back to the data
// module. Neither is owned here, so both must stay alive until they are replaced.
void SetToolkitContext(TAllData* allData, TThreadPool* pool) {
  g_allData = allData;
  g_pool = pool;
}

// ----- control data -------------------------------------------------------------

TControlData::TControlData(QObject* control) : Key(control), Control(control), OwnerForm(GetOwnerForm(control)) {
  // The name is read at this moment only; a control renamed later needs SetFieldName. A null
  // control leaves the field name unset, as the scratch record in GetObject requires.
  if (control) FieldName = TextAfterUnderscore(control->objectName());
  UpdateDataKey();
}

// The walk starts at the parent, so a window never counts as its own owner. The constructor asks
// once, so a control should have its parent before its record is made.
QWidget* TControlData::GetOwnerForm(const QObject* control) {
  if (!control) return nullptr;
  for (QObject* p = control->parent(); p; p = p->parent())
    if (auto* w = qobject_cast<QWidget*>(p); w && w->isWindow()) return w;
  return nullptr;
}

// The key depends on both the kind and the field name, so code that writes either field directly
// must call this afterwards, as the setters do.
void TControlData::UpdateDataKey() { DataKey = ControlTextToKey(static_cast<char>(ControlKind), FieldName); }

void TControlData::SetKind(uint8_t kind) {
  ControlKind = kind;
  UpdateDataKey();
}

void TControlData::SetFieldName(const QString& name) {
  FieldName = name;
  UpdateDataKey();
}

void TControlData::SetAction(uint8_t kind, uint8_t actionType, int a1, int a2, int a3) {
  SetKind(kind);
  ActionType = actionType;
  ActionArg1 = a1;
  ActionArg2 = a2;
  ActionArg3 = a3;
}

// The third argument keeps its value. ActionArg2 holds only the low 32 bits of the id, so
// 4294967301 leaves 5 there; the full id is in ItemID.
void TControlData::SetPickAction(uint8_t listId, uint8_t itemType, int itemIndex, int64_t itemId) {
  SetAction(listId, itemType, itemIndex, static_cast<int>(static_cast<uint32_t>(itemId)), ActionArg3);
  ItemID = itemId;
}

void TControlData::SetFieldInfo(const RawUTF8& dataText, const QString& fieldName, const QString& extraText) {
  DataText = dataText;
  SetFieldName(fieldName);
  ExtraText = extraText;
}

// Mode 1 means nothing stands in front, and two controls give mode 3. Call this after
// SetRelativeWidth, which empties the list and sets the mode and Stretch anew. PlaceControl still
// needs the width ratio measured there.
void TControlData::SetPrecedingControls(const std::vector<QWidget*>& controls, bool stretch) {
  PrecedingControls.assign(controls.begin(), controls.end());
  PlacementMode = static_cast<int>(controls.size()) + 1;
  Stretch = stretch;
}

void TControlData::SetRelativeWidth(int mode) {
  auto* w = qobject_cast<QWidget*>(Control.data());
  if (!w || !w->parentWidget()) return;
  // Only these four classes are measured; for others the call changes nothing.
  if (!IsExactly<TUlvekEdit>(w) && !IsExactly<TUlvekSVGButton>(w) && !IsExactly<TUlvekComboList>(w) &&
      !IsExactly<TUlvekCheckBox>(w))
    return;
  const int parentWidth = w->parentWidget()->width();
  PrecedingControls.clear();
  PlacementMode = mode;
  // Rounded to whole percents: 150 of 400 is 37.5, stored as 0.38. A parent without width gives 0,
  // which PlaceControl takes as not measured.
  WidthRatio = parentWidth > 0 ? static_cast<double>(RoundHalfEven(100.0 * w->width() / parentWidth)) / 100.0 : 0;
  // With whole percents this means 96 or more, and only in mode 1.
  Stretch = mode == 1 && WidthRatio > 0.95;
  AdjustWidth = true;
}

// Needs a ratio from SetRelativeWidth; with 0 the control stays where it is. The vertical position
// and the height are never changed.
void TControlData::PlaceControl(int margin, const std::vector<int>& gaps) {
  auto* w = qobject_cast<QWidget*>(Control.data());
  if (!w || WidthRatio == 0) return;
  const int parentWidth = w->parentWidget() ? w->parentWidget()->width() : 0;
  if (Stretch && PlacementMode == 1) {
    w->move(margin, w->y());
    if (AdjustWidth) w->resize(parentWidth - 2 * margin, w->height());
    return;
  }
  // Each visible control in front adds its gap and width; missing gaps fall back to the margin.
  // With margin 8, widths 100 and 60 and gaps {4}, x becomes 8 + 104 + 68 = 180.
  int x = margin;
  for (size_t i = 0; i < PrecedingControls.size(); ++i) {
    QWidget* p = PrecedingControls[i];
    // isHidden() is true only for a widget hidden in its own right, so the sum also works before
    // the form is shown. A skipped control still uses up its place in gaps.
    if (!p || p->isHidden()) continue;
    x += (i < gaps.size() ? gaps[i] : margin) + p->width();
  }
  w->move(x, w->y());
  if (!AdjustWidth) return;
  // A stretched control fills the rest up to the right margin: parent 400, x 180 and margin 8
  // leave 212.
  const int width = Stretch ? parentWidth - x - margin : static_cast<int>(RoundHalfEven(parentWidth * WidthRatio));
  w->resize(width, w->height());
}

// ----- registry -----------------------------------------------------------------

int TAllControls::IndexOf(const QObject* component) {
  if (!component) return -1;
  // Repeated questions about the same control skip the search. The check on Control matters
  // because a new object may get the address of a freed one and must not inherit its record.
  if (component == cached_ && cachedIndex_ >= 0 && cachedIndex_ < Count() &&
      items_[static_cast<size_t>(cachedIndex_)]->Control)
    return cachedIndex_;
  // the newest entries are looked up most; an entry of a freed object never
  // matches a new object at the same address
  for (int i = Count() - 1; i >= 0; --i) {
    const TControlData& e = *items_[static_cast<size_t>(i)];
    if (e.Key == component && e.Control) {
      cached_ = component;
      cachedIndex_ = i;
      return i;
    }
  }
  return -1;
}

// Returns -1 only for null. New records go to the end, where the backward search of IndexOf meets
// them first.
int TAllControls::IndexOfOrAdd(QObject* component) {
  const int i = IndexOf(component);
  if (i >= 0 || !component) return i;
  // Records are allocated one by one, so pointers handed out by GetObject stay valid while the
  // list grows, until the record itself is removed.
  items_.push_back(std::make_unique<TControlData>(component));
  cached_ = component;
  cachedIndex_ = Count() - 1;
  return cachedIndex_;
}

// Asking is enough to register a control, so even a read can add a record. All null callers share
// one scratch record, and values written to it remain for the next of them.
TControlData* TAllControls::GetObject(QObject* component) {
  if (!component) {
    // never none: a scratch entry that belongs to nothing
    static TControlData none(nullptr);
    return &none;
  }
  return items_[static_cast<size_t>(IndexOfOrAdd(component))].get();
}

TControlData* TAllControls::GetObjects(const QString& fieldName) const {
  if (items_.empty()) return nullptr;
  // The form of the last record is searched first, going back only as far as its unbroken run of
  // records. A field name used on several forms thus resolves to the newest one; the second loop
  // then takes the latest match anywhere.
  const QObject* newest = items_.back()->OwnerForm;
  for (int i = Count() - 1; i >= 0 && items_[static_cast<size_t>(i)]->OwnerForm == newest; --i)
    if (items_[static_cast<size_t>(i)]->FieldName == fieldName) return items_[static_cast<size_t>(i)].get();
  for (int i = Count() - 1; i >= 0; --i)
    if (items_[static_cast<size_t>(i)]->FieldName == fieldName) return items_[static_cast<size_t>(i)].get();
  return nullptr;
}

void TAllControls::RemoveFormControls(const QObject* form) {
  std::erase_if(items_, [form](const auto& e) { return e->OwnerForm == form; });
}

// A window stands for the controls it owns, anything else for its own record alone. The components
// must still be alive, since the cast inspects them.
void TAllControls::RemoveControls(const std::vector<const QObject*>& components) {
  for (const QObject* c : components) {
    if (!c) continue;
    const auto* w = qobject_cast<const QWidget*>(c);
    if (w && w->isWindow()) {
      RemoveFormControls(c);
    } else {
      std::erase_if(items_, [c](const auto& e) { return e->Key == c; });
    }
  }
  // Erasing moves later records down, so a remembered index could point at a different control.
  cached_ = nullptr;
  cachedIndex_ = -1;
}

// Ratios come from the present widths, so call this while the form still has the size it was laid
// out for. Nested widgets are included, and each gets a record even if its class is not measured.
void TAllControls::SetRelativeWidths(QWidget* form) {
  if (!form) return;
  for (QWidget* w : form->findChildren<QWidget*>()) GetObject(w)->SetRelativeWidth(1);
}

TControlData* TAllControls::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

void TAllControls::Clear() {
  items_.clear();
  cached_ = nullptr;
  cachedIndex_ = -1;
}

TAllControls& AllControls() {
  static TAllControls registry;
  return registry;
}

// ----- standard controls --------------------------------------------------------

namespace {

// Enter and leave of the hover-shifted buttons.
class THoverFilter : public QObject {
 public:
  using QObject::QObject;
  // One filter serves all buttons, because the shifted state is kept in each button's Tag2. It is
  // never deleted, so it outlives the buttons it watches.
  static THoverFilter* Instance() {
    static auto* filter = new THoverFilter;
    return filter;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (auto* w = qobject_cast<QWidget*>(watched)) {
      if (event->type() == QEvent::Enter) TStaticControlAction::ButtonMouseEnter(w);
      if (event->type() == QEvent::Leave) TStaticControlAction::ButtonMouseLeave(w);
    }
    // The event is passed on, so the button still does its own hover handling.
    return false;
  }
};

// Moves a button by dx: an aligned one through its margins, else its position.
void ShiftButton(QWidget* b, int dx) {
  if (!b->parentWidget()) return;
  if (GetAlign(b) != TAlign::alNone) {
    TAlignLayout* layout = TAlignLayout::Of(b->parentWidget());
    // Both margins change by opposite amounts, which moves the button and keeps its width: 0 and 0
    // with dx -1 become -1 and 1.
    QMargins m = layout->Margins(b);
    m.setLeft(m.left() + dx);
    m.setRight(m.right() - dx);
    layout->SetMargins(b, m);
  } else {
    b->move(b->x() + dx, b->y());
  }
}

}  // namespace

void IEditSetup::TNull::SetupEdit(TUlvekEdit*, int, int) { LogSeamNotConnected(kSeamName); }

TUlvekSVGButton* TStaticControlAction::CreateSVGButton(const QString& name, QWidget* parent, QObject* owner) {
  (void)owner;  // a widget belongs to its parent
  auto* b = new TUlvekSVGButton(parent);
  b->setGeometry(12, b->y(), 67, 94);
  b->setObjectName(name);
  b->Layout = TButtonLayout::blGlyphTop;
  return b;
}

// The buttons move into a sub panel of the new bar, which becomes their parent and deletes them
// with itself. Null entries are skipped; without a group box nothing is created or moved.
TUlvekPanel* TStaticControlAction::CreateButtonBar(const std::vector<TUlvekSVGButton*>& buttons, QWidget* groupBox) {
  if (!groupBox) return nullptr;
  auto* panel = new TUlvekPanel(groupBox);
  panel->resize(panel->width(), 27);
  if (panel->TopPanel()) panel->TopPanel()->resize(panel->TopPanel()->width(), 1);
  if (panel->BottomPanel()) panel->BottomPanel()->resize(panel->BottomPanel()->width(), 1);
  SetAlignMargins(panel, QMargins(8, 1, 8, 8));
  SetAlign(panel, TAlign::alTop);
  panel->SetRightMargin(0);
  TLabelPanel* sub = panel->GetPanel(panel->AddPanel());
  SetAlign(sub, TAlign::alClient);
  for (TUlvekSVGButton* b : buttons) {
    if (!b) continue;
    b->setParent(sub);
    b->resize(80, b->height());
    SetAlignMargins(b, QMargins(0, 2, 0, 8));
    SetAlign(b, TAlign::alLeft);
    b->SetRounded(0);
    b->Layout = TButtonLayout::blGlyphLeft;
    b->Margin = 0;
    b->ImageMargin = 4;
    b->SetSVGImageList(&ToolList());
    b->SetHotTrack(true);
    // setParent() hides a widget, so each button has to be shown again.
    b->show();
  }
  return panel;
}

TUlvekEdit* TStaticControlAction::CreateEdit(const QString& name, const QString& text, QWidget* parent,
                                             QObject* owner) {
  (void)owner;  // a widget belongs to its parent
  auto* e = new TUlvekEdit(parent);
  e->SetLabelPosition(TLabelPosition::lpAbove);
  e->SetLabelSpacing(2);
  e->setObjectName(name);
  e->setText(text);
  // Runs last, so the setup finds the name, text and label position already in place.
  TSeam<IEditSetup>::Get()->SetupEdit(e, 0, -1);
  return e;
}

// Copies the frame only, meaning caption, geometry, size limits and anchors; the children and the
// object name are not copied. The size limits come before the geometry, which Qt fits into them.
TUlvekGroupBox* TStaticControlAction::CloneGroupBox(TUlvekGroupBox* box, bool visible) {
  if (!box) return nullptr;
  auto* c = new TUlvekGroupBox(box->parentWidget());
  c->setVisible(visible);
  c->setMinimumSize(box->minimumSize());
  c->setMaximumSize(box->maximumSize());
  if (box->parentWidget()) {
    TAlignLayout* layout = TAlignLayout::Of(box->parentWidget());
    layout->SetAnchors(c, layout->Anchors(box));
  }
  c->SetCaption(box->Caption());
  c->setGeometry(box->geometry());
  return c;
}

// Takes only buttons lying directly in a sub panel, which is where CreateButtonBar puts them.
void TStaticControlAction::SetPanelButtonsHover(TUlvekPanel* panel) {
  if (!panel) return;
  std::vector<QWidget*> buttons;
  for (int i = 0; i < panel->ListCount(); ++i)
    if (TLabelPanel* sub = panel->ListItem(i))
      for (QObject* o : sub->children())
        if (IsExactly<TUlvekSVGButton>(o)) buttons.push_back(static_cast<QWidget*>(o));
  SetButtonsHover(buttons);
}

// Calling this twice for a button does no harm, as Qt keeps a filter installed just once per
// object.
void TStaticControlAction::SetButtonsHover(const std::vector<QWidget*>& controls) {
  for (QWidget* w : controls)
    if (IsExactly<TUlvekSVGButton>(w)) w->installEventFilter(THoverFilter::Instance());
}

void TStaticControlAction::ButtonMouseEnter(QWidget* sender) {
  auto* b = qobject_cast<TUlvekSVGButton*>(sender);
  // Tag2 of -1 marks a button already shifted, so a second Enter without a Leave does not move it
  // further. Other code must not use that value on these buttons.
  if (!b || !b->isEnabled() || b->Tag2 == -1) return;
  b->Tag2 = -1;
  ShiftButton(b, -1);
}

// Does not ask whether the button is enabled: one disabled under the mouse still has to move back.
void TStaticControlAction::ButtonMouseLeave(QWidget* sender) {
  auto* b = qobject_cast<TUlvekSVGButton*>(sender);
  if (!b || b->Tag2 != -1) return;
  b->Tag2 = 0;
  ShiftButton(b, 1);
}

// ----- images -------------------------------------------------------------------

TPresizedImageList::TPresizedImageList(int size) : size_(size == 0 ? 1 : size) {}

int TPresizedImageList::IndexOf(const QString& name) const {
  auto it = index_.find(name);
  return it == index_.end() ? -1 : it->second;
}

// Loads on demand at the list's own size. An unknown resource makes LoadImages throw instead of
// giving null here. The list keeps ownership of the image.
QImage* TPresizedImageList::GetObjectPNG(const QString& name) {
  if (IndexOf(name) < 0) LoadImages({name}, 0);
  const int i = IndexOf(name);
  return i < 0 ? nullptr : images_[static_cast<size_t>(i)].get();
}

void TPresizedImageList::LoadImages(const std::vector<QString>& names, int size) {
  const int s = size == 0 ? size_ : size;
  for (const QString& name : names) {
    // A name already loaded is kept even if another size is asked for, so the first request
    // decides.
    if (IndexOf(name) >= 0) continue;
    auto image = std::make_unique<QImage>();
    // An empty name is stored as an empty image and is not an error.
    if (!name.isEmpty()) {
      const QString path = ResourcePrefix + name + QStringLiteral(".png");
      if (!QFile::exists(path) || !image->load(path, "PNG"))
        throw std::runtime_error("PNG resource not found: " + StringToUTF8Text(name));
      // One matching side is enough to leave the image alone: at size 32, a 32 by 20 image stays
      // and a 48 by 48 one is scaled.
      if (image->height() != s && image->width() != s) ScalePngImage(*image, s, s);
    }
    // Added before the name is indexed, because Count() - 1 must be the new image. A failed load
    // throws earlier and leaves no entry for its name.
    images_.push_back(std::move(image));
    index_[name] = Count() - 1;
  }
}

int IndexOfSVGImage(const TSvgImageList& list, const QString& name) { return list.IndexOfName(name); }

// ----- translation --------------------------------------------------------------

int TranslationKind(const QObject* c) {
  if (!c) return 0;
  static const std::pair<std::type_index, int> kinds[] = {
      {typeid(TUlvekEdit), 3},       {typeid(TUlvekSVGButton), 1}, {typeid(QPushButton), 1},
      {typeid(QLabel), 1},           {typeid(TPanel), 1},          {typeid(QGroupBox), 1},
      {typeid(TMenuItem), 2},        {typeid(QAction), 2},         {typeid(TUlvekCheckBox), 8},
      {typeid(QSlider), 5},          {typeid(TUlvekGroupBox), 9},  {typeid(TLabelPanel), 11},
      {typeid(TUlvekHTMLPanel), 12}, {typeid(TUlvekComboList), 6},
  };
  // The exact dynamic type is compared, so a subclass missing from the table gets 0 and stays
  // untranslated even when its base is listed.
  const std::type_index type(typeid(*c));
  for (const auto& [cls, kind] : kinds)
    if (cls == type) return kind;
  return 0;
}

TTranslatorRows ReadTranslatorRows(TBasicData* translator) {
  TTranslatorRows rows;
  if (!translator) return rows;
  std::unique_ptr<TSQLUlvekTableDB> r;
  try {
    // "typ" is stored as a number or as its text
    r = translator->Select({}, "JsonGet(data,'typ') in (2,'2')", 0, {"t", "n", "h", "e"}, {});
  } catch (const std::exception&) {
    // A failed query counts as having no translations, so the form keeps its built-in texts.
    return rows;
  }
  if (!r) return rows;
  for (int i = 1; i <= r->RowCount(); ++i) {
    const RawUTF8 n(r->GetU(i, "n"));
    // The first row for a name wins; later duplicates and rows without a name are dropped.
    if (n.empty() || rows.count(n)) continue;
    rows[n] = {UTF8ToText(r->GetU(i, "t")), UTF8ToText(r->GetU(i, "h")), UTF8ToText(r->GetU(i, "e"))};
  }
  return rows;
}

namespace {

// ControlHint reads from the same three places, so the two must be changed together.
void SetHint(QObject* c, const QString& hint) {
  if (auto* item = qobject_cast<TMenuItem*>(c)) {
    item->Hint = hint;
  } else if (auto* action = qobject_cast<QAction*>(c)) {
    action->setStatusTip(hint);
  } else if (auto* w = qobject_cast<QWidget*>(c)) {
    w->setToolTip(hint);
  }
}

void SetCaption(QObject* c, const QString& text) {
  if (auto* b = qobject_cast<TUlvekSVGButton*>(c)) {
    b->SetCaption(text);
  } else if (auto* pb = qobject_cast<QPushButton*>(c)) {
    pb->setText(text);
  } else if (auto* l = qobject_cast<QLabel*>(c)) {
    l->setText(text);
  } else if (auto* p = qobject_cast<TLabelPanel*>(c)) {
    p->SetCaption(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
    g->setTitle(text);
  }
}

}  // namespace

void TranslateComponent(QObject* component, int kind, const TTranslatorRows& rows) {
  if (!component || kind == 0) return;
  const RawUTF8 n = StringToUTF8Text(component->objectName());
  if (n.empty()) return;
  // The name without its trailing digits is tried first, so one row can serve numbered copies:
  // "label1" and "label2" both use "label". The full name counts only if no such row exists.
  auto row = rows.find(StripTrailingDigits(n));
  if (row == rows.end()) row = rows.find(n);
  if (row == rows.end()) return;
  const TTranslatorTexts& texts = row->second;
  // An empty text means the control keeps what it has, and the same goes for the hint and the
  // empty text below.
  if (!texts.T.isEmpty()) {
    switch (kind) {
      case 1: SetCaption(component, texts.T); break;
      case 2:
        if (auto* item = qobject_cast<TMenuItem*>(component)) item->Caption = texts.T;
        if (auto* action = qobject_cast<QAction*>(component)) action->setText(texts.T);
        break;
      case 3:
      case 6:
        // Kind 6 accepts any class derived from the edit, while kind 3 insists on the edit class
        // itself.
        if (auto* e = qobject_cast<TUlvekEdit*>(component); e && (kind == 6 || IsExactly<TUlvekEdit>(e)))
          e->LabelCaption()->setText(texts.T);
        break;
      case 8:
        if (auto* cb = qobject_cast<TUlvekCheckBox*>(component)) cb->SetCaption(texts.T);
        break;
      case 11:
        if (auto* p = qobject_cast<TLabelPanel*>(component)) p->SetCaption(texts.T);
        break;
      case 9:
        if (auto* g = qobject_cast<TUlvekGroupBox*>(component)) g->SetCaption("  " + texts.T + "  ");
        break;
      case 12:
        if (auto* p = qobject_cast<TUlvekHTMLPanel*>(component)) {
          const QString markup = "<fs:8>" + texts.T + "</fs>";
          // The markup goes to the inner label if the panel has one, otherwise it is set as the
          // caption.
          if (p->HTML()) p->HTML()->SetText(markup);
          else p->SetCaption(markup);
        }
        break;
      default: break;
    }
  }
  // Kind 5 has no case in the switch above, so a hint is all it receives.
  if (!texts.H.isEmpty() && (kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 12))
    SetHint(component, texts.H);
  if (kind == 3 && !texts.E.isEmpty())
    if (auto* e = qobject_cast<TUlvekEdit*>(component); IsExactly<TUlvekEdit>(e)) e->EmptyText = texts.E;
}

// A given list of controls is translated instead of the form, which may then be null. False means
// there was nothing to work with: no target or no rows.
bool TranslateComponents(QWidget* form, TBasicData* translator, const std::vector<QObject*>& controls) {
  if (!form && controls.empty()) return false;
  // Read once and shared by all controls, so the table is not queried for each of them.
  const TTranslatorRows rows = ReadTranslatorRows(translator);
  if (rows.empty()) return false;
  if (!controls.empty()) {
    for (QObject* c : controls)
      if (c) TranslateComponent(c, TranslationKind(c), rows);
    return true;
  }
  for (QObject* c : form->findChildren<QObject*>()) {
    // another window among the children translates itself
    if (auto* w = qobject_cast<QWidget*>(c); w && w->isWindow()) continue;
    // Leaves out helper objects such as layouts, which carry no text.
    if (!qobject_cast<QWidget*>(c) && !IsMenuItem(c)) continue;
    if (const int kind = TranslationKind(c)) TranslateComponent(c, kind, rows);
  }
  if (auto* app = qobject_cast<TUlvekAppForm*>(form); app && app->HelpButton()) {
    auto it = rows.find("ribbon_hints");
    if (it != rows.end()) {
      // The text of this row is an array, and its fourth element is the caption of the help
      // button. A shorter array leaves the button unchanged.
      const TRawUTF8Array hints = TextToRawUTF8Array(StringToUTF8Text(it->second.T));
      if (hints.size() > 3) app->HelpButton()->SetCaption(UTF8ToText(hints[3]));
    }
  }
  return true;
}

// ----- hints --------------------------------------------------------------------

namespace {

// Routes mouse moves of one control to its form's hint handler and keeps the
// tooltip hidden.
class THintRoute : public QObject {
 public:
  // The route is a child of its control and is deleted with it.
  THintRoute(QObject* control, TStatusHintHandler handler, QWidget* form)
      : QObject(control), handler_(std::move(handler)), form_(form) {}
  void Set(TStatusHintHandler handler, QWidget* form) {
    handler_ = std::move(handler);
    form_ = form;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseMove:
      case QEvent::Enter:
        // form_ is a QPointer that turns null when the form is destroyed, so a control that
        // outlives the form no longer calls the handler.
        if (handler_ && form_) handler_(form_, watched);
        return false;
      // Swallowed, so the tooltip text serves only as the source of the hint and no popup appears.
      case QEvent::ToolTip: return true;
      default: return false;
    }
  }

 private:
  TStatusHintHandler handler_;
  QPointer<QWidget> form_;
};

}  // namespace

QString ControlHint(const QObject* object) {
  if (auto* item = qobject_cast<const TMenuItem*>(object)) return item->Hint;
  if (auto* action = qobject_cast<const QAction*>(object)) return action->statusTip();
  if (auto* w = qobject_cast<const QWidget*>(object)) return w->toolTip();
  return {};
}

void SetStatusHint(QObject* control, TStatusHintHandler handler, QWidget* form) {
  auto* w = qobject_cast<QWidget*>(control);
  if (!w || IsMenuItem(control)) return;
  // An existing route is updated instead of adding another, since two filters would call a handler
  // twice for each move. dynamic_cast is used because the class has no Q_OBJECT for qobject_cast.
  for (QObject* child : w->children())
    if (auto* route = dynamic_cast<THintRoute*>(child)) {
      route->Set(std::move(handler), form);
      return;
    }
  auto* route = new THintRoute(w, std::move(handler), form);
  // Without tracking, Qt reports moves only while a mouse button is held down.
  w->setMouseTracking(true);
  w->installEventFilter(route);
}

// Only controls that have a tooltip at this moment are routed, so translation, which can fill
// tooltips, should come first. The handler is copied to each control and receives targetForm,
// which may differ from the form searched.
void SetStatusHints(QWidget* form, TStatusHintHandler handler, QWidget* targetForm) {
  if (!form) return;
  for (QWidget* w : form->findChildren<QWidget*>())
    if (!w->isWindow() && !w->toolTip().isEmpty()) SetStatusHint(w, handler, targetForm);
}

}  // namespace ulvek
