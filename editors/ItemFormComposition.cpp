// The item editor's composition page: twelve rows of components per page,
// picked from the substance catalogue, removed with Backspace or Delete,
// sorted, given a plain concentration or a free range text, totalled in the
// concentration label, and the components that contained mixtures bring
// with them.

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/EditTypes.h"
#include "controls/Medit.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/UlvekException.h"
#include "data/numbers/FormatSettings.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "editors/EditDetailShared.h"
#include "editors/EditorCursor.h"
#include "editors/ItemCompositionRules.h"
#include "editors/ItemForm.h"
#include "editors/ItemSaveRules.h"
#include "hazard/HazardRecords.h"
#include "hazard/ReferenceLookups.h"
#include "platform/Rounding.h"
#include "server/DataKeys.h"
#include "server/LanguageLists.h"
#include "server/RecordDocuments.h"
#include "server/RequestBuilders.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;
using editdetail::Entry;

// The id of a row's data text; of several picked rows the first that is not
// the row's own substance (the list shows that one checked).
int64_t CompositionIdOf(const RawUTF8& idText, int64_t other = 0) {
  // Brackets and blanks go first, then the comma-separated ids are tried in turn. With "[12,57]"
  // and other = 12 the 12 is only remembered and 57 is returned; with "[12]" and other = 12 the
  // remembered 12 comes back, so picking the row's own substance again is still a valid id. "[]"
  // or text without a positive number gives 0.
  const RawUTF8 t = TrimUTF8(StripBrackets(TrimUTF8(idText)));
  int64_t first = 0;
  size_t start = 0;
  while (start <= t.size()) {
    const size_t comma = t.find(',', start);
    const int64_t id = TextToInt64Def(TrimUTF8(t.substr(start, comma == RawUTF8::npos ? RawUTF8::npos : comma - start)), 0);
    if (id > 0 && first == 0) first = id;
    if (id > 0 && id != other) return id;
    if (comma == RawUTF8::npos) break;
    start = comma + 1;
  }
  return first;
}

// Window updates held back while rows are rewritten; nested holds count.
class TCompositionUpdatesHold {
 public:
  // One counter serves all holds, whichever widget they are given: only the step from 0 to 1
  // switches updates off and only the step back to 0 switches them on, so an inner hold cannot let
  // half-written rows be painted.
  explicit TCompositionUpdatesHold(QWidget* w) : w_(w) {
    if (depth()++ == 0) w_->setUpdatesEnabled(false);
  }
  ~TCompositionUpdatesHold() {
    if (--depth() == 0) w_->setUpdatesEnabled(true);
  }

 private:
  static int& depth() {
    static int d = 0;
    return d;
  }
  QWidget* w_;
};

// Takes either an array or a string that holds one as JSON. Anything else, unreadable text
// included, becomes an empty array, so callers can loop over the result without a check.
json CompositionArrayOf(const json& value) {
  const json v = value.is_string() ? ParseJson<json>(value.get<std::string>(), nullptr, false) : value;
  return v.is_array() ? v : json::array();
}

// Sets a flag for the length of a block and puts back the value it had before, not false. A guard
// nested in another therefore leaves the flag set for the outer one, and early returns and
// exceptions restore it too.
struct TCompositionBusy {
  bool& flag;
  bool was;
  explicit TCompositionBusy(bool& f) : flag(f), was(f) { flag = true; }
  ~TCompositionBusy() { flag = was; }
};

}  // namespace

// The row is the number at the end of the object's name: "chck_class12" gives 12. A null control
// or a name without trailing digits gives 0, which the callers reject because rows count from 1.
int TItemForm::RowOfControl(const QObject* control) {
  if (!control) return 0;
  const QString name = control->objectName();
  int i = static_cast<int>(name.size());
  while (i > 0 && name[i - 1].isDigit()) --i;
  return name.mid(i).toInt();
}

// Rows count from 1 and columns from 0, in the order ES, CAS, index, registration, concentration.
// Outside the grid the answer is null, so callers may pass an unchecked row.
TUlvekEdit* TItemForm::ComponentEdit(int row, int column) const {
  if (row < 1 || row > kComponentRows || column < 0 || column > 4) return nullptr;
  return ComponentEdits[static_cast<size_t>(row - 1)][static_cast<size_t>(column)];
}

TUlvekCheckBox* TItemForm::ComponentCheckBox(int row) const {
  return findChild<TUlvekCheckBox*>(QStringLiteral("chck_class%1").arg(row));
}

// Finds the cell in another column of the same row. The name only tells which column to search;
// the row is settled by comparing pointers, so an edit that merely has a similar name but is not
// in the grid gives null.
TUlvekEdit* TItemForm::ComponentCell(const QObject* edit, int column) const {
  if (!edit) return nullptr;
  static const char* const fragments[5] = {"ein", "cas", "index", "reg", "hm"};
  const QString name = edit->objectName();
  for (int c = 0; c < 5; ++c) {
    if (!name.contains(QLatin1String(fragments[c]))) continue;
    for (int r = 1; r <= kComponentRows; ++r)
      if (ComponentEdit(r, c) == edit) return ComponentEdit(r, column);
    return nullptr;
  }
  return nullptr;
}

// Without a tab set, or with no tab selected, the first page counts as active.
int TItemForm::ActiveCompositionPage() const { return ItemTabSet ? std::max(0, ItemTabSet->ActiveTabIndex()) : 0; }

// Goes by the id the row shows, not by page and row number, so the answer stays right when
// components have moved in the list. An empty row, or an id no longer in the composition, gives
// -1.
int TItemForm::ComponentOfRow(int row) const {
  if (row < 1 || row > kComponentRows) return -1;
  const int64_t id = Entry(ComponentEdits[row - 1][0])->ItemID;
  return id > 0 ? IndexOfItemInfo(Components, id) : -1;
}

// The member hides the free function of the same name, so the call needs its namespace.
int TItemForm::CompositionPageCount() const { return ulvek::CompositionPageCount(Components); }

void TItemForm::AddCompositionTab(int page) {
  // adding a tab selects the first one quietly: the shown page stays selected
  const int active = ItemTabSet->ActiveTabIndex();
  ItemTabSet->AddTab(CompositionTabCaption(page));
  ItemTabSet->SelectTab(std::max(0, active));
}

void TItemForm::RebuildCompositionTabs(bool force) {
  const int pages = CompositionPageCount();
  // Without force, a matching number of tabs is enough to leave them alone.
  if (!force && ItemTabSet->TabList()->Count() == pages) return;
  const int active = ActiveCompositionPage();
  // Deleting and adding tabs changes the active one. The flag makes TabSetChanging and
  // TabSetChange return at once, so no rows are saved or loaded meanwhile; the caller has to load
  // the rows of the page itself.
  TCompositionBusy busy(LayoutBusy);
  while (ItemTabSet->TabList()->Count() > 0) ItemTabSet->TabList()->Delete(ItemTabSet->TabList()->Count() - 1);
  for (int p = 0; p < pages; ++p) AddCompositionTab(p);
  // The page shown before stays selected if it still exists: with active = 3 and two pages left,
  // index 1 is taken.
  ItemTabSet->SetActiveTabIndex(std::min(active, pages - 1));
  ItemTabSet->update();
}

// ----- first load ------------------------------------------------------------------

void TItemForm::LoadComposition() {
  // Runs on the first load, which may come from the start timer or from a visit to the page, and
  // on later visits. The first reads the components, sets the controls up and requests dossiers; a
  // later one only brings tabs, rows, total and text pane up to date.
  TCompositionBusy init(Initialising);
  const bool first = !CompositionLoaded;
  bool showRows = false;
  if (first) {
    if (startTimer_) startTimer_->stop();
    // Set before anything is read, so another call takes the short path of a later visit, even if
    // reading fails.
    CompositionLoaded = true;
    const json doc = ItemRecord ? ItemRecord->GetObject(0) : json();
    try {
      if (Components.empty()) {
        const json items = DocGetVar(doc, "items");
        // The components may be stored as JSON text or as a nested value; both are brought to text
        // for the one reader, and a missing value becomes empty text.
        const RawUTF8 text = items.is_string() ? items.get<std::string>() : items.is_null() ? RawUTF8() : items.dump();
        ItemInfosFromJSON(Components, text, 2, false, Language);
        // records without an id would show as empty rows between components
        Components.erase(std::remove_if(Components.begin(), Components.end(),
                                        [](const TItemInfoRecord& r) { return r.ID <= 0; }),
                         Components.end());
      }
      // The ids under "uc" are the components left out of the classification. They can only be
      // applied once the components themselves are in the list.
      if (IsLibraryItem)
        for (const json& id : CompositionArrayOf(DocGetVar(doc, "uc")))
          SetItemInfoInClassification(Components, false, VariantToInt64(id));
    } catch (const std::exception& e) {
      // What was read before the exception stays in the list, so the flag tells a partly read
      // composition from one that is really short or empty.
      CompositionLoadFailed = true;
      LogEditorError(std::string("composition not loaded: ") + e.what());
    }
    showRows = true;
    SetupCompositionControls();
  }
  if (ItemTabSet->TabList()->Count() != CompositionPageCount()) {
    // On a later visit the rows may hold typed values that must reach the records before they are
    // rewritten. On the first load the rows have not been filled yet.
    if (!first) SaveItems(nullptr);
    RebuildCompositionTabs(true);
    ItemTabSet->SetActiveTabIndex(0);
    showRows = true;
  }
  if (showRows) LoadItems(ActiveCompositionPage());
  SetHmLabelCaption(nullptr);
  // loaded by the start timer on another page: the pane is filled on the first visit
  if (!first) {
    // A pane that already has text is kept. The requests and translator buttons below belong to
    // the first load alone.
    if (html_sl->text().isEmpty()) LoadHTMLText(ComponentEdits[0][0]);
    return;
  }
  // the dossiers of the registered components
  for (const TItemInfoRecord& c : Components) {
    if (c.ID <= 0 || !(IsLibraryItem || c.Source == 2)) continue;
    if (!EccsListContains("D", c.ID) && !EccsListContains("ĉ", c.ID)) continue;
    QCoreApplication::processEvents();
    // Only requests that were really started are counted as pending.
    if (RequestDossier(this, c.DossierURL, MessageTarget(), 0, false, c.ID)) ++PendingDossiers;
  }
  if (IsLibraryItem && !ReadOnlyMode) {
    std::vector<const char*> names = {"edt_id_latky"};
    // Translating makes sense only with more than one language in the list; the first field gets
    // its button regardless.
    if (LoadLanguageList(GetAllData(), DefaultLanguageListKey).size() > 1) {
      names.push_back("edt_rozp_voda");
      names.push_back("edt_msdsnote");
    }
    for (const char* name : names)
      if (auto* edit = findChild<TUlvekEdit*>(QString::fromLatin1(name))) {
        TStaticActions::SetupEdit(edit, TEditControlType::AETranslator, -1);
        edit->OnRightButtonClick = [this](TButtonedEdit2* e) { TranslateFieldClick(qobject_cast<TUlvekEdit*>(e)); };
      }
  }
  LoadHTMLText(ComponentEdits[0][0]);
}

void TItemForm::SetupCompositionControls() {
  // The free range text can be edited only in a library item that is not read-only; elsewhere the
  // concentration is a plain number field without a button.
  const bool rangeButton = IsLibraryItem && !ReadOnlyMode;
  for (int r = 0; r < kComponentRows; ++r) {
    TUlvekEdit* es = ComponentEdits[r][0];
    TStaticActions::SetupEdit(es, TEditControlType::AEButton, -1);
    TControlData* d = Entry(es);
    d->SetPickAction(static_cast<uint8_t>(ldEccs), d->ItemType(), d->ItemIndex(), d->ItemID);
    // Clearing the ES edit by key arrives here as a value change. CompositionDeleteKey tells it
    // from a pick by PickResult.
    d->OnValueChange() = [this](QObject* sender) { CompositionDeleteKey(sender); };
    // the pick goes through the editor, which places the component
    es->OnRightButtonClick = [this](TButtonedEdit2* e) { PickComponent(qobject_cast<TUlvekEdit*>(e)); };
    es->setProperty("ulvekPickButton", false);
    // The CAS, index and registration cells only display the component, but they still handle
    // keys, so Backspace or Delete in them removes the row's component.
    for (int c = 1; c < 4; ++c) {
      TStaticActions::SetupEdit(ComponentEdits[r][c], TEditControlType::AEReadOnly, -1);
      ComponentEdits[r][c]->OnKeyDown = [this](TUlvekEdit* e, int& key) { edt_casKeyDown(e, key); };
    }
    TUlvekEdit* hm = ComponentEdits[r][4];
    TStaticActions::SetupEdit(hm, rangeButton ? TEditControlType::AEExtendedFloatButton : TEditControlType::AEExtendedFloat, 17);
    if (rangeButton) {
      hm->OnRightButtonClick = [this](TButtonedEdit2* e) { onHmEditClick(qobject_cast<TUlvekEdit*>(e)); };
      hm->OnShowEnhancedText = [this](TUlvekEdit* e, QString& text) { onEnhancedHmText(e, text); };
    }
    // Unlike the handlers assigned above, which replace each other, each connect adds a
    // connection. The property keeps it to one per edit; a second would handle every change twice.
    if (!hm->property("ulvekSetUp").toBool()) {
      connect(hm, &QLineEdit::textChanged, this, [this, hm] { ConcentrationChange(hm); });
      hm->setProperty("ulvekSetUp", true);
    }
    ClassChecks[r]->setVisible(IsLibraryItem);
    ClassChecks[r]->OnClick = [this](TUlvekCheckBox* c) { chck_classClick(c); };
    TextButtons[r]->OnClick = [this, r] { btn_text1Click(TextButtons[r]); };
  }
  btn_sortitems->OnClick = [this] { btn_sortitemsClick(); };
  // The bare caption is remembered before a total is written into the label, because
  // SetHmLabelCaption builds each new caption from it.
  if (HmCaption.isEmpty() && ComponentEdits[0][4]->LabelCaption())
    HmCaption = ComponentEdits[0][4]->LabelCaption()->text();
  // Each entry is name, two digit counts, lowest and highest value, a flag and the maximum length;
  // -1 leaves the length as it is. SetFloatRange takes the highest value before the lowest, so the
  // order changes in the call below.
  const std::vector<std::tuple<const char*, int, int, double, double, bool, int>> ranges = {
      {"edt_ph", 2, 2, -5, 15, false, 16},         {"edt_hustota", 4, 4, 0, 23, true, 16},
      {"edt_conc", 2, 2, 0, 100, true, -1},        {"edt_vzplanuti", 2, 2, -999, 999, false, 16},
      {"edt_bvaru", 2, 2, -360, 4828, false, 20},  {"edt_min_t_skladovani", 2, 2, -100, 100, false, 20},
      {"edt_teplota_skladovani", 2, 2, -100, 100, false, 20}, {"edt_voc", 2, 2, 0, 100, false, -1},
      {"edt_kv", 2, 2, 0, 2000, true, 14}};
  for (const auto& [name, d1, d2, low, high, flag, length] : ranges)
    if (auto* e = findChild<TUlvekEdit*>(QString::fromLatin1(name))) {
      e->SetFloatRange(d1, d2, flag, high, low);
      if (length > 0) e->setMaxLength(length);
    }
}

// ----- rows ------------------------------------------------------------------------

void TItemForm::LoadItems(int page) {
  // Rewrites all rows of the page from the records, including the empty ones. Typed values not yet
  // taken over by SaveItems are lost, so callers save first where the user may have typed.
  if (page < 0) return;
  TCompositionUpdatesHold hold(this);
  // Writing the concentration texts raises textChanged. Without the flag ConcentrationChange would
  // save the rows while only some of them show the new page.
  TCompositionBusy busy(LayoutBusy);
  for (int r = 1; r <= kComponentRows; ++r) ShowComponentRow(r, ComponentIndex(page, r));
}

void TItemForm::ShowComponentRow(int row, int position) {
  if (row < 1 || row > kComponentRows) return;
  // A position outside the list or a record without an id is shown from an empty record, so
  // clearing a row and filling it take the same path and no text of the previous component stays
  // behind.
  const bool valid = position >= 0 && position < static_cast<int>(Components.size()) && Components[position].ID > 0;
  static const TItemInfoRecord kEmpty{};
  const TItemInfoRecord& c = valid ? Components[position] : kEmpty;
  TCompositionBusy busy(LayoutBusy);
  auto& edits = ComponentEdits[row - 1];
  TControlData* d = Entry(edits[0]);
  // The id is kept twice and both must agree: picking compares the data text before and after,
  // while ComponentOfRow and the removal go by ItemID.
  d->DataText = "[" + std::to_string(c.ID) + "]";
  d->ItemID = c.ID;
  // a substance without an EC number still shows in its row
  edits[0]->setText(Utf8ToQ(c.ECNumber.empty() && valid ? ItemInfoName(c) : c.ECNumber));
  edits[1]->setText(Utf8ToQ(c.CASNumber));
  edits[2]->setText(Utf8ToQ(c.IndexNumber));
  edits[3]->setText(Utf8ToQ(c.RField));
  edits[4]->setText(ComponentConcentrationText(c, LocalFormatSettings()));
  // Bold type marks a component that has a free range text besides its number.
  QFont f = edits[4]->font();
  f.setBold(!c.Extra.empty());
  edits[4]->setFont(f);
  if (TUlvekCheckBox* check = ComponentCheckBox(row)) {
    check->SetChecked(c.InClassification);
    // an empty row has nothing to leave out of the classification
    check->setVisible(IsLibraryItem && valid);
  }
  TUlvekSVGButton* button = TextButtons[row - 1];
  const QString code = ComponentRowIconCode(c);
  button->SetImageName(code.toLower());
  button->setProperty("ulvekIconMargin", code.size() < 5 ? 2 : 3);
  // The caption counts from 1 over all pages and the hint holds the position from 0: the component
  // at position 12 shows "13" with the hint "12".
  button->SetCaption(valid ? QStringLiteral(" %1").arg(position + 1) : QString());
  button->setProperty("ulvekHint", valid ? QString::number(position) : QString());
}

// ----- picking and removing -----------------------------------------------------------

void TItemForm::PickComponent(TUlvekEdit* edit) {
  // PickBusy keeps a second pick from starting while the list of the first is open. The row's old
  // text is kept through the pick, since it is needed both to undo it and to recognise which
  // component is replaced.
  if (!edit || PickBusy || ReadOnlyMode) return;
  TCompositionBusy pick(PickBusy);
  int row = RowOfControl(edit);
  if (Entry(edit)->ItemID <= 0) {
    // an empty row: the first free row of the page takes the pick
    row = 0;
    for (int r = 1; r <= kComponentRows && row == 0; ++r)
      if (ComponentOfRow(r) < 0) row = r;
    // A full page has no row to offer, so nothing is opened.
    if (row == 0) return;
    edit = ComponentEdits[row - 1][0];
    edit->setFocus(Qt::OtherFocusReason);
  }
  TControlData* d = Entry(edit);
  const RawUTF8 oldText = d->DataText;
  const int64_t oldId = CompositionIdOf(oldText);
  const bool wasEmpty = oldId <= 0;
  const QString shown = edit->text();
  TStaticVTPick::EditButtonClick(edit);
  // The edit may have left the registry while the list was open and must not be touched then. Its
  // entry is looked up again rather than reused from before the pick.
  if (AllControls().IndexOf(edit) < 0) return;
  d = Entry(edit);
  if (d->PickResult != 1) {
    TStaticActions::WaitEscapeReleased();
    return;
  }
  {
    // The list may have changed the text of the edit; the old one is put back until
    // ShowComponentRow writes the row from the record.
    TCompositionBusy busy(LayoutBusy);
    edit->setText(shown);
  }
  // The old id is passed along because the list shows the present substance checked: "[12,57]" in
  // the row of 12 means that 57 was chosen.
  const int64_t newId = CompositionIdOf(d->DataText, oldId);
  if (newId <= 0 || (wasEmpty && newId == oldId)) {
    d->DataText = oldText;
    return;
  }
  // A substance may stand in the composition only once. Picking the row's own again is no
  // duplicate, so the ids are compared first.
  if (newId != oldId && IndexOfItemInfo(Components, newId) >= 0) {
    RawUTF8 ec, cas, index;
    // The numbers only serve the message; if they cannot be read they stay empty and the duplicate
    // is still refused.
    if (TAllData* all = GetAllData(); all && all->GetObject(ldEccs)) {
      try {
        auto rows = all->GetObject(ldEccs)->SelectByID({"e", "c", "i"}, 0, newId);
        if (rows && rows->HasRows()) {
          ec = RawUTF8(rows->GetU(1, "e"));
          cas = RawUTF8(rows->GetU(1, "c"));
          index = RawUTF8(rows->GetU(1, "i"));
        }
      } catch (const std::exception&) {
      }
    }
    // The row gets its old text and id back before the message is shown, so it never stands for
    // the refused substance.
    d->DataText = oldText;
    d->ItemID = oldId;
    EUlvekException e({DuplicateComponentText(ec, cas, index)}, Err_Unique_Value, GetAllData(), this);
    e.Log();
    e.Show();
    TStaticActions::WaitEscapeReleased();
    LoadHTMLText(nullptr);
    return;
  }
  // A component in an empty row starts at 0. A replacement takes over the concentration now
  // standing in the row's edit.
  RawUTF8 concentration = "0";
  if (!wasEmpty) {
    concentration = StoredConcentrationOfEdit(ComponentEdits[row - 1][4]->text(), LocalFormatSettings());
    CompositionChanged = true;
  }
  const int replaced = wasEmpty ? -1 : IndexOfItemInfo(Components, oldId);
  // Copied out now, because SetComponent erases the replaced record and its limits are found by
  // this number.
  const RawUTF8 replacedCas = replaced >= 0 ? Components[static_cast<size_t>(replaced)].CASNumber : RawUTF8();
  const int position = SetComponent(oldText, "[" + std::to_string(newId) + "]", row, concentration);
  if (position < 0) return;
  // the limits follow the composition: the replaced component's go, the new one's come
  RemoveComponentLimits(replacedCas);
  // Comes after SetComponent, since it counts the components in the list to see whether there is
  // exactly one.
  PrefillFromSingleComponent();
  if (wasEmpty) Components[position].InClassification = true;
  const int page = ActiveCompositionPage();
  // The component may land in another row than the one clicked, so the row is worked out from its
  // position: on page 1, position 14 is 14 - 12 + 1 = row 3. A result outside 1 to 12 lies on
  // another page, hence the repeated range checks.
  const int shownRow = position - page * kComponentRows + 1;
  ShowComponentRow(shownRow, position);
  if (shownRow >= 1 && shownRow <= kComponentRows) MergePelNPK(ComponentEdits[shownRow - 1][0]);
  SetHmLabelCaption(nullptr);
  if (shownRow >= 1 && shownRow <= kComponentRows)
    for (TUlvekEdit* e : ComponentEdits[shownRow - 1]) SetControlModified(e, true);
  SetModified(true);
  if (shownRow >= 1 && shownRow <= kComponentRows) ComponentEdits[shownRow - 1][4]->setFocus(Qt::OtherFocusReason);
  if (CompositionPageCount() > ItemTabSet->TabList()->Count()) AddCompositionTab(CompositionPageCount() - 1);
  LoadHTMLText(nullptr);
}

// Returns the position where the component now stands, or -1 if the new id is not positive or it
// could not be added. The list may shift in here, so positions and references taken before the
// call are not valid after it.
int TItemForm::SetComponent(const RawUTF8& oldId, const RawUTF8& newId, int row, const RawUTF8& concentration) {
  const int64_t from = CompositionIdOf(oldId), to = CompositionIdOf(newId);
  if (to <= 0) return -1;
  int position = ComponentIndex(ActiveCompositionPage(), row);
  if (from > 0 && from != to) {
    // the row's substance is replaced in its place
    const int at = IndexOfItemInfo(Components, from);
    if (at >= 0) {
      // The new component goes in at the index the old one is erased from, so the components after
      // it end up where they were.
      position = at;
      Components.erase(Components.begin() + at);
    }
  } else if (from <= 0) {
    // No gap is left between components: a pick in row 8 of the first page, position 7, goes to
    // position 3 if that is the first free one.
    position = std::min(position, FirstFreeComponentPosition(Components));
  }
  const RawUTF8 id = std::to_string(to);
  const int at = AddItemInfo(Components, id, id, Language, position, -1, concentration);
  if (at < 0) return -1;
  const TItemInfoRecord& c = Components[at];
  // A dossier is requested only when the component is of a kind that has one and its record holds
  // no dossier data yet.
  if ((IsLibraryItem || c.Source == 2) && (EccsListContains("D", c.ID) || EccsListContains("ĉ", c.ID)) &&
      !DossierHasData(c.StudyDossier))
    if (RequestDossier(this, c.DossierURL, MessageTarget(), 0, false, c.ID)) ++PendingDossiers;
  return at;
}

void TItemForm::edt_casKeyDown(TUlvekEdit* edit, int& key) {
  if (key != 8 && key != 46) return;
  // Zero uses the key up, also in a read-only editor, so the cell does not handle it further.
  key = 0;
  if (ReadOnlyMode || !edit) return;
  // the row's ES edit reports the removal as a value cleared by key
  TUlvekEdit* es = ComponentCell(edit, 0);
  if (!es) return;
  // The sender passed on is the ES edit itself, and for that one CompositionDeleteKey returns
  // unless PickResult is 3.
  Entry(es)->PickResult = 3;
  CompositionDeleteKey(es);
}

void TItemForm::CompositionDeleteKey(QObject* sender) {
  const int row = RowOfControl(sender);
  if (row < 1 || row > kComponentRows || ReadOnlyMode) return;
  TUlvekEdit* es = ComponentEdits[row - 1][0];
  TControlData* d = Entry(es);
  // the ES edit's own key handler reports a cleared value; a pick reports its own
  if (sender == es && d->PickResult != 3) return;
  // Taken from ItemID, because clearing by key may already have changed the data text.
  const int64_t id = d->ItemID;
  if (id <= 0 || IndexOfItemInfo(Components, id) < 0) {
    d->DataText = "[" + std::to_string(id) + "]";
    return;
  }
  // Typed concentrations of the other rows go into the records first, since LoadItems below
  // rewrites every row from them.
  SaveItems(nullptr);
  // Read before the record is deleted; the limits of the component are removed by its CAS number.
  const RawUTF8 cas = Components[static_cast<size_t>(IndexOfItemInfo(Components, id))].CASNumber;
  if (!DeleteItemInfo(Components, id)) return;
  RemoveComponentLimits(cas);
  SetModified(true);
  if (CompositionPageCount() < ItemTabSet->TabList()->Count()) {
    TCompositionBusy busy(LayoutBusy);
    const int last = ItemTabSet->TabList()->Count() - 1;
    // The selection moves off the last tab before that tab is deleted: with three tabs and index 2
    // active, index 1 is selected. LayoutBusy keeps this from counting as a page change by the
    // user.
    if (ItemTabSet->ActiveTabIndex() >= last) ItemTabSet->SetActiveTabIndex(last - 1);
    ItemTabSet->TabList()->Delete(last);
    ItemTabSet->update();
  }
  // The components behind the removed one move up, so the whole page is written again and not just
  // one row.
  LoadItems(ActiveCompositionPage());
  SetHmLabelCaption(nullptr);
  LoadHTMLText(nullptr);
}

void TItemForm::chck_classClick(TUlvekCheckBox* check) {
  // While rows are being written the record sets the box, so the box must not write back to the
  // record or mark the item as modified.
  if (Initialising || LayoutBusy || !check) return;
  const int row = RowOfControl(check);
  if (row < 1 || row > kComponentRows) return;
  const int64_t id = Entry(ComponentEdits[row - 1][0])->ItemID;
  if (id <= 0) return;
  SetItemInfoInClassification(Components, check->Checked(), id);
  SetModified(true);
}

void TItemForm::btn_sortitemsClick() {
  if (Components.size() < 2 || SortBusy) return;
  TCompositionBusy sort(SortBusy);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // The typed values must be in the records before sorting, because afterwards the rows no
    // longer belong to the same components.
    SaveItems(nullptr);
    SortItemInfos(Components);
    LoadItems(ActiveCompositionPage());
    SetModified(true);
    LoadHTMLText(nullptr);
  } catch (const std::exception& e) {
    LogEditorError(std::string("composition not sorted: ") + e.what());
  }
  // Stands after the catch so that the wait cursor also goes when sorting fails; each override
  // needs its own restore.
  QGuiApplication::restoreOverrideCursor();
}

// ----- concentrations ------------------------------------------------------------------

void TItemForm::onEnhancedHmText(TUlvekEdit* edit, QString& text) {
  const int at = ComponentOfRow(RowOfControl(edit));
  text = at >= 0 ? Utf8ToQ(Components[at].Extra) : QString();
  QFont f = edit->font();
  f.setBold(!text.isEmpty());
  edit->setFont(f);
}

void TItemForm::onHmEditClick(TUlvekEdit* edit) {
  if (!edit || ReadOnlyMode) return;
  const int at = ComponentOfRow(RowOfControl(edit));
  if (at < 0) return;
  QString title = TranslatorText("weight");
  if (title.isEmpty()) title = QStringLiteral("Hmotnostní podíl");
  TMedit dialog(this, {Components[at].Extra}, {" "}, QToUtf8(title), {}, {}, {}, false, 1,
                static_cast<int>(TEditControlType::AEText), 5);
  dialog.AddInsertButtons({"<", ">", "≤", "≥"});
  if (dialog.Execute(this) != 1 || dialog.Values.empty()) return;
  // The component is looked up again after the dialog, as the position found before it may no
  // longer be right; if the row has none any more, the text is dropped.
  const int again = ComponentOfRow(RowOfControl(edit));
  if (again < 0) return;
  Components[again].Extra = dialog.Values.front();
  SetModified(true);
  // The old range text is taken down first and shown again only if the new one is not blank, so an
  // emptied text leaves just the number and normal type.
  edit->HideEnhancedContent();
  QFont f = edit->font();
  f.setBold(!TrimUTF8(dialog.Values.front()).empty());
  edit->setFont(f);
  if (!TrimUTF8(dialog.Values.front()).empty()) edit->UpdateEnhancedContent();
}

void TItemForm::ConcentrationChange(TUlvekEdit* edit) {
  // Text written by the program while loading or filling rows also arrives here and must not count
  // as typing.
  if (Initialising || LayoutBusy || !edit) return;
  SetControlModified(ComponentEdits[0][4], true);
  // The total is worked out from the records, not the edits, so the typed value is saved before
  // the caption is set.
  SaveItems(nullptr);
  SetHmLabelCaption(nullptr);
  LoadHTMLText(nullptr);
  // In a library item that already has an id, a typed number replaces the free range text: the
  // text is cleared and the bold type goes with it.
  if (IsLibraryItem && ItemID > -1) {
    CompositionChanged = true;
    const int at = ComponentOfRow(RowOfControl(edit));
    if (at >= 0) Components[at].Extra.clear();
    QFont f = edit->font();
    f.setBold(false);
    edit->setFont(f);
    edit->HideEnhancedContent();
  }
  SetModified(true);
  SetControlModified(edit, true);
}

void TItemForm::SetHmLabelCaption(QObject* control) {
  // Passing a control asks for the rows to be saved first; callers that have just saved or loaded
  // them pass null.
  if (control) SaveItems(nullptr);
  TUlvekEdit* first = ComponentEdits[0][4];
  if (!first || !first->LabelCaption()) return;
  if (HmCaption.isEmpty()) HmCaption = first->LabelCaption()->text();
  first->LabelCaption()->setText(TotalConcentrationCaption(HmCaption, Components, LocalFormatSettings()));
  first->LabelCaption()->adjustSize();
}

// ----- pages and alternative names ------------------------------------------------------

void TItemForm::TabSetChanging(int fromTab, int toTab, bool& allow) {
  allow = true;
  if (Initialising || LayoutBusy || fromTab == toTab) return;
  // The old page is saved while its rows are still on the screen. The new page comes from toTab,
  // because the active index may not have changed yet.
  SaveItems(nullptr);
  LoadItems(toTab);
}

void TItemForm::TabSetChange() {
  if (Initialising || LayoutBusy) return;
  LoadHTMLText(ComponentEdits[0][0]);
}

void TItemForm::html_slHotSpotClick(const QString& href, const QPoint& at) {
  bool ok = false;
  // The link of a name in the pane is the component's id; text that is not a number, or an id no
  // longer in the composition, opens no menu.
  const int64_t id = href.trimmed().toLongLong(&ok);
  const int position = ok ? IndexOfItemInfo(Components, id) : -1;
  if (position < 0) return;
  const TItemInfoRecord& c = Components[position];
  textPopup->Items()->Clear();
  const RawUTF8* names[4] = {&c.Name1, &c.Name2, &c.Name3, &c.Name4};
  for (int k = 0; k < 4; ++k) {
    if (TrimUTF8(*names[k]).empty()) continue;
    TMenuItem* item = textPopup->Items()->Add(Utf8ToQ(*names[k]), [this](TMenuItem* i) { html_slChangeText(i); });
    // The tag is the number of the name, not its place in the menu: with Name2 blank, the second
    // entry is Name3 and carries 2.
    item->Tag = k;
    item->Checked = k == c.NameIndex;
  }
  // The menu entry carries only the number of the name, so the component it belongs to is
  // remembered here for html_slChangeText.
  PendingTextPosition = position;
  if (textPopup->Items()->Count() > 0) textPopup->Popup(at.x(), at.y());
}

void TItemForm::html_slChangeText(TMenuItem* item) {
  const int position = PendingTextPosition;
  // The composition may have become shorter since the menu was opened, so the remembered position
  // is checked again.
  if (!item || position < 0 || position >= static_cast<int>(Components.size()) || ReadOnlyMode) return;
  if (Components[position].NameIndex == item->Tag) return;
  Components[position].NameIndex = item->Tag;
  SelectedComponent = position;
  LoadHTMLText(nullptr);
  SetModified(true);
}

// ----- a new single-substance item ---------------------------------------------------------

void TItemForm::PrefillFromSingleComponent() {
  if (ItemID >= 0 || btn_substance->property("ulvekIndex").toInt() != 1) return;
  auto* cls = findChild<TUlvekEdit*>(QStringLiteral("edt_class"));
  auto* h = findChild<TUlvekEdit*>(QStringLiteral("edt_h"));
  auto* p = findChild<TUlvekEdit*>(QStringLiteral("edt_p"));
  // A classification that is already there is left untouched. Brackets are stripped first, so "[]"
  // counts as empty.
  if (!cls || !h || !p || !TrimUTF8(StripBrackets(Entry(cls)->DataText)).empty()) return;
  TCompositionBusy busy(LayoutBusy);
  p->clear();
  Entry(p)->DataText.clear();
  std::vector<const TItemInfoRecord*> filled;
  for (const TItemInfoRecord& c : Components)
    if (c.ID > 0) filled.push_back(&c);
  if (filled.size() == 1) {
    const TItemInfoRecord& c = *filled.front();
    auto list = [](const TTexts& texts) {
      json a = json::array();
      for (const RawUTF8& t : texts) a.push_back(t);
      return a.dump();
    };
    RawUTF8 classes, hs, ps;
    // The record's source decides which of its parts is read. Source 1 has no precautionary
    // statements to offer, so that field gets an empty list.
    if (c.Source == 0) {
      classes = list(c.Dossier.cl);
      hs = list(c.Dossier.h);
      ps = list(c.Dossier.p);
    } else if (c.Source == 1) {
      classes = list(c.Annex.classno);
      hs = list(c.Annex.h);
      ps = "[]";
    } else {
      classes = list(c.StudyDossier.cl);
      hs = list(c.StudyDossier.h);
      ps = list(c.StudyDossier.p);
    }
    const std::pair<TUlvekEdit*, RawUTF8> values[3] = {{cls, classes}, {h, hs}, {p, ps}};
    const char* keys[3] = {"", "H", "P"};
    const int kinds[3] = {10, 73, 73};
    for (int k = 0; k < 3; ++k) {
      // The field keeps the JSON list as its value and shows the formatted text; both are set so
      // that they agree.
      Entry(values[k].first)->DataText = values[k].second;
      values[k].first->setText(FormatDataValue(values[k].second, keys[k], kinds[k], {}, DesktopTextContext()));
    }
    if (auto* reg = findChild<TUlvekEdit*>(QStringLiteral("edt_reg_no"))) reg->setText(Utf8ToQ(c.RField));
  } else if (filled.size() >= 2) {
    for (TUlvekEdit* e : {h, cls}) {
      e->clear();
      Entry(e)->DataText.clear();
    }
  }
}

// ----- mixture of mixtures ----------------------------------------------------------------

void TItemForm::beforeMixtureChange() {
  // Called with null before the mixtures are changed, to note which components the present ones
  // bring. The later call needs them to take the old share out.
  MixtureChange(nullptr);
  if (Schema != "ulvek") Entry(btn_mixture)->PickViewFlags = 128;
}

void TItemForm::afterMixtureClick() { ReloadFiles(); }

// With null it only notes the components of the present mixtures. With a control it replaces their
// share in the composition by that of the changed mixtures and may offer the VOC sum.
void TItemForm::MixtureChange(QObject* control) {
  std::vector<TMixtureShare> shares;
  for (const json& row : MixtureRows) {
    const TMixtureShare s{VariantToInt64(row.value("bl", json(0))),
                          LenientTextToFloat(Utf8ToQ(VariantToUTF8Text(row.value("content", json(0)))))};
    if (s.Sheet <= 0) continue;
    // a sheet cannot take itself over, nor a mixture that holds it
    if (s.Sheet == ItemID) continue;
    // The sheet's own mixture list is read to avoid a circle: when item 40 is edited, a sheet
    // whose list holds 40 is skipped. If the list cannot be read, the sheet stays in.
    if (ListData && ItemID > 0) {
      try {
        auto rows = ListData->SelectByID({"blitems"}, 0, s.Sheet);
        if (rows && rows->HasRows() && MixtureListHas(json(RawUTF8(rows->GetU(1, "blitems"))), ItemID)) continue;
      } catch (const std::exception&) {
      }
    }
    shares.push_back(s);
  }
  // An empty or unreadable VOC is reported as no value, which MixtureVocSum can tell from a stored
  // 0.
  auto vocOf = [this](int64_t sheet) -> std::optional<double> {
    if (!ListData) return std::nullopt;
    try {
      auto rows = ListData->SelectByID({"voc"}, 0, sheet);
      if (!rows || !rows->HasRows()) return std::nullopt;
      const QString text = Utf8ToQ(RawUTF8(rows->GetU(1, "voc"))).trimmed();
      if (text.isEmpty()) return std::nullopt;
      return LenientTextToFloat(text);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  const double voc = MixtureVocSum(shares, vocOf);
  const RawUTF8 text = MixtureSharesText(shares);
  if (!control) {
    MixtureComponents.clear();
    if (!shares.empty()) LoadMixtureComponents(text, MixtureComponents);
    return;
  }
  Entry(btn_mixture)->PickViewFlags = 0;
  TItemInfoRecords fresh;
  if (!shares.empty()) LoadMixtureComponents(text, fresh);
  try {
    TCompositionBusy busy(LayoutBusy);
    if (!fresh.empty() && fresh.front().ID > 0) {
      // The order matters: typed values are saved, the old mixtures' components are subtracted,
      // then the new ones are merged. Merging without subtracting would leave the old mixtures'
      // share in the composition.
      SaveItems(nullptr);
      SubtractItemInfos(Components, MixtureComponents);
      MergeItemInfos(Components, fresh);
      // the records are kilobytes each: handed over, not copied
      MixtureComponents = std::move(fresh);
      AddCompositionLimits();
      // The flag set above silences the tab events, so the first page is selected and its rows are
      // loaded explicitly.
      RebuildCompositionTabs(true);
      ItemTabSet->SetActiveTabIndex(0);
      LoadItems(0);
      SetHmLabelCaption(nullptr);
    }
    if (voc > 0) {
      // Rounded to two decimals, 12.3456 to 12.35, before it is compared, so that the question
      // does not come up again for a sum already taken over in that form.
      const double rounded = std::round(voc * 100) / 100;
      auto* edit = findChild<TUlvekEdit*>(QStringLiteral("edt_voc"));
      if (edit && LenientTextToFloat(edit->text()) != rounded) {
        const QString shown = EditNumberText(rounded, LocalFormatSettings());
        const TDialogResult answer =
            ShowTranslatedQuestion(34, {TFormatValue(QToUtf8(shown))}, {mrDialogYes, mrDialogNo}, this,
                                   "Součet VOC obsažených směsí je " + QToUtf8(shown) + ". Převzít?");
        if (answer == mrDialogYes) {
          edit->setText(shown);
          SetControlModified(edit, true);
        }
      }
    }
  } catch (const std::exception& e) {
    LogEditorError(std::string("mixtures not taken over: ") + e.what());
  }
  // Reached after a failure too, since the composition may have been changed in part by then.
  SetModified(true);
  for (TUlvekEdit* e : ComponentEdits[0]) SetControlModified(e, true);
  LoadHTMLText(nullptr);
}

}  // namespace ulvek
