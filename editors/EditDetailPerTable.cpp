// The record editor's per-table behaviour: the wiring by table and the
// handlers it installs.

#include "editors/EditDetailPerTable.h"

#include <QFont>
#include <QLabel>
#include <QSignalBlocker>
#include <atomic>
#include <nlohmann/json.hpp>

#include "controls/ControlRegistry.h"
#include "controls/Themes.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "controls/WindowUtils.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/files/FileUtils.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/LocalRows.h"
#include "data/store/QueryResult.h"
#include "data/store/VTFormList.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/Validators.h"
#include "editors/EditDetailForm.h"
#include "editors/EditDetailTableRules.h"
#include "hazard/HGHSInfo.h"
#include "hazard/Infomail.h"
#include "hazard/MsdsFiles.h"
#include "server/DataKeys.h"
#include "server/LanguageLists.h"
#include "server/RecordDocuments.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"
#include "editors/EditDetailShared.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// ldNone means that no list has been set; ActiveItemList then searches for one itself. Atomic, so
// a set and a read from different threads don't tear.
std::atomic<int> activeItemList{ldNone};

using editdetail::Entry;

// The data set of the edited record decides which data collection is used; the application-wide
// one is only the fallback for an editor without a record data set.
TAllData* EditorAll(const TvtEditDetailForm& e) {
  if (e.RecordDataSet && e.RecordDataSet->AllData) return e.RecordDataSet->AllData;
  return GetAllData();
}

// Creates the data set on first use. The result can still be nullptr, when there is no collection
// or the creation gave nothing, so callers check it before use.
TBasicData* DataSetOf(const TvtEditDetailForm& e, LoadData table) {
  TAllData* all = EditorAll(e);
  if (!all) return nullptr;
  if (!all->GetObject(table)) all->CreateObject(table);
  return all->GetObject(table);
}

void ShowEditorError(TvtEditDetailForm& e, const QStringList& parts, TError code) {
  EUlvekException error(parts, code, EditorAll(e), &e);
  error.Log();
  error.Show();
}

// A field the form doesn't have counts as 0, so the amount calculations can read all their inputs
// without testing each one.
double EditNumberOf(const TUlvekEdit* edit) {
  return edit ? ParseEditNumber(edit->text(), 0, edit->FormatSettings()) : 0.0;
}

// Writes a computed number without running the edit's change handlers.
void WriteQuietly(TUlvekEdit* edit, double value) {
  if (!edit) return;
  // The block lasts until the function returns. Without it the write would emit textChanged, which
  // WireAouI and WireCMR connect to the calculations that do this writing.
  const QSignalBlocker block(edit);
  edit->SetValue(value);
}

void SetWidth(QWidget* w, int width) {
  if (w) w->resize(width, w->height());
}

// A picker's stored value of an existing record (the builder keeps it in the control data).
RawUTF8 Stored(QWidget* w) { return w ? Entry(w)->DataText : RawUTF8(); }

// The translator row "ldInfo" list of a key (a JSON array of texts), e.g. "eccsinfoclass".m.
TTexts InfoList(TvtEditDetailForm& e, const RawUTF8& row, const char* key) {
  // Looks up the one row whose key column equals the given row name and reads its list. A missing
  // table, row or array all end as an empty list, so for a caller "not configured" and "nothing
  // allowed" are the same.
  TBasicData* info = DataSetOf(e, ldInfo);
  if (!info) return {};
  try {
    auto rows = info->Select({"n"}, "", qfLimit1, {key}, {row});
    if (!rows || !rows->HasRows()) return {};
    const json v = ParseJson<json>(rows->GetU(1, key), nullptr, false);
    TTexts out;
    // Items that aren't strings are kept as their JSON text, so ["12", 5] gives "12" and "5" and
    // can be compared with ids held as text.
    if (v.is_array())
      for (const json& item : v) out.push_back(item.is_string() ? item.get<std::string>() : item.dump());
    return out;
  } catch (const std::exception&) {
    return {};
  }
}

// The list's title for a pick list; its table's name when it has none.
QString ListTitle(TBasicData* data) {
  if (data && data->Columns)
    if (const RawUTF8 title = TableTitle(*data->Columns); !title.empty()) return Utf8ToQ(title);
  return data ? Utf8ToQ(data->TableName) : QString();
}

// ----- the wiring of each table ----------------------------------------------------

void WireAdr(TvtEditDetailForm& e) {
  if (TUlvekEdit* ac = e.FieldEdit("a_c")) ac->Setup().Precision = 1;
  // The caption may hold a line break; it becomes a space so that the label stays on one line.
  if (TUlvekEdit* kl = e.FieldEdit("kl_kod"); kl && kl->LabelCaption())
    kl->LabelCaption()->setText(kl->LabelCaption()->text().replace('\n', ' '));
}

// The flags are added with OR, so those a control already has survive, and keys without a control
// on this form are skipped.
void WireAddFlags(TvtEditDetailForm& e, std::initializer_list<const char*> keys, int flags) {
  for (const char* k : keys)
    if (QWidget* w = e.FieldControl(QString::fromLatin1(k))) Entry(w)->AddFlags() |= flags;
}

void WireExtraText(TvtEditDetailForm& e, const char* key, const char* text) {
  if (QWidget* w = e.FieldControl(QString::fromLatin1(key))) Entry(w)->ExtraText = QString::fromLatin1(text);
}

void WireEccs(TvtEditDetailForm& e) {
  for (const char* k : {"url", "clurl"})
    if (TUlvekEdit* edit = e.FieldEdit(QString::fromLatin1(k))) edit->SetEditType(TEditControlType::AEWeb);
  // The button goes through CLURLClick, which checks the address before anything is opened.
  if (TUlvekEdit* clurl = e.FieldEdit("clurl")) clurl->OnRightButtonClick = [&e](TButtonedEdit2*) { e.CLURLClick(); };
}

void WireAouI(TvtEditDetailForm& e) {
  SetWidth(e.FieldControl("aou"), 300);
  // A change in any one of the three amounts starts CalculateValue with that edit as the sender,
  // because the result depends on which amount was typed. The editor is the connection's context
  // object, so Qt drops the connection when the editor is destroyed.
  for (const char* k : {"rsp_ks", "skl_ks", "prmn_ks"})
    if (TUlvekEdit* edit = e.FieldEdit(QString::fromLatin1(k)))
      QObject::connect(edit, &QLineEdit::textChanged, &e, [&e, edit] { e.CalculateValue(edit); });
}

void WireCMR(TvtEditDetailForm& e) {
  // The item list is read once, here. OnCMRProdIdJSONChange and onAfterCMR use this member, so a
  // later SetActiveItemList doesn't switch the list under an editor that is already wired.
  e.CMRItemList = ActiveItemList();
  if (TUlvekEdit* prod = e.FieldEdit("prod_id")) {
    e.MakePickerEdit(prod, e.CMRItemList, TEditControlType::AEButton, [prod] { TStaticVTPick::EditButtonClick(prod); });
    TControlData* d = Entry(prod);
    // The three callbacks split the work of a pick: one prepares the product picker, one copies
    // the chosen product into the fields of the line, and one closes the picker's list form.
    d->OnSelect() = [&e](QObject* picker) { TSeam<IConsignmentProducts>::Get()->PrepareProductPicker(picker, &e); };
    d->OnValueChange() = [&e](QObject* sender) { e.OnCMRProdIdJSONChange(sender); };
    d->OnAfterPick() = [&e](QObject* sender) { e.onAfterCMR(sender); };
    d->AddFlags() |= 128;
    d->RemoveFlags() |= 4;
  }
  if (TUlvekEdit* limit = e.FieldEdit("podlimit")) {
    // The limit may be empty, which is different from 0. A new record, or one stored as empty or
    // "null", therefore shows a blank field, and the blocked signals keep this clearing from
    // counting as a change.
    limit->Setup().AllowNumericNullValue = true;
    RawUTF8 stored;
    e.GetValue("podlimit", stored);
    if (e.RecordID == -1 || stored.empty() || stored == "null") {
      const QSignalBlocker block(limit);
      limit->clear();
    }
  }
  // These fields feed CMRAmmountChange. Each can be an edit or a combo box depending on how the
  // form was built, so both kinds are hooked up.
  for (const char* k : {"ammount", "baleni", "jn", "mnozstvi"}) {
    QWidget* w = e.FieldControl(QString::fromLatin1(k));
    if (auto* edit = qobject_cast<TUlvekEdit*>(w))
      QObject::connect(edit, &QLineEdit::textChanged, &e, [&e, edit] { e.CMRAmmountChange(edit); });
    else if (auto* combo = qobject_cast<TUlvekComboList*>(w)) {
      // The handler already on the combo is copied and called first. Assigning the new one alone
      // would lose whatever the editor had installed there.
      auto previous = combo->OnChange;
      combo->OnChange = [&e, previous](TUlvekComboList* c) {
        if (previous) previous(c);
        e.CMRAmmountChange(c);
      };
    }
  }
  // Every control narrower than 300 pixels gets the width 180: one of 120 grows, one of 250
  // shrinks, one of 300 stays. This runs after MakePickerEdit and so overrides the extra width
  // given to prod_id if that edit is still below 300.
  for (QWidget* w : e.EditControls)
    if (w && w->width() < 300) SetWidth(w, 180);
  if (TUlvekEdit* amount = e.FieldEdit("ammount"); amount && amount->LabelCaption()) {
    QFont f = amount->LabelCaption()->font();
    f.setBold(true);
    amount->LabelCaption()->setFont(f);
  }
}

void WireClassI(TvtEditDetailForm& e) {
  if (QWidget* cl = e.FieldControl("cl")) {
    TControlData* d = Entry(cl);
    d->ControlKind = static_cast<uint8_t>(ldClass);
    d->AddFlags() |= 128;
    // Runs the same step as a later change of the class, so that the fields h and m fit the stored
    // class as soon as the editor is wired.
    e.SetClassIControls("cl");
  }
  for (const char* k : {"sllow", "slhigh"})
    if (TUlvekEdit* edit = e.FieldEdit(QString::fromLatin1(k))) edit->Setup().Precision = 5;
}

void WireGHSHP(TvtEditDetailForm& e) {
  // Records of other schemas keep the plain fields; the import button and the locks below apply to
  // this schema only.
  if (e.RecordSchema != "ulvek") return;
  TUlvekEdit* veta = e.FieldEdit("veta");
  // Only a new record can be filled from an existing statement, so the import button isn't put on
  // a stored one.
  if (veta && e.RecordID == -1) {
    e.MakePickerEdit(veta, ldGHSHP, TEditControlType::AEButton, [&e] { e.ImportPPokyn(); });
    SetWidth(veta, veta->width() + 20);
  }
  // This must come after MakePickerEdit, which makes the edit writable again. The code of a new
  // record is then set through the import button and not by typing.
  for (const char* k : {"veta", "pcn"})
    if (TUlvekEdit* edit = e.FieldEdit(QString::fromLatin1(k))) {
      edit->setReadOnly(true);
      edit->Setup().ReadOnly = true;
    }
  if (QWidget* o = e.FieldControl("o")) o->hide();
}

// The company's name and numbers look the company up in the business register.
void WireCompanyLookUp(TvtEditDetailForm& e, const char* nameKey) {
  // The inner handler captures only the editor, by reference, and gets the clicked edit as its
  // argument. The static cast holds because the handler is installed only on TUlvekEdit objects.
  const auto lookUp = [&e](TUlvekEdit* edit, TEditControlType type) {
    if (!edit) return;
    edit->SetEditType(type);
    edit->OnRightButtonClick = [&e](TButtonedEdit2* b) { e.edt_dicClickBtn(static_cast<TUlvekEdit*>(b)); };
  };
  lookUp(e.FieldEdit(QString::fromLatin1(nameKey)), TEditControlType::AEToolLWithoutShortCut);
  for (const char* k : {"ic", "dic"})
    if (TUlvekEdit* edit = e.FieldEdit(QString::fromLatin1(k))) {
      lookUp(edit, TEditControlType::AETool);
      Entry(edit)->DataText.clear();
    }
}

void WireModule(TvtEditDetailForm& e) {
  if (TUlvekEdit* m = e.FieldEdit("m")) {
    // The field can be filled in only while the record is new (RecordID -1); for a stored record
    // it is disabled and drawn flat.
    m->setEnabled(e.RecordID == -1);
    if (e.RecordID != -1) m->SetFlat(true);
  }
}

void WireHGHS(TvtEditDetailForm& e) {
  WireAddFlags(e, {"h", "class", "ghs"}, 128);
  QWidget* type = e.FieldControl("ghstyp");
  if (type) Entry(type)->ControlKind = static_cast<uint8_t>(ldGHSHP);
  // The pick for ghs depends on the type chosen in ghstyp, whose shown text is handed over as
  // ExtraText. With no type there is nothing to pick by, so the field is disabled. The text is
  // read from a combo box or an edit, whichever the form has.
  if (QWidget* ghs = e.FieldControl("ghs")) {
    QString text;
    if (auto* combo = qobject_cast<TUlvekComboList*>(type)) text = combo->text();
    else if (auto* edit = qobject_cast<TUlvekEdit*>(type)) text = edit->text();
    Entry(ghs)->ExtraText = text;
    ghs->setEnabled(!text.isEmpty());
  }
}

void WireStorage(TvtEditDetailForm& e) {
  if (QWidget* typ = e.FieldControl("typ")) {
    Entry(typ)->ControlKind = static_cast<uint8_t>(ldPCNList);
    Entry(typ)->ExtraText = QStringLiteral("3");
  }
}

void WireMSDSMixture(TvtEditDetailForm& e) {
  if (QWidget* bl = e.FieldControl("bl")) {
    // The extra view flag is set only when the editor was opened with edMixturePick; the control
    // flag below it applies in both cases.
    if (e.EditFlags & edMixturePick) Entry(bl)->PickViewFlags |= 128;
    Entry(bl)->AddFlags() |= 4096;
  }
}

void WireCustomStudy(TvtEditDetailForm& e) {
  // Without a dossier the fields stay plain. This function runs after the controls are created and
  // again from ApplyDossier, so a dossier that arrives later still gets its button and handlers.
  if (e.Dossier.rid == 0 && e.Dossier.eccsid == 0) return;
  if (TUlvekEdit* oecd = e.FieldEdit("oecd")) {
    oecd->SetEditType(TEditControlType::AEToolLWithoutShortCut);
    oecd->OnRightButtonClick = [&e](TButtonedEdit2*) { e.edt_CustomStudyClickBtn(); };
    if (QWidget* osi = e.FieldControl("osi")) SetWidth(oecd, osi->width());
  }
  QString language;
  for (const auto& [key, mark] : {std::pair{"route", "R"}, std::pair{"organism", "O"}, std::pair{"study", "S"}}) {
    for (TUlvekEdit* edit : e.MultiLangEdits) {
      // ExtraText starts as the key, such as "route", and is replaced by the mark "R" below. On a
      // second run the marked edits no longer match and are skipped, keeping the handler they
      // already have.
      if (!edit || Entry(edit)->ExtraText != QLatin1String(key)) continue;
      TvtEditDetailForm::GetEditLanguage(edit, e.RecordData, language);
      // Only the edit in the data language becomes the one to pick from; the edits in other
      // languages are filled from it by OnECCSCustomStudyChange. Without a state object the
      // language isn't compared and every matching edit is marked.
      if (tState* s = GetState(); s && language.toStdString() != s->GetLanguage()) continue;
      // OnECCSCustomStudyChange reads this mark back to know which field's translations it has to
      // fill.
      Entry(edit)->ExtraText = QString::fromLatin1(mark);
      Entry(edit)->OnValueChange() = [&e](QObject* sender) { e.OnECCSCustomStudyChange(sender); };
    }
  }
}

// ----- language buttons ----------------------------------------------------------

RawUTF8 DataLanguage() {
  tState* s = GetState();
  return s ? s->GetLanguage() : RawUTF8();
}

// The language an existing record was written in, else the data language.
QString RecordLanguage(const TvtEditDetailForm& e) {
  RawUTF8 lng;
  // A new record isn't asked for its language, so it starts in the data language.
  if (e.RecordID != -1) e.GetValue("lng", lng);
  return Utf8ToQ(lng.empty() ? DataLanguage() : lng);
}

// The n-th control the editor made (0 the first); nullptr when there are fewer.
QWidget* NthControl(const TvtEditDetailForm& e, size_t n) {
  size_t seen = 0;
  // Empty slots aren't counted, because the counter moves only for a control that exists: with
  // slots {a, null, b}, n = 1 gives b.
  for (QWidget* w : e.EditControls)
    if (w && seen++ == n) return w;
  return nullptr;
}

void HideField(TvtEditDetailForm& e, const char* key) {
  // The control is hidden but stays in EditControls, so FieldControl still finds it and its value
  // can still be read and set.
  if (QWidget* w = e.FieldControl(QString::fromLatin1(key))) w->hide();
}

// The field box and the window grow (or shrink) by dy pixels.
void GrowBox(TvtEditDetailForm& e, QWidget* box, int dy) {
  // Both heights are limited: the box stops at 0 and the window at its minimum height. When
  // shrinking, the two can therefore change by different amounts; a box of 20 pixels with dy = -30
  // ends at 0.
  if (!box || dy == 0) return;
  box->resize(box->width(), std::max(0, box->height() + dy));
  e.resize(e.width(), std::max(e.minimumHeight(), e.height() + dy));
}

// The text of a key translates into the language the button shows.
void TranslateIntoButtonLanguage(TvtEditDetailForm& e, const char* key) {
  TUlvekEdit* t = e.FieldEdit(QString::fromLatin1(key));
  if (!t) return;
  t->SetEditType(TEditControlType::AETranslator);
  t->OnRightButtonClick = [&e](TButtonedEdit2* b) { e.TranslateByButton(static_cast<TUlvekEdit*>(b)); };
}

// A language button whose choice marks the record changed.
void MakeLanguageButton(TvtEditDetailForm& e, TUlvekSVGButton* button, const RawUTF8& list, uint8_t cnFirst,
                        const QString& language, bool hover) {
  if (!button) return;
  button->OnClick = nullptr;
  TStaticButton::SetupLanguageButton(button, list, cnFirst, [&e, button](QObject*) { e.OnChange(button); });
  // Set after the button has been set up with its list, so the language shown is the record's and
  // not the one the setup left there.
  TStaticButton::SetLanguage(button, language);
  if (hover) TStaticControlAction::SetButtonsHover({button});
}

void WireReportDefs(TvtEditDetailForm& e) {
  TUlvekSVGButton* button = e.ActionButton;
  QWidget* third = NthControl(e, 2);
  if (button && third) {
    // The button goes 18 pixels to the left of the third control, but never past the left edge,
    // and the box grows by 16 pixels to make room.
    button->move(std::max(0, third->x() - 18), third->y());
    GrowBox(e, button->parentWidget(), 16);
  }
  HideField(e, "lng");
  MakeLanguageButton(e, button, "eccslang", 38, RecordLanguage(e), true);
  TranslateIntoButtonLanguage(e, "t");
}

// The texts of sheet templates and emergency cards: one language per record.
void WireTemplateTexts(TvtEditDetailForm& e, const RawUTF8& list, uint8_t cnFirst) {
  TUlvekSVGButton* button = e.ActionButton;
  QWidget* lng = e.FieldControl("lng");
  // The field is hidden even when there is no button to replace it.
  if (lng) lng->hide();
  if (!button) return;
  // The button takes the place of the hidden language field, with a fixed width of 70 and its own
  // height.
  if (lng) button->setGeometry(lng->x(), lng->y(), 70, button->height());
  MakeLanguageButton(e, button, list, cnFirst, RecordLanguage(e), false);
  ApplyThemeToControls(ActiveTheme(), {button}, {1});
  // With fewer than two entries in the record data there is no language to choose. The button
  // goes, the box shrinks by its height, and the text gets no translate button. Without record
  // data the button stays.
  if (e.RecordData && e.RecordData->Count() < 2) {
    button->hide();
    GrowBox(e, button->parentWidget(), -button->height());
    return;
  }
  TranslateIntoButtonLanguage(e, "t");
}

void WirePCNTradeNames(TvtEditDetailForm& e) {
  TUlvekSVGButton* button = e.ActionButton;
  // Placed 2 pixels to the right of the third control; it starts 4 pixels higher and is 10 taller,
  // so it reaches 6 pixels below it.
  if (QWidget* third = NthControl(e, 2); button && third)
    button->setGeometry(third->x() + third->width() + 2, third->y() - 4, button->width(), third->height() + 10);
  HideField(e, "lng");
  MakeLanguageButton(e, button, "pcnexport", 38, RecordLanguage(e), true);
}

void WireMSDSI(TvtEditDetailForm& e) {
  auto* type = qobject_cast<TUlvekComboList*>(e.FieldControl("filetyp"));
  if (!type) return;
  TBasicData* files = DataSetOf(e, ldMSDSI);
  // A missing data set counts as empty. Only then may the user choose the type; once files exist
  // the choice is locked and set from the first of them.
  const bool empty = !files || files->UpdateRowCount() == 0;
  type->setEnabled(empty);
  if (empty) return;
  // every file of a sheet is of one kind: the kind of the files already there
  TMSDSFiles existing;
  LoadMSDSFileDetails(existing);
  if (!existing.empty()) type->SetItemIndex(GetMSDSFileType(existing, 0));
}

void WireAddon(TvtEditDetailForm& e) {
  QWidget* type = e.FieldControl("filetyp");
  // The file type is chosen when the record is made and can't be changed afterwards.
  if (type) type->setEnabled(e.RecordID == -1);
  QWidget* atyp = e.FieldControl("atyp");
  if (atyp && type) {
    // the two choices line up; neither gets narrower than its longest item
    const int width = std::max(atyp->width(), type->width());
    SetWidth(atyp, width);
    SetWidth(type, width);
  }
  TUlvekSVGButton* button = e.ActionButton2;
  // Has to follow the widening above, since the button's left edge is computed from the final
  // width plus 20 pixels. The button gets 20 pixels narrower but never less than 20 wide.
  if (button && type)
    button->setGeometry((atyp ? atyp->x() + atyp->width() : type->x() + type->width()) + 20, type->y() - 4,
                        std::max(20, button->width() - 20), button->height() + 5);
  RawUTF8 lng;
  e.GetValue("lng", lng);
  // A record without a language gets the data language, and it is written to the field as well, so
  // that the hidden value and the button agree.
  if (lng.empty()) {
    lng = DataLanguage();
    e.SetControlValue("lng", lng);
  }
  MakeLanguageButton(e, button, "all", 38, Utf8ToQ(lng), false);
}

void WireInfoMail(TvtEditDetailForm& e) {
  QWidget* type = e.FieldControl("mtyp");
  if (!type) return;
  TControlData* d = Entry(type);
  // The mail types are refreshed right before each pick, so the list offered is current and not
  // the one from when the editor was opened.
  d->OnBeforePick() = [](QObject*) { TInfoMailClass::RefreshMailTypes(); };
  d->ControlKind = static_cast<uint8_t>(ldInfoMailTyp);
  d->AddFlags() |= 64;
  d->RemoveFlags() |= 4;
  if (QWidget* first = NthControl(e, 0)) SetWidth(type, first->width());
  if (auto* edit = qobject_cast<TUlvekEdit*>(type)) {
    // DataText holds the stored value while the edit shows its readable form. Putting that text in
    // is no change by the user, so the signals are blocked.
    const QSignalBlocker block(edit);
    edit->setText(FormatDataValue(d->DataText, "mtyp", ldInfoMailTyp, {}, DesktopTextContext()));
  }
}

// Poison-centre languages: the second language is one the first allows.
void WirePCNL(TvtEditDetailForm& e) {
  QWidget* first = NthControl(e, 0);
  QWidget* second = NthControl(e, 1);
  const std::pair<QWidget*, TUlvekSVGButton*> places[] = {{first, e.ActionButton}, {second, e.ActionButton2}};
  // Each language field is about to be hidden, so it gets a separate caption and its button takes
  // over its exact place. The label belongs to the field's parent widget, which deletes it. It
  // needs the explicit show because Qt doesn't show a child added to a parent that is already
  // visible.
  for (const auto& [control, button] : places) {
    if (!control) continue;
    auto* label = new QLabel(TvtEditDetailForm::ControlLabel(control), control->parentWidget());
    label->setObjectName(control->objectName() + QStringLiteral("_caption"));
    label->move(8, control->y() + 6);
    label->show();
    if (button) button->setGeometry(control->geometry());
  }
  const auto textOf = [](QWidget* w) {
    auto* edit = qobject_cast<TUlvekEdit*>(w);
    return edit ? edit->text().trimmed() : QString();
  };
  // Both languages are read before the fields are hidden and before the code below writes to lng1
  // or sets up the buttons.
  const QString language1 = textOf(first), language2 = textOf(second);
  HideField(e, "lng1");
  HideField(e, "lng2");
  if (TUlvekSVGButton* b1 = e.ActionButton) {
    TStaticButton::SetupExportLanguageButton(b1, "", [&e, b1](QObject*) { e.OnPCNSpecChange(b1); });
    if (e.RecordID != -1 && !language1.isEmpty()) TStaticButton::SetLanguage(b1, language1);
    // A new record takes over the language the button shows after its setup, so lng1 holds a value
    // even if the user never touches the button.
    if (e.RecordID == -1) e.SetControlValue("lng1", StringToUTF8Text(TStaticButton::GetLanguage(b1)));
  }
  // The choices for the second language depend on the first button, so this comes after its
  // language is set. The stored second language is put in only after that, when its list has been
  // built.
  e.OfferSecondPCNLanguages();
  if (e.ActionButton2 && e.RecordID != -1 && !language2.isEmpty()) TStaticButton::SetLanguage(e.ActionButton2, language2);
}

}  // namespace

RawUTF8 StudyKindOf(int index) {
  // The index runs through two lists placed one after the other: first StudyTypes, then DnelKeys.
  // If StudyTypes had 10 entries, index 9 would be its last and index 10 the first of DnelKeys. A
  // negative index (nothing chosen) or one past both lists gives an empty kind.
  if (index < 0) return {};
  if (index < static_cast<int>(StudyTypes.size())) return StudyTypes[static_cast<size_t>(index)];
  const int dnel = index - static_cast<int>(StudyTypes.size());
  return dnel < static_cast<int>(DnelKeys.size()) ? RawUTF8(DnelKeys[static_cast<size_t>(dnel)]) : RawUTF8();
}

nlohmann::ordered_json CustomStudyRows(const TDossierInfo& dossier, const RawUTF8& kind) {
  json rows = json::array();
  if (kind.empty()) return rows;
  // The ids are only row numbers for the temporary list: they start at 1 and run on through all
  // studies of the kind.
  int64_t id = 0;
  for (const TDossierStudy& study : dossier.studies) {
    if (study.typ != kind || (study.name.empty() && study.result.empty())) continue;
    // Each result line becomes a row of its own and repeats the data of its study, so a study with
    // three results can be picked in three ways.
    for (const TDossierResult& line : study.result) {
      // Key and value are joined with a space, and the trim removes it again when one of the two
      // is empty.
      QString result = (Utf8ToQ(line.key) + QLatin1Char(' ') + Utf8ToQ(line.value)).trimmed();
      // The numbers are stored as text. A year or oecd number of 0 means none and becomes an empty
      // text, while a reliability of 0 stays "0".
      json data = {{"name", study.name},
                   {"reference_year", study.reference_year ? std::to_string(study.reference_year) : std::string()},
                   {"oecd", study.oecd ? std::to_string(study.oecd) : std::string()},
                   {"reliability", std::to_string(study.reliability)},
                   {"typ", kind},
                   {"result", result.toStdString()},
                   {"route", study.route},
                   {"organism", study.organism}};
      rows.push_back({{"id", ++id}, {"lang", "A"}, {"data", data}});
    }
  }
  return rows;
}

std::map<int, TEditDetailTableHandlers> BuiltInEditDetailTables() {
  std::map<int, TEditDetailTableHandlers> t;
  // Fills in AfterCreate only, so a table's other handlers stay empty unless they are assigned
  // separately, as for ldClassI below.
  const auto wire = [&t](LoadData table, std::function<void(TvtEditDetailForm&)> afterCreate) {
    t[table].AfterCreate = std::move(afterCreate);
  };
  wire(ldAdr, WireAdr);
  wire(ldAccident, [](TvtEditDetailForm& e) { WireAddFlags(e, {"v1", "class"}, 128); });
  wire(ldClass, [](TvtEditDetailForm& e) {
    if (TUlvekEdit* clt = e.FieldEdit("clt")) clt->SetLabelParentLeft(8);
  });
  wire(ldMSDSCategory, [](TvtEditDetailForm& e) { WireExtraText(e, "pcn", "0"); });
  wire(ldEccs, WireEccs);
  wire(ldColorsMSDS, [](TvtEditDetailForm& e) {
    WireExtraText(e, "pcn", "1");
    WireExtraText(e, "pcn2", "2");
  });
  wire(ldAouI, WireAouI);
  wire(ldCMR, WireCMR);
  wire(ldClassI, WireClassI);
  // Added to the entry the line above has just made. The name of the changed field is passed on
  // because SetClassIControls treats a change of h differently from a change of the class.
  t[ldClassI].OnValueChange = [](TvtEditDetailForm& e, QObject* sender) {
    if (sender) e.SetClassIControls(Entry(sender)->FieldName);
  };
  wire(ldMSDSMixture, WireMSDSMixture);
  wire(ldCustomStudy, WireCustomStudy);
  wire(ldGHSHP, WireGHSHP);
  wire(ldModule, WireModule);
  wire(ldHGHS, WireHGHS);
  wire(ldStorage, WireStorage);
  wire(ldCustomCard, [](TvtEditDetailForm& e) { SetWidth(e.FieldControl("cpr"), 200); });
  wire(ldProducer, [](TvtEditDetailForm& e) { WireCompanyLookUp(e, "vyrobce"); });
  wire(ldDistributor, [](TvtEditDetailForm& e) { WireCompanyLookUp(e, "n"); });
  wire(ldReportDefs, WireReportDefs);
  wire(ldMSDSTemplateText, [](TvtEditDetailForm& e) { WireTemplateTexts(e, "cl", 38); });
  wire(ldECardText, [](TvtEditDetailForm& e) { WireTemplateTexts(e, "ulvek", 1); });
  wire(ldPCNTradeNames, WirePCNTradeNames);
  wire(ldMSDSI, WireMSDSI);
  wire(ldAddon, WireAddon);
  wire(ldInfoMail, WireInfoMail);
  wire(ldPCNL, WirePCNL);
  wire(ldPCNContact, [](TvtEditDetailForm& e) {
    if (QWidget* lng = e.FieldControl("lng")) {
      Entry(lng)->AddFlags() |= 0x4040;
      Entry(lng)->ExtraText = QStringLiteral("pcnexport");
    }
  });
  return t;
}

// Setting ldNone brings back the automatic search in ActiveItemList.
void SetActiveItemList(LoadData list) { activeItemList = list; }

LoadData ActiveItemList() {
  const int set = activeItemList.load();
  // A list that was set wins, even if its data set doesn't exist yet. Otherwise the first item
  // table from ldtable0 to ldtable49 that already has a data set is used. The search creates
  // nothing and its result isn't kept, so a later call can find another table.
  if (set != ldNone) return static_cast<LoadData>(set);
  if (TAllData* all = GetAllData())
    for (int t = ldtable0; t <= ldtable49; ++t)
      if (all->GetObject(static_cast<LoadData>(t))) return static_cast<LoadData>(t);
  return ldNone;
}

std::vector<std::string> IEditorRowPicker::TDefault::PickRow(QWidget* owner, LoadData table, const QString& title,
                                                             std::shared_ptr<TSQLUlvekTableDB> rows) {
  // Returns the cells of the picked row as text: the row id first, then the other columns in the
  // order of the query. A cancelled dialog, a missing data set or missing rows all give an empty
  // list. Unlike DataSetOf, it doesn't create the data set.
  TAllData* all = GetAllData();
  TBasicData* data = all ? all->GetObject(table) : nullptr;
  if (!data || !rows) return {};
  // a pick list: the user checks the row and confirms (a plain list would open view-only)
  auto* form = new TvtEditForm(owner, rows, efPickList, 0, nullptr, data);
  form->SetTopPanelText(title);
  std::vector<std::string> chosen;
  if (form->ShowModal() == 1)
    if (auto values = form->VTGetValues(); values && values->HasRows()) {
      chosen.push_back(std::to_string(values->GetID(1)));
      // Columns count from 0 and rows from 1. The ID column is left out, in whatever case it is
      // written, because the id is already the first cell; otherwise all later cells would move by
      // one for callers that use fixed positions.
      for (int c = 0; c < values->FieldCount(); ++c)
        if (QString::fromStdString(values->FieldName(c)).compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0)
          chosen.emplace_back(values->GetU(1, c));
    }
  // The chosen cells are copies, so they outlive the form.
  delete form;
  return chosen;
}

// ----- the editor's handlers ---------------------------------------------------------

QWidget* TvtEditDetailForm::FieldControl(const QString& key, int language) const {
  // Name and language must both match, since a field in several languages has one control per
  // language under the same name. The first match wins.
  for (QWidget* w : EditControls)
    if (w && Entry(w)->FieldName == key && Entry(w)->ItemID == language) return w;
  return nullptr;
}

TUlvekEdit* TvtEditDetailForm::FieldEdit(const QString& key, int language) const {
  // Also nullptr when the field exists but is another kind of control, such as a combo box.
  return qobject_cast<TUlvekEdit*>(FieldControl(key, language));
}

void TvtEditDetailForm::MakePickerEdit(TUlvekEdit* edit, LoadData listId, TEditControlType type,
                                       std::function<void()> onButton) {
  if (!edit) return;
  // Looked up before SetEditType changes the button. An edit narrower than 300 pixels gets 24 more
  // for the button, but not if it already showed one.
  const bool hadButton = edit->RightButton() && edit->RightButton()->Visible();
  if (edit->width() < 300 && !hadButton) SetWidth(edit, edit->width() + 24);
  edit->SetEditType(type);
  edit->OnRightButtonClick = [onButton](TButtonedEdit2*) {
    if (onButton) onButton();
  };
  Entry(edit)->ControlKind = static_cast<uint8_t>(listId);
  // The edit becomes writable here, so a caller that wants it locked must set read-only after this
  // call, as WireGHSHP does.
  edit->setReadOnly(false);
}

void TvtEditDetailForm::CalculateValue(TUlvekEdit* sender) {
  // Nothing is calculated while another calculation runs or while the application is busy, so
  // values put in by code don't overwrite each other.
  if (CalculateBusy || AppBusy || !sender) return;
  CalculateBusy = true;
  // The destructor clears the flag on every way out, an exception included. A flag left set would
  // stop all later calculations in this editor.
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{CalculateBusy};
  Modified = true;
  const QString key = Entry(sender)->FieldName;
  std::map<QString, double> pieces;
  // All three amounts are read before anything is written, so the rule works on one consistent
  // set. AouAmountChange then decides, from the name of the changed field, which edits get new
  // values.
  for (const char* k : {"rsp_ks", "skl_ks", "prmn_ks"}) pieces[QString::fromLatin1(k)] = EditNumberOf(FieldEdit(k));
  const TAouChange change = AouAmountChange(key, pieces, ItemQuantity);
  for (const TAmountWrite& w : change.Writes) WriteQuietly(FieldEdit(w.Key), w.Value);
  // The message comes after the writes and while CalculateBusy is still set, so a text change
  // during the dialog doesn't start another calculation.
  if (change.StockExceeded) {
    SafeSetFocus(sender);
    ShowEditorError(*this, {ControlLabel(sender)}, Err_aou_skl_prmn);
  }
}

void TvtEditDetailForm::CMRAmmountChange(QObject* sender) {
  TUlvekEdit* baleni = FieldEdit("baleni");
  // Without a package size the amounts can't be converted into each other, so an empty baleni
  // leaves everything as it is.
  if (CMRBusy || AppBusy || !baleni || baleni->text().trimmed().isEmpty()) return;
  CMRBusy = true;
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{CMRBusy};
  QString unit;
  QWidget* jn = FieldControl("jn");
  if (auto* combo = qobject_cast<TUlvekComboList*>(jn)) unit = combo->text();
  else if (auto* edit = qobject_cast<TUlvekEdit*>(jn)) unit = edit->text();
  TUlvekEdit* ammount = FieldEdit("ammount");
  TUlvekEdit* mnozstvi = FieldEdit("mnozstvi");
  // The direction depends on the sender. Typing in mnozstvi computes ammount, and may reset
  // baleni; a change of ammount, baleni or the unit computes mnozstvi.
  const bool fromQuantity = sender && sender == mnozstvi;
  const TCMRAmounts a = CMRAmounts(fromQuantity, EditNumberOf(ammount), EditNumberOf(mnozstvi), EditNumberOf(baleni), unit);
  if (fromQuantity) {
    if (a.BaleniReset) WriteQuietly(baleni, a.Baleni);
    WriteQuietly(ammount, a.Ammount);
    if (jn) OnChange(jn);
  } else {
    WriteQuietly(mnozstvi, a.Mnozstvi);
    // The quiet write emitted no signal, so the computed field is reported as changed by hand.
    if (mnozstvi) OnChange(mnozstvi);
  }
  if (sender) OnChange(sender);
}

void TvtEditDetailForm::OnCMRProdIdJSONChange(QObject* sender) {
  if (!sender) return;
  // The pick is stored in brackets, so "[123]" becomes "123". Empty text, text that is no number
  // or a number too large for the type ends the method with the fields untouched.
  const RawUTF8 picked = StoredWithoutBrackets(Entry(sender)->DataText);
  if (picked.empty()) return;
  int64_t id = 0;
  try {
    id = std::stoll(picked);
  } catch (const std::exception&) {
    return;
  }
  // Gives the item's position in CMRItems; a negative or too large position means it wasn't
  // loaded. The references taken below point into that vector, so it mustn't be changed until the
  // fields are filled.
  const int at = TSeam<IConsignmentProducts>::Get()->LoadCMRItem(CMRItems, CMRItemList, "", id);
  if (at < 0 || at >= static_cast<int>(CMRItems.size())) return;
  const TCMRItem& item = CMRItems[static_cast<size_t>(at)];
  const TADRInfo& adr = item.ADRInfo;
  const auto put = [this](const char* key, const QString& text) {
    TUlvekEdit* edit = FieldEdit(QString::fromLatin1(key));
    if (!edit) return;
    {
      // Without the block, setting baleni would start CMRAmmountChange while the other fields
      // still belong to the previous product. Since no signal is sent, the field is marked as
      // modified explicitly.
      const QSignalBlocker block(edit);
      edit->setText(text);
    }
    // the line's own value changed
    SetControlModified(edit, true);
  };
  const auto number = [](double v) { return EditNumberText(v, LocalFormatSettings()); };
  if (auto* prod = qobject_cast<TUlvekEdit*>(sender)) {
    const QSignalBlocker block(prod);
    prod->setText(Utf8ToQ(item.Name));
  }
  put("nazev_prod", Utf8ToQ(item.Name));
  if (TUlvekEdit* pack = FieldEdit("adrpack")) {
    // The stored code goes into DataText and its readable form into the edit; the two have to be
    // set together or the field would show one packaging and hold another.
    Entry(pack)->DataText = item.AdrPack;
    const QSignalBlocker block(pack);
    pack->setText(item.AdrPack.empty()
                      ? QString()
                      : FormatDataValue(item.AdrPack, "adrpack", ldAdrPackaging, {}, DesktopTextContext()));
    SetControlModified(pack, true);
  }
  put("baleni", number(item.Packaging));
  // A combo box can only take a unit from its own list. If the product's unit isn't there, the
  // present choice stays. A plain edit takes any text.
  if (auto* combo = qobject_cast<TUlvekComboList*>(FieldControl("jn"))) {
    const int unit = combo->Items().indexOf(Utf8ToQ(item.Unit));
    if (unit >= 0) {
      combo->SetItemIndex(unit);
      combo->setText(combo->Items()[unit]);
    }
  } else {
    put("jn", Utf8ToQ(item.Unit));
  }
  put("hustota", number(item.Density));
  put("un", Utf8ToQ(adr.UN));
  put("cbz", Utf8ToQ(adr.cbz));
  put("obsk", Utf8ToQ(adr.ObSkupina));
  put("tunel", Utf8ToQ(adr.Tunel));
  put("adrname", Utf8ToQ(adr.ADRName));
  put("podlimit", Utf8ToQ(adr.lq2val));
  put("adrid", Utf8ToQ(item.Adr));
  put("lq1", Utf8ToQ(adr.lq1));
  put("iatalq", Utf8ToQ(adr.iata.lq));
  put("imdglq", Utf8ToQ(adr.imdg.lq));
  Modified = true;
  update();
  // The focus goes to what the user has to fill in next: the amount if the product brought its
  // packaging, otherwise the packaging itself.
  TUlvekEdit* pack = FieldEdit("adrpack");
  QWidget* next = pack && !pack->text().isEmpty() ? static_cast<QWidget*>(FieldEdit("ammount")) : pack;
  if (next) SafeSetFocus(next);
}

void TvtEditDetailForm::onAfterCMR(QObject*) {
  // Closes the form of the item list this editor was wired with, once a product has been taken
  // from it.
  if (TVTFormList* forms = TStaticVTPick::FormList(); forms && CMRItemList != ldNone) forms->CloseFormOf(CMRItemList);
}

void TvtEditDetailForm::SetClassIControls(const QString& key) {
  QWidget* cl = FieldControl("cl");
  TUlvekEdit* h = FieldEdit("h");
  TUlvekEdit* m = FieldEdit("m");
  // The class and the statement are both needed; m is optional and is tested at each use.
  if (!cl || !h) return;
  const RawUTF8 classId = StoredWithoutBrackets(Stored(cl));
  THGHSInfo info;
  if (!classId.empty()) LoadHGHSInfo(info, "[" + classId + "]", {}, false);
  // Repeated codes are dropped and the order of the rest is kept, because the first code is the
  // one offered as the default.
  TTexts codes;
  for (const RawUTF8& c : GetHCodes(info))
    if (std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
  const TClassHazardCodes rule = ClassHazardCodes(codes);
  TControlData* hData = Entry(h);
  // A change of h itself only needs the default put back when the field was emptied. It returns
  // before the part below, which would clear what the user has just chosen.
  if (key == QLatin1String("h")) {
    // cleared by key: the class's first code again
    if (h->text().isEmpty() && !codes.empty()) {
      hData->DataText = rule.Stored;
      const QSignalBlocker block(h);
      h->setText(rule.Shown);
    }
    return;
  }
  // The old m and statement belonged to the previous class, so they are cleared when the user
  // changes it. While AppBusy is set, the stored values are kept and only the state of the
  // controls is adjusted.
  if (!AppBusy) {
    if (m) m->SetValue(0);
    const QSignalBlocker block(h);
    h->clear();
    hData->DataText = "[]";
  }
  // The field m is open only for classes listed under "eccsinfoclass". If that list can't be read,
  // it is disabled for every class.
  if (m) {
    const TTexts allowed = InfoList(*this, "eccsinfoclass", "m");
    m->setEnabled(std::find(allowed.begin(), allowed.end(), classId) != allowed.end());
  }
  h->setEnabled(rule.Enabled);
  if (rule.Enabled) {
    hData->AddFlags() |= 128;
    hData->OnSelect() = [this](QObject* pickForm) { HClassIEvent(pickForm); };
    // The allowed codes travel to the picker in DataKey as JSON; HClassIEvent reads them back when
    // the pick form opens and hides the other rows.
    hData->DataKey = rule.CodesJSON;
    h->SetEditType(TEditControlType::AEButton);
    h->OnRightButtonClick = [h](TButtonedEdit2*) { TStaticVTPick::EditButtonClick(h); };
    // A class that has no codes but still allows a statement is marked with "EUH", which
    // HClassIEvent tests for. If the application isn't busy, the rule's stored value below
    // replaces this one.
    if (codes.empty()) hData->DataText = "EUH";
  }
  if (!AppBusy) {
    hData->DataText = rule.Stored;
    const QSignalBlocker block(h);
    h->setText(rule.Shown);
  }
}

void TvtEditDetailForm::HClassIEvent(QObject* pickForm) {
  // The pick form arrives as a QObject. The dynamic cast finds its IVTForm side, or gives nullptr
  // for anything else, and then nothing is filtered.
  auto* form = dynamic_cast<IVTForm*>(pickForm);
  TUlvekEdit* h = FieldEdit("h");
  TBasicData* statements = DataSetOf(*this, ldGHSHP);
  if (!form || !h || !statements) return;
  const bool euh = Entry(h)->DataText == "EUH";
  TTexts codes;
  // Reads the code list that SetClassIControls put into DataKey. Text that isn't a JSON array
  // leaves the list of codes empty.
  const json list = ParseJson<json>(Entry(h)->DataKey, nullptr, false);
  if (list.is_array())
    for (const json& c : list)
      if (c.is_string()) codes.push_back(c.get<std::string>());
  auto rows = statements->Select({}, "", 0, {"veta"}, {});
  std::vector<std::pair<int64_t, RawUTF8>> all;
  // The row numbers of a result start at 1, so the last row is RowCount itself. Id and code are
  // kept in pairs because the codes decide what is hidden but the form hides by id.
  if (rows)
    for (int r = 1; r <= rows->RowCount(); ++r) all.emplace_back(rows->GetID(r), RawUTF8(rows->GetU(r, "veta")));
  form->HideIDs(HiddenStatementRows(all, codes, euh));
}

void TvtEditDetailForm::ImportPPokyn() {
  TBasicData* statements = DataSetOf(*this, ldGHSHP);
  if (!statements) return;
  std::shared_ptr<TSQLUlvekTableDB> rows(statements->Select({}, "", 0, {"veta", "t"}, {}));
  const std::vector<std::string> chosen =
      TSeam<IEditorRowPicker>::Get()->PickRow(this, ldGHSHP, ListTitle(statements), rows);
  if (chosen.empty()) return;
  int64_t id = 0;
  try {
    // PickRow puts the row id in the first cell; the columns after it aren't needed here.
    id = std::stoll(chosen.front());
  } catch (const std::exception&) {
    return;
  }
  // the pick gives the grid's row; its record in every language held here
  auto picked = statements->SelectByID({"ID"}, qfLimit1, id);
  if (!picked || !picked->HasRows()) return;
  const RawUTF8 record(picked->GetU(1, "ID"));
  // Selecting by the record's own id gives one row per language, where the picked grid row stood
  // for one of them.
  auto source = statements->Select({"id"}, "", 0, {"veta", "pcn", "t", "Lang"}, {record});
  if (!source || !source->HasRows()) return;
  const RawUTF8 code(source->GetU(1, "veta"));
  // Tells CopiedStatementCode whether a code is already in use, so that the copy can get a free
  // one instead of repeating the source's code.
  const auto taken = [statements](const RawUTF8& candidate) {
    auto found = statements->Select({"veta"}, "", qfLimit1, {"veta"}, {candidate});
    return found && found->HasRows();
  };
  if (TUlvekEdit* veta = FieldEdit("veta")) veta->setText(Utf8ToQ(CopiedStatementCode(code, taken)));
  if (TUlvekEdit* pcn = FieldEdit("pcn")) pcn->setText(Utf8ToQ(source->GetU(1, "pcn")));
  for (int r = 1; r <= source->RowCount(); ++r) {
    const QString language = Utf8ToQ(source->GetU(r, "Lang"));
    // Each language goes to its own edit. If the form has none for it, the plain field takes the
    // text, but only from a single row or from language "A". With rows "A" and "EN" and one plain
    // field, "A" is used and "EN" is left out.
    if (auto* t = qobject_cast<TUlvekEdit*>(getMultiLangEdit("t", language, true))) t->setText(Utf8ToQ(source->GetU(r, "t")));
    else if (source->RowCount() == 1 || language == QLatin1String("A"))
      if (TUlvekEdit* only = FieldEdit("t")) only->setText(Utf8ToQ(source->GetU(r, "t")));
  }
  Modified = true;
}

void TvtEditDetailForm::AfterIataIMDGAdrClick(QObject* sender) {
  auto* edit = qobject_cast<TUlvekEdit*>(sender);
  if (!edit || edit->text().isEmpty()) return;
  // The shown text is rewritten from itself and the stored value of the adr field; a form without
  // that field passes an empty value.
  edit->setText(TransportCodeText(edit->text(), Stored(FieldControl("adr"))));
}

void TvtEditDetailForm::CLURLClick() {
  TUlvekEdit* clurl = FieldEdit("clurl");
  if (!clurl) return;
  const QString address = clurl->text().trimmed();
  QString hint;
  // The check also fills the hint that is shown with the error below. After the message the focus
  // goes back to the field so that the address can be corrected.
  if (CheckFieldFormat(QStringLiteral("url"), address, hint)) {
    // only web and mail links reach the desktop
    ExecuteFile(address);
    return;
  }
  ShowEditorError(*this, {ControlLabel(clurl), hint}, Err_invalid_value);
  SafeSetFocus(clurl);
}

void TvtEditDetailForm::OnPCNSpecChange(QObject* sender) {
  if (AppBusy) return;
  OnChange(sender);
  // First lng1 is brought in line with the button, then the second button's choices are rebuilt,
  // since they depend on the first language.
  SetControlValue(QStringLiteral("lng1"), StringToUTF8Text(ActionButton ? TStaticButton::GetLanguage(ActionButton) : QString()));
  OfferSecondPCNLanguages();
}

void TvtEditDetailForm::OfferSecondPCNLanguages() {
  TUlvekSVGButton* second = ActionButton2;
  if (!second) return;
  // An editor without a first button passes an empty language. WirePCNL and OnPCNSpecChange both
  // come here, so the two buttons are matched at the start and after each change.
  const QString first = ActionButton ? TStaticButton::GetLanguage(ActionButton) : QString();
  TStaticButton::SetupExportLanguageButton(second, StringToUTF8Text(first), [this, second](QObject*) { OnChange(second); });
}

void TvtEditDetailForm::ApplyDossier(const TDossierInfo& dossier) {
  // Stored before the wiring, because WireCustomStudy leaves at once when the dossier is empty.
  Dossier = dossier;
  if (RecordDataSet && RecordDataSet->Table == ldCustomStudy) WireCustomStudy(*this);
}

void TvtEditDetailForm::edt_CustomStudyClickBtn() {
  auto* osi = qobject_cast<TUlvekComboList*>(FieldControl("osi"));
  const QString kindText = osi ? osi->text() : QString();
  // The position in the osi list is turned into the kind by StudyKindOf, so the order of that list
  // has to match StudyTypes followed by DnelKeys.
  const RawUTF8 kind = osi ? StudyKindOf(osi->ItemIndex()) : RawUTF8();
  const json rows = CustomStudyRows(Dossier, kind);
  TBasicData* list = DataSetOf(*this, ldCustomStudyList);
  // An unknown kind gives no rows as well, so it ends in the same message, which names the text
  // chosen in osi.
  if (rows.empty() || !list) {
    ShowEditorError(*this, {kindText}, Err_dossier_study);
    return;
  }
  // The list table is only a work area for this dialog. It is created if needed and emptied first,
  // or the rows of an earlier kind or dossier would be offered too.
  list->EnsureTable();
  list->DeleteAll();
  WriteLocalRows(*list, rows);
  std::shared_ptr<TSQLUlvekTableDB> result(list->Select(
      {}, "", 0, {"name", "reference_year", "oecd", "reliability", "typ", "result", "route", "organism"}, {}));
  const std::vector<std::string> chosen = TSeam<IEditorRowPicker>::Get()->PickRow(
      this, ldCustomStudyList, PanelTop->Caption() + QStringLiteral(": ") + kindText, result);
  // the picked row's cells: the id first, then the columns above
  if (chosen.size() < 9) return;
  // One is added because the first cell is the id: cell(0) is chosen[1], the name, and cell(5) is
  // chosen[6], the result.
  const auto cell = [&chosen](int column) { return Utf8ToQ(chosen[static_cast<size_t>(column) + 1]); };
  // The text goes into the field's edit in every language as well as into the plain field, if
  // there is one, and each is marked as modified.
  const auto fill = [this](const char* key, const QString& text) {
    for (TUlvekEdit* edit : MultiLangEdits)
      if (edit && Entry(edit)->FieldName == QLatin1String(key)) {
        edit->setText(text);
        SetControlModified(edit, true);
      }
    if (TUlvekEdit* edit = FieldEdit(QString::fromLatin1(key))) {
      edit->setText(text);
      SetControlModified(edit, true);
    }
  };
  // The numbers follow the column order of the Select above: 0 is the name, 2 oecd, 5 the result,
  // 6 the route and 7 the organism. Changing that order means changing these numbers. The year,
  // reliability and kind are only shown in the list.
  fill("study", cell(0));
  fill("oecd", cell(2));
  fill("route", cell(6));
  fill("result", cell(5));
  fill("organism", cell(7));
  Modified = true;
}

void TvtEditDetailForm::OnECCSCustomStudyChange(QObject* sender) {
  if (!sender || AppBusy) return;
  OnChange(sender);
  TControlData* picked = Entry(sender);
  const RawUTF8 idText = StoredWithoutBrackets(picked->DataText);
  TBasicData* studies = DataSetOf(*this, ldStudy);
  int64_t id = 0;
  try {
    // A cleared field or typed text has no study id behind it; the other languages then keep what
    // they have.
    id = std::stoll(idText);
  } catch (const std::exception&) {
    return;
  }
  if (!studies || id <= 0) return;
  // the study row in every language: a reference row, or the customer's own
  TAllData* all = EditorAll(*this);
  // The id tells where the row lives: 1500 is read from "ulvek", while 2000000 and above are read
  // under the customer's id.
  const RawUTF8 schema = id < 2000000 ? RawUTF8("ulvek") : all && all->State ? all->State->GetCustomerId() : RawUTF8();
  RawUTF8 listKey;
  LanguageListKey(static_cast<int>(ldStudy), listKey);
  TJSONData record(nullptr, listKey, {}, true, id, studies, schema);
  record.Quiet = true;
  if (!record.Valid) return;
  // The marks come from WireCustomStudy. Anything other than "S" or "R" is taken as the organism,
  // so a new mark needs its own case here.
  const QString key = picked->ExtraText == QLatin1String("S")   ? QStringLiteral("study")
                      : picked->ExtraText == QLatin1String("R") ? QStringLiteral("route")
                                                                : QStringLiteral("organism");
  QString language;
  for (TUlvekEdit* edit : MultiLangEdits) {
    // The sender already holds the picked text; only the same field in the other languages is
    // filled.
    if (!edit || edit == sender || Entry(edit)->FieldName != key) continue;
    GetEditLanguage(edit, RecordData, language);
    const json doc = record.GetObjectL(language.toStdString());
    const json* t = FindMemberNoCase(doc, "t");
    // A language without a text in the study row is passed over, so its edit keeps its present
    // content and isn't marked as modified.
    if (!t || !t->is_string()) continue;
    edit->setText(Utf8ToQ(t->get<std::string>()));
    SetControlModified(edit, true);
  }
}

}  // namespace ulvek
