/*
 * Builds the two input panels of the consignment window: the header of the note, with its parties,
 * own values and choice of documents, and the declarations for air and sea. Each constructor
 * creates its edits, fills in captions and defaults from the translations and calls Arrange last,
 * because Arrange uses the finished controls; later resizes call it again. What the user picks
 * from a list is kept as a key in the DataText of the edit's entry in AllControls(), while the
 * edit itself shows only readable text. Value-change handlers read that key back to look up the
 * city of the sender or the name of the car. Both destructors take the controls out of that
 * registry again.
 */
#include "modules/transport/forms/CMRSubForms.h"

#include <QLabel>
#include <QResizeEvent>
#include <algorithm>

#include "controls/ControlRegistry.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/settings/State.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "modules/transport/CMRTexts.h"
#include "server/LanguageLists.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {
namespace {

constexpr int kEditHeight = 24;
constexpr int kRowStep = 46;  // an edit with its label above

// The edits of the header in their two columns: left the parties, right the note.
constexpr const char* kCmrLeftColumn[] = {"edt_supl", "edt_load", "edt_carrier", "edt_unload", "edt_recip"};
// Both tables need five names, since Arrange walks them together by row. The last row of this one
// must stay the date, because Arrange caps the width of row 4 on the right.
constexpr const char* kCmrRightColumn[] = {"edt_no", "edt_issue", "edt_car", "edt_lang", "dt_datum"};

// Gathers the children at every depth and unregisters them in one call. It has to run in the
// destructor of the form itself: QWidget deletes the children afterwards, and the registry would
// then hold pointers to dead objects.
void RemoveRegisteredControls(QWidget* form) {
  std::vector<const QObject*> controls;
  for (QObject* c : form->findChildren<QObject*>()) controls.push_back(c);
  AllControls().RemoveControls(controls);
}

TUlvekGroupBox* CmrGroupBox(QWidget* parent, const char* name, const QString& caption) {
  auto* box = new TUlvekGroupBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->SetCaption(caption);
  return box;
}

// The pick of a list row into a read-only edit: one row, its key kept by the pick.
void BindCmrPick(TUlvekEdit* edit, LoadData list, const RawUTF8& dataKey) {
  // Read-only text keeps the user from typing a name that no longer matches the stored key.
  TStaticActions::SetupEdit(edit, TEditControlType::AEButton, -1);
  TControlData* data = AllControls().GetObject(edit);
  data->SetKind(static_cast<uint8_t>(list));
  data->DataKey = dataKey;
  edit->setReadOnly(true);
}

TColumnsInfo* DistributorColumns() {
  TAllData* all = GetAllData();
  TBasicData* parties = all ? all->GetObject(ldDistributor) : nullptr;
  return parties ? parties->Columns.get() : nullptr;
}

}  // namespace

// An empty translation counts as missing, so a caption falls back to the given text instead of
// going blank.
QString CMRTranslation(const char* key, const char* field, const QString& fallback) {
  const RawUTF8 text = TranslatorField(key, field);
  return text.empty() ? fallback : Utf8ToQ(text);
}

// Index counts from 0, and the range is checked before the cast, as a negative index would turn
// into a huge one. A blank item also gives the fallback.
QString CMRTranslationItem(const char* key, const char* field, int index, const QString& fallback) {
  const TTexts items = TextToRawUTF8Array(TranslatorField(key, field));
  if (index < 0 || index >= static_cast<int>(items.size()) || items[static_cast<size_t>(index)].empty())
    return fallback;
  return Utf8ToQ(items[static_cast<size_t>(index)]);
}

// ---------------------------------------------------------------------------
// the header

Tcmrsubform::Tcmrsubform(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("cmrsubform"));
  setMinimumHeight(350);
  gb = CmrGroupBox(this, "gb", CMRTranslation("btn_cmr", "t", QStringLiteral("Nákladní list")));
  // The number is the party's kind and serves twice: as the index of its caption in the items of
  // cmb_dtyp and as the dtyp value its pick list is filtered by. The sender's 8 thus takes the
  // ninth item. The order must match the assignments from parties_ below.
  const std::pair<const char*, int> parties[] = {
      {"edt_supl", 8}, {"edt_load", 6}, {"edt_carrier", 4}, {"edt_unload", 7}, {"edt_recip", 5}};
  for (size_t i = 0; i < 5; ++i) parties_[i] = {AddEdit(parties[i].first, parties[i].second), parties[i].second};
  edt_supl = parties_[0].Edit, edt_load = parties_[1].Edit, edt_carrier = parties_[2].Edit;
  edt_unload = parties_[3].Edit, edt_recip = parties_[4].Edit;
  edt_no = AddEdit("edt_no", -1);
  edt_issue = AddEdit("edt_issue", -1);
  edt_car = AddEdit("edt_car", -1);
  edt_lang = AddEdit("edt_lang", -1);
  dt_datum = AddEdit("dt_datum", 0);
  TStaticActions::SetupEdit(edt_no, TEditControlType::AEText, 40);
  TStaticActions::SetupEdit(edt_issue, TEditControlType::AEText, 100);
  TStaticActions::SetupEdit(dt_datum, TEditControlType::AEDate, -1);
  dt_datum->SetDate(QDate::currentDate());

  for (const TCMRPartyEdit& party : parties_) {
    BindCmrPick(party.Edit, ldDistributor, {});
    party.Edit->LabelCaption()->setText(CMRTranslationItem("cmb_dtyp", "v", party.Kind));
    TControlData* data = AllControls().GetObject(party.Edit);
    // Copied into a local so that the handler, which runs long after this loop, holds the number
    // itself and not a reference to the loop variable.
    const int kind = party.Kind;
    // the list offers the parties of the edit's kind only, and forgets that afterwards
    data->OnBeforePick() = [kind](QObject*) {
      if (TColumnsInfo* columns = DistributorColumns()) SetFixedFilter(*columns, {"dtyp"}, {std::to_string(kind)});
    };
    // The filter sits on the columns of the one ldDistributor object, which all five party edits
    // use, so it must not outlast the pick.
    data->OnAfterPick() = [](QObject*) {
      if (TColumnsInfo* columns = DistributorColumns()) SetFixedFilter(*columns, {}, {});
    };
  }
  AllControls().GetObject(edt_supl)->OnValueChange() = [this](QObject*) { SenderPicked(); };
  BindCmrPick(edt_car, ldCars, {});
  AllControls().GetObject(edt_car)->OnValueChange() = [this](QObject*) { ShowPickedName(edt_car, ldCars); };
  BindCmrPick(edt_lang, ldLang, "cmr");

  // the documents to produce, each with the note that its carriage is forbidden
  gb_output = CmrGroupBox(this, "gb_output", CMRTranslation("gb_output", "t", QStringLiteral("Doklady")));
  const QString forbidden = CMRTranslation("lbl_adr", "t", QStringLiteral("přeprava zakázána"));
  const auto addOutput = [&](const char* name, const char* label, const QString& caption, TUlvekCheckBox*& box,
                             QLabel*& note) {
    box = new TUlvekCheckBox(gb_output);
    box->setObjectName(QString::fromLatin1(name));
    box->SetCaption(caption);
    note = new QLabel(forbidden, gb_output);
    note->setObjectName(QString::fromLatin1(label));
    note->setStyleSheet(QStringLiteral("color:#FF0000"));
    note->hide();
  };
  addOutput("chck_adr", "lbl_adr", QStringLiteral("ADR"), chck_adr, lbl_adr);
  addOutput("chck_iata", "lbl_iata", QStringLiteral("IATA"), chck_iata, lbl_iata);
  addOutput("chck_imdg", "lbl_imdg", QStringLiteral("IMDG"), chck_imdg, lbl_imdg);
  // With ADR ticked from the start, HasOutput is true until the user clears the last box.
  chck_adr->SetChecked(true);

  // the language: the current one when the list has it, else English
  const TLanguageList languages = LoadLanguageList(GetAllData(), "cmr");
  const RawUTF8 current = GetState() ? GetState()->GetLanguage() : RawUTF8("CZ");
  // If the current language is "DE" and the list holds only "CZ" and "EN", the note starts in
  // "EN". An empty list also ends at "EN", and the edit is then disabled because there is nothing
  // to pick.
  const bool listed = std::any_of(languages.begin(), languages.end(),
                                  [&](const TLanguageItem& l) { return l.Code == current; });
  SetLanguage(listed ? current : RawUTF8("EN"));
  edt_lang->setEnabled(!languages.empty());
  Arrange();
}

Tcmrsubform::~Tcmrsubform() { RemoveRegisteredControls(this); }

TUlvekEdit* Tcmrsubform::AddEdit(const char* name, int kind) {
  TUlvekEdit* edit = TStaticControlAction::CreateEdit(QString::fromLatin1(name), {}, gb, this);
  edit->setProperty("ulvekTag", kind);
  edit->resize(200, kEditHeight);
  edit->show();
  return edit;
}

bool Tcmrsubform::HasOutput() const { return chck_adr->Checked() || chck_iata->Checked() || chck_imdg->Checked(); }

// A null or unregistered edit gives an empty key, which the callers treat as nothing picked.
RawUTF8 Tcmrsubform::StoredValue(TUlvekEdit* edit) {
  const int index = edit ? AllControls().IndexOf(edit) : -1;
  return index < 0 ? RawUTF8() : AllControls().Item(index)->DataText;
}

// Quotes go first, so that blanks inside them are trimmed too: a stored "EN" with its quotes comes
// back as plain EN.
RawUTF8 Tcmrsubform::Language() const {
  RawUTF8 code = StoredValue(edt_lang);
  code.erase(std::remove(code.begin(), code.end(), '"'), code.end());
  return StripBrackets(TrimUTF8(code));
}

// Stores the code in quotes, the form Language() undoes, and shows the language's name from the
// full list. A code missing from that list is shown as it is.
void Tcmrsubform::SetLanguage(const RawUTF8& code) {
  AllControls().GetObject(edt_lang)->DataText = "\"" + code + "\"";
  QString shown = Utf8ToQ(code);
  for (const TLanguageItem& l : LoadLanguageList(GetAllData(), "all"))
    if (l.Code == code) shown = l.Text;
  edt_lang->setText(shown);
}

// Copies the city of the picked sender into the place of issue, replacing what was typed there.
// Without a positive id or a matching row the place stays as it was.
void Tcmrsubform::SenderPicked() {
  const int64_t id = ReferenceNumber(StoredValue(edt_supl));
  if (id <= 0) return;
  auto row = QuietSelect(ldDistributor, {"id"}, "", qfLimit1, {"city"}, {std::to_string(id)});
  if (row && row->HasRows()) edt_issue->setText(Utf8ToQ(TrimUTF8(row->GetU(1, "city"))));
}

// Fills in the name only when the edit shows nothing but blanks, so a text already set is kept and
// no query is run.
void Tcmrsubform::ShowPickedName(TUlvekEdit* edit, LoadData list) {
  if (!edit->text().trimmed().isEmpty()) return;
  const int64_t id = ReferenceNumber(StoredValue(edit));
  if (id <= 0) return;
  auto row = QuietSelect(list, {"id"}, "", qfLimit1, {"n"}, {std::to_string(id)});
  if (row && row->HasRows()) edit->setText(Utf8ToQ(TrimUTF8(row->GetU(1, "n"))));
}

void Tcmrsubform::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Arrange();
}

void Tcmrsubform::Arrange() {
  const int margin = 8;
  const int outputHeight = 64;
  // Three margins and the output box come off the height: at the minimum of 350 this leaves 350 -
  // 24 - 64 = 262. The fifth row ends at 40 + 4 * 46 + 24 = 248, so it still fits; more rows or a
  // larger step need a larger minimum height.
  gb->setGeometry(margin, margin, width() - 2 * margin, std::max(0, height() - 3 * margin - outputHeight));
  // two columns: the parties left, the note's own values right
  const int w = gb->width();
  // For a box 800 wide this gives 372: the left column spans 16 to 388 and the right one starts at
  // 416 and ends at 788. Below a width of 216 the minimum of 80 takes over.
  const int columnWidth = std::max(80, w / 2 - 28);
  for (int row = 0; row < 5; ++row) {
    const int top = 40 + row * kRowStep;
    // Edits are found by object name, so a name changed in the constructor must change in the
    // tables too; otherwise the edit is silently left where it was.
    if (auto* left = gb->findChild<TUlvekEdit*>(QLatin1String(kCmrLeftColumn[row])))
      left->setGeometry(16, top, columnWidth, kEditHeight);
    if (auto* right = gb->findChild<TUlvekEdit*>(QLatin1String(kCmrRightColumn[row])))
      right->setGeometry(w / 2 + 16, top, row == 4 ? std::min(columnWidth, 160) : columnWidth, kEditHeight);
  }
  gb_output->setGeometry(margin, gb->geometry().bottom() + margin, width() - 2 * margin, outputHeight);
  // each box with its note beside it, in three columns
  const int third = std::max(120, (gb_output->width() - 32) / 3);
  int left = 16;
  for (const auto& [box, note] : {std::pair{chck_adr, lbl_adr}, {chck_iata, lbl_iata}, {chck_imdg, lbl_imdg}}) {
    box->setGeometry(left, 26, 80, 24);
    // The note takes what its column has left beside the box. At the smallest column of 120 that
    // is 30, ending 6 before the next box.
    note->setGeometry(left + 84, 26, third - 90, 24);
    left += third;
  }
}

// ---------------------------------------------------------------------------
// the declarations

Tiatasubform::Tiatasubform(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("iatasubform"));
  gb_1 = CmrGroupBox(this, "gb_1", QStringLiteral(" SHIPPER´S DECLARATION "));
  gb_2 = CmrGroupBox(this, "gb_2", QStringLiteral(" IMO DECLARATION "));
  const auto edit = [this](QWidget* box, const char* name, const QString& label, const QString& text) {
    TUlvekEdit* e = TStaticControlAction::CreateEdit(QString::fromLatin1(name), {}, box, this);
    TStaticActions::SetupEdit(e, TEditControlType::AEText, 250);
    e->LabelCaption()->setText(label);
    e->setText(text);
    e->show();
    return e;
  };
  edt_iatatgw = edit(gb_1, "edt_iatatgw", CMRTranslation("edt_iatatgw", "t", QStringLiteral("Total gross weight")), {});
  edt_iataadd = edit(gb_1, "edt_iataadd", CMRTranslation("edt_iataadd", "t", QStringLiteral("Additional information")),
                     CMRTranslation("edt_iataadd", "t2"));
  edt_imdgvehicle =
      edit(gb_2, "edt_imdgvehicle", CMRTranslation("edt_imdgvehicle", "t", QStringLiteral("Container / vehicle")),
           CMRTranslation("edt_imdgvehicle", "t2"));
  const auto list = [this](const char* name, int selected) {
    auto* combo = new TUlvekComboList(gb_2);
    combo->setObjectName(QString::fromLatin1(name));
    combo->SetStyle(TComboBoxStyle::csDropDownList);
    QStringList items;
    // The control's name doubles as its translation key: "v" holds the items and "t" the label.
    for (const RawUTF8& item : TextToRawUTF8Array(TranslatorField(name, "v"))) items << Utf8ToQ(item);
    combo->SetItems(items);
    // Limits the preselection to the last item; an empty list gives -1.
    combo->SetItemIndex(std::min(selected, static_cast<int>(items.size()) - 1));
    combo->LabelCaption()->setText(CMRTranslation(name, "t"));
    combo->show();
    return combo;
  };
  cmb_cargopackage = list("cmb_cargopackage", 0);
  cmb_cargostate = list("cmb_cargostate", 1);
  cmb_cargotyp = list("cmb_cargotyp", 0);
  Arrange();
}

Tiatasubform::~Tiatasubform() { RemoveRegisteredControls(this); }

void Tiatasubform::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Arrange();
}

// Only the width follows the window; both boxes keep their fixed heights.
void Tiatasubform::Arrange() {
  const int margin = 8, inner = 16;
  const int w = width() - 2 * margin;
  gb_1->setGeometry(margin, margin, w, 140);
  gb_2->setGeometry(margin, gb_1->geometry().bottom() + margin, w, 150);
  edt_iatatgw->setGeometry(inner, 40, 200, kEditHeight);
  // the long texts span their box less twice the left margin
  edt_iataadd->setGeometry(inner, 40 + kRowStep, std::max(100, w - 2 * inner), kEditHeight);
  edt_imdgvehicle->setGeometry(inner, 40, std::max(100, w - 2 * inner), kEditHeight);
  cmb_cargopackage->setGeometry(inner, 40 + kRowStep, 200, kEditHeight);
  // QRect's right() is the last pixel inside, so the first list ends at 16 + 200 - 1 = 215 and
  // this one starts at 245. The third follows at 474.
  cmb_cargostate->setGeometry(cmb_cargopackage->geometry().right() + 30, 40 + kRowStep, 200, kEditHeight);
  cmb_cargotyp->setGeometry(cmb_cargostate->geometry().right() + 30, 40 + kRowStep, 220, kEditHeight);
}

}  // namespace ulvek
