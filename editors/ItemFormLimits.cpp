// The item editor's new UFI, VOC conversion and exposure limits: a UFI is
// generated for the VAT number the user confirms, a VOC given per volume or
// per mass becomes per cent by weight, and the limits of the components'
// CAS numbers follow the composition.

#include <QGuiApplication>

#include "controls/ControlRegistry.h"
#include "controls/EditTypes.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ErrorKinds.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "editors/EditDetailShared.h"
#include "editors/ItemDerivedRules.h"
#include "editors/ItemForm.h"
#include "server/DataKeys.h"
#include "server/RecordDocuments.h"
#include "server/UfiLookups.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;
using editdetail::Entry;

// The hourglass while the UFI is generated, the normal cursor on every way out.
struct TUfiBusyCursor {
  // True while this object's own hourglass is still set. Qt keeps override cursors on a stack, so
  // a second restore would take away a cursor that someone else had set.
  bool on = true;
  TUfiBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  void Off() {
    if (on) QGuiApplication::restoreOverrideCursor();
    on = false;
  }
  ~TUfiBusyCursor() { Off(); }
};

}  // namespace

// ----- new UFI ---------------------------------------------------------------------------------

void TItemForm::edt_UFIClick() {
  if (ReadOnlyMode || !ItemRecord) return;
  // The stored number decides the question: empty asks number 37, anything else asks number 39 and
  // shows the number in the text.
  const RawUTF8 uuid = TrimUTF8(VariantToUTF8Text(DocGetVar(ItemRecord->GetObject(0), "uuid")));
  const TDialogResult asked =
      uuid.empty() ? ShowTranslatedQuestion(37, {TFormatValue(uuid)}, {mrDialogYes, mrDialogNo}, this,
                                            "Vygenerovat nové UFI?")
                   : ShowTranslatedQuestion(39, {TFormatValue(uuid)}, {mrDialogYes, mrDialogNo}, this,
                                            "Položka byla oznámena (" + uuid + "). Vygenerovat nové UFI?");
  if (asked != mrDialogYes) return;
  QString answer;
  // The hourglass goes up before the request and has to come down before the input dialog, or the
  // user would type under a wait cursor. The callback therefore holds a reference to this local
  // object, which outlives the PromptNewUfi call.
  TUfiBusyCursor busy;
  tState* state = GetState();
  // Without a state, -1 is passed as the company.
  const int64_t company = state ? state->ActiveCompany.load() : -1;
  PromptNewUfi(answer, company, [this, &busy](const QString& caption, const RawUTF8& vat) {
    busy.Off();
    return ShowInputDialog(caption, vat, this, "CANCEL");
  });
  // Needed when the request ended without opening the dialog; after the dialog it does nothing, as
  // the flag is already down.
  busy.Off();
  const TUfiAnswer ufi = ReadUfiAnswer(answer);
  switch (ufi.Kind) {
    case TUfiAnswerKind::Cancelled: return;
    case TUfiAnswerKind::Empty: ShowError({Utf8ToQ(uuid)}, ERR_ECHA); return;
    case TUfiAnswerKind::Refused: {
      QString vatCaption = QStringLiteral("DIČ");
      if (TAllData* all = GetAllData())
        if (TBasicData* companies = all->GetObject(ldCompany); companies && companies->Columns) {
          // The label in the message follows the company table's own caption for the column; the
          // fixed text stands when the table, its columns or the caption is missing.
          const QString c = ColumnCaption(*companies->Columns, "dic");
          if (!c.isEmpty()) vatCaption = c;
        }
      ShowError({vatCaption + QLatin1Char(' ') + ufi.Vat, ufi.Error}, Err_invalid_value);
      return;
    }
    case TUfiAnswerKind::Code: break;
  }
  auto* edit = findChild<TUlvekEdit*>(QStringLiteral("edt_reg_no"));
  if (edit) edit->setText(ufi.Code);
  if (auto* shown = findChild<TUlvekEdit*>(QStringLiteral("edt_uuid"))) shown->clear();
  // The old number goes from the record as well as from the field above, so the next click on this
  // button finds it empty and asks the plain question.
  if (!VariantToUTF8Text(DocGetVar(ItemRecord->GetObject(0), "uuid")).empty()) ItemRecord->SetValue(0, "uuid", "");
  SyncAfterSave = true;
  SetModified(true);
  if (edit) SetControlModified(edit, true);
}

// ----- VOC --------------------------------------------------------------------------------------

void TItemForm::btnvocPopup() {
  auto* voc = findChild<TUlvekEdit*>(QStringLiteral("edt_voc"));
  if (!voc || ReadOnlyMode) return;
  // Built on the first use and kept; the form is its parent and deletes it.
  if (!vocpopup) {
    vocpopup = new TUlvekMenuPopup(this);
    vocpopup->setObjectName(QStringLiteral("vocpopup"));
    std::vector<QString> entries = TranslatorList("edt_voc");
    if (entries.empty()) entries = {QStringLiteral("Na objem (g/l)"), QStringLiteral("Na hmotnost (g/kg)")};
    // The position of an entry becomes its Tag, which vocCalculate passes on as the kind of
    // conversion. A translated list must therefore keep the order of the fallback: 0 for volume, 1
    // for mass.
    for (size_t i = 0; i < entries.size(); ++i)
      vocpopup->Items()->Add(entries[i], [this](TMenuItem* item) { vocCalculate(item); })->Tag = static_cast<int>(i);
  }
  vocpopup->PopupAtControl(voc, 1, 0, 0);
}

// Converts the typed value in place. Both error branches return before the field is written, so
// the user's text stays as it was. After a success the field holds the converted number, and a
// second choice from the menu would start from that one.
void TItemForm::vocCalculate(TMenuItem* item) {
  auto* voc = findChild<TUlvekEdit*>(QStringLiteral("edt_voc"));
  auto* density = findChild<TUlvekEdit*>(QStringLiteral("edt_hustota"));
  if (!item || !voc || voc->text().trimmed().isEmpty()) return;
  const TFormatSettings fs = LocalFormatSettings();
  const double value = ParseEditNumber(voc->text().trimmed(), 0, fs);
  // A missing density field counts as an empty density.
  const TVocConversion c = ConvertVoc(value, density ? density->text() : QString(), item->Tag);
  if (c.Error == Err_Zero_Value) {
    // the density is asked for where it is typed
    if (TUlvekTabSet* tabs = TabSet())
      for (int i = 0; tabs->TabList() && i < tabs->TabList()->Count(); ++i)
        if (GetTabPage(i) == 2) {
          // The loop looks for page 2 but activates it by its tab index, as the two can differ: if
          // page 2 sits on the second tab, i is 1 and 1 is passed. The switch comes before
          // setFocus because a field on a hidden page cannot take the focus yet.
          tabs->SetActiveTabIndex(i);
          break;
        }
    if (density) density->setFocus(Qt::OtherFocusReason);
    ShowInputError({LabelOf("edt_hustota")}, Err_Zero_Value);
    return;
  }
  if (c.Error == Err_Limit_range) {
    voc->selectAll();
    ShowInputError({c.RangeText()}, Err_Limit_range);
    // Selected again after the message, so that the next key typed replaces the refused value.
    voc->selectAll();
    voc->setFocus(Qt::OtherFocusReason);
    return;
  }
  voc->setText(EditNumberText(c.Value, fs));
  SetControlModified(voc, true);
}

// ----- exposure limits -------------------------------------------------------------------------

void TItemForm::MergePelNPK(QObject* edit) {
  // The edit leads to its component through the ItemID of its entry. If the composition no longer
  // holds that id, nothing is merged.
  if (!edit) return;
  const int at = IndexOfItemInfo(Components, Entry(edit)->ItemID);
  if (at < 0) return;
  const RawUTF8 cas = Components[static_cast<size_t>(at)].CASNumber;
  AddPelNPKByCAS(PelNPKInfo, cas);
  AddBioLimitByCAS(BioLimits, cas);
  RefreshUIfromPelNPKInfo();
}

// Call it after the component has left Components; while it is still listed, its own CAS number is
// found there and the limits stay.
void TItemForm::RemoveComponentLimits(const RawUTF8& cas) {
  // another component of the same CAS number keeps them
  if (TrimUTF8(cas).empty() || CompositionHasCas(Components, cas)) return;
  RemovePelNPKByCAS(PelNPKInfo, cas);
  RemoveBioLimitByCAS(BioLimits, cas);
  RefreshUIfromPelNPKInfo();
}

void TItemForm::AddCompositionLimits() {
  for (const TItemInfoRecord& c : Components)
    if (c.ID > 0) AddPelNPKByCAS(PelNPKInfo, c.CASNumber);
  // Once after the loop is enough, since the refresh rewrites the fields from the complete lists.
  RefreshUIfromPelNPKInfo();
}

void TItemForm::RefreshUIfromPelNPKInfo() {
  // the id arrays of the four lists (PelNPKToJSONTexts of the limits)
  const TPelNPKTexts texts = PelNPKInfoToJSON(PelNPKInfo);
  const std::pair<const char*, const RawUTF8*> lists[] = {
      {"exp_limit", &texts.pel}, {"expozice", &texts.npk}, {"oel", &texts.oel}, {"stel", &texts.stel}};
  // The earlier value is put back at the end instead of false, so a caller that had already set
  // the flag keeps it.
  const bool wasBusy = LayoutBusy;
  LayoutBusy = true;
  for (const auto& [key, text] : lists) {
    auto* edit = qobject_cast<TUlvekEdit*>(FindFieldControl(key));
    if (!edit) continue;
    // Each field carries two forms: DataText holds the ids and is what StoreLimits saves, while
    // the visible text is only their readable rendering. Both have to be set together, or the form
    // would show one thing and save another.
    Entry(edit)->DataText = *text;
    edit->setText(FormatDataValue(*text, key, static_cast<int>(DataKeyTable(key)), {}, DesktopTextContext()));
    SetControlModified(edit, true);
  }
  if (auto* blim = qobject_cast<TUlvekEdit*>(FindFieldControl("blim"))) {
    const RawUTF8 text = BioLimitsToJSON(BioLimits);
    Entry(blim)->DataText = text;
    blim->setText(FormatDataValue(text, "blim", static_cast<int>(DataKeyTable("blim")), {}, DesktopTextContext()));
  }
  LayoutBusy = wasBusy;
}

void TItemForm::StoreLimits(json& doc) const {
  for (const char* key : {"exp_limit", "expozice", "oel", "stel", "blim"}) {
    auto* edit = qobject_cast<TUlvekEdit*>(FindFieldControl(key));
    // A key is skipped only if the document lacks it and the field has no data, so untouched items
    // gain no empty keys. If the document holds [4] under "oel" and DataText is empty, the key is
    // still written, as [], and the removed limit does not survive.
    if (!edit || (!doc.contains(key) && Entry(edit)->DataText.empty())) continue;
    const json ids = ParseJSONOrNull(Entry(edit)->DataText);
    // Text that does not parse to an array is stored as an empty array, so these keys always
    // receive an array.
    doc[key] = ids.is_array() ? ids : json::array();
  }
}

}  // namespace ulvek
