// The item editor's classify button: the classification wizard over the
// item and its composition, and its outputs put into the editor's controls.
// The wizard waits for the dossiers of its components without a nested
// event loop: their answers continue the run, one deadline ends it.

#include <QCoreApplication>
#include <QTimer>

#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ErrorKinds.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "editors/EditDetailShared.h"
#include "editors/EditorCursor.h"
#include "editors/ItemForm.h"
#include "editors/WizardDossiers.h"
#include "hazard/wizard/ClassWizardForm.h"
#include "server/RecordDocuments.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// A stored mixture content as a number when it reads as one.
json WizardContentValue(const json& v) {
  // The default -1 marks text that is no number: "12" becomes 12, while "<5", a negative number
  // and an empty text stay text.
  if (v.is_number()) return v;
  const RawUTF8 text = TrimUTF8(VariantToUTF8Text(v));
  const double n = TextToFloatDef(text, -1);
  return n >= 0 && !text.empty() ? json(n) : json(text);
}

// True when the catalogue's information table holds a row of the substance.
bool WizardHasEccsInfo(TBasicData* info, int64_t id) {
  // Asks for one row at most, as only its existence matters. A missing table, an id below 1 or a
  // failed read all give false, and RefreshWizardComponents then leaves the component as it is.
  if (!info || id <= 0) return false;
  try {
    auto row = info->Select({"eccsid"}, "", qfTypedValues | qfLimit1, {"eccsid"}, {std::to_string(id)});
    return row && row->HasRows();
  } catch (const std::exception& e) {
    LogEditorError(std::string("catalogue information not read: ") + e.what());
    return false;
  }
}

}  // namespace

void TItemForm::RefreshWizardComponents() {
  TAllData* all = GetAllData();
  if (!all) return;
  // The table is created on first use, so it need not have been loaded before the wizard is
  // started.
  if (!all->GetObject(ldECCSInfo)) all->CreateObject(ldECCSInfo);
  TBasicData* info = all->GetObject(ldECCSInfo);
  // the wizard classifies by the catalogue as it is now, not as it was when the item was opened
  for (size_t k = 0; k < Components.size(); ++k) {
    const TItemInfoRecord& c = Components[k];
    if (!WizardHasEccsInfo(info, c.ID)) continue;
    const RawUTF8 id = std::to_string(c.ID);
    // The concentration is the user's own entry and is passed along, so that it survives the
    // refresh. Since c refers into the vector that AddItemInfo works on, it must not be used after
    // this call.
    AddItemInfo(Components, id, id, Language, -1, -1, StoredConcentrationText(c));
  }
}

// Starts a run: requests the dossiers still needed, then either opens the wizard at once or leaves
// it to PendingThreadCallBack and the deadline. WizardBusy stays set until OpenClassWizard or
// WizardDossiersLate ends the run.
void TItemForm::btn_classmClick() {
  if (!ItemRecord || ReadOnlyMode || !IsLibraryItem) return;
  // one run at a time: a second click while the dossiers are awaited does nothing
  if (WizardBusy) return;
  // the wizard classifies the composition: loaded first when its page was not shown yet
  if (!CompositionLoaded) LoadComposition();
  WizardBusy = true;
  SetEditorBusyCursor(true);
  PendingDossiers = 0;
  WizardAwaited.clear();
  int waitMs = 0;
  const std::shared_ptr<IWizardDossiers> dossiers = TSeam<IWizardDossiers>::Get();
  for (const TItemInfoRecord& c : Components) {
    if (!dossiers->Needed(c)) continue;
    // A request that could not be sent is not counted, so the wizard never waits for an answer
    // that cannot come.
    if (!dossiers->Request(this, c, MessageTarget())) continue;
    ++PendingDossiers;
    WizardAwaited.push_back(c.ID);
    // The deadline grows with the number of requests: three of them give three times
    // kWizardDossierWaitMs.
    waitMs += kWizardDossierWaitMs;
    // Overwritten in each round, so an error about late dossiers names the last component asked
    // for.
    WizardLastDossier = Utf8ToQ(ItemInfoName(c));
  }
  if (PendingDossiers < 1) {
    OpenClassWizard();
    return;
  }
  delete WizardDeadline.data();
  WizardDeadline = dossiers->StartDeadline(this, waitMs, [this] { WizardDossiersLate(); });
}

// Gives the run up without opening the wizard. With WizardBusy off, a dossier that comes later
// still fills its component but opens nothing, and the button can be used again.
void TItemForm::WizardDossiersLate() {
  WizardDeadline = nullptr;
  if (!WizardBusy || PendingDossiers < 1) return;
  PendingDossiers = 0;
  WizardAwaited.clear();
  WizardBusy = false;
  SetEditorBusyCursor(false);
  ShowError({WizardLastDossier}, Err_Dossier);
}

// Collects the wizard's input from what the controls show now, not from the stored record, so
// unsaved edits count too. Missing edits give empty strings. Visible text and the data behind an
// edit are different sources; each key takes the one named in its line.
json TItemForm::WizardInput(const std::vector<int64_t>& excluded) const {
  auto edit = [this](const char* name) { return findChild<TUlvekEdit*>(QString::fromLatin1(name)); };
  auto text = [&](const char* name) {
    TUlvekEdit* e = edit(name);
    return e ? QToUtf8(e->text()) : RawUTF8();
  };
  auto trimmed = [&](const char* name) { return TrimUTF8(text(name)); };
  auto data = [&](const char* name) {
    TUlvekEdit* e = edit(name);
    return e ? editdetail::Entry(e)->DataText : RawUTF8();
  };
  json in = json::object();
  in["nazev_prod"] = text("edt_nazev_prod");
  in["producer"] = data("edt_producer_id");
  in["voc"] = trimmed("edt_voc");
  in["supplier"] = data("edt_supplier");
  auto* state = findChild<TUlvekComboList*>(QStringLiteral("cmb_skupenstvi"));
  in["skupenstvi"] = state ? state->ItemIndex() : -1;
  const RawUTF8 color = data("edt_barva");
  // A picked colour wins; only without one is the typed text used.
  in["color"] = color.empty() ? trimmed("edt_barva") : color;
  in["bvzplanuti"] = text("edt_vzplanuti");
  in["bvaru"] = text("edt_bvaru");
  in["ph"] = text("edt_ph");
  in["substance"] = btn_substance ? btn_substance->property("ulvekIndex").toInt() : 0;
  in["hustota"] = text("edt_hustota");
  in["ov"] = text("edt_ov");
  in["rzpv"] = text("edt_rozp_voda");
  in["adr"] = RemoveEnclosingChars(TrimUTF8(data("edt_adr")), "[", "]");
  in["pel"] = data("edt_exp_limit");
  in["npk"] = data("edt_expozice");
  in["oel"] = data("edt_oel");
  in["stel"] = data("edt_stel");
  in["lzv"] = data("edt_lzv");
  in["biolimit"] = data("edt_blim");
  in["idlatky"] = text("edt_id_latky");
  in["uficode"] = trimmed("edt_reg_no");
  in["wastet"] = data("edt_wastet");
  in["wastep"] = data("edt_wastep");
  in["pno"] = trimmed("edt_pno");
  in["conc"] = trimmed("edt_conc");
  in["kv"] = trimmed("edt_kv");
  in["ghs"] = ShowAllGHS ? 1 : 0;
  in["rc"] = excluded;
  in["sklt"] = data("edt_skl_trida");
  // the contained mixtures by their content, largest first
  std::vector<std::pair<double, json>> mixtures;
  TAllData* all = GetAllData();
  TBasicData* sheets = all ? all->GetObject(ldMSDS) : nullptr;
  for (const json& row : MixtureRows) {
    const json content = WizardContentValue(row.value("content", json()));
    // The sheet's id may stand in brackets: "[1024]" gives 1024. Anything that is no number gives
    // 0, and no name is looked up.
    const int64_t sheet = TextToInt64Def(RemoveEnclosingChars(TrimUTF8(VariantToUTF8Text(row.value("bl", json()))), "[", "]"), 0);
    RawUTF8 name;
    if (sheets && sheet > 0) {
      try {
        auto found = sheets->SelectByID({"nazev_prod"}, 0, sheet);
        if (found && found->HasRows()) name = found->GetU(1, "nazev_prod");
      } catch (const std::exception& e) {
        LogEditorError(std::string("contained sheet not read: ") + e.what());
      }
    }
    // Content that is no number sorts as 0. The row is kept even when the sheet's name was not
    // found; its name is then empty.
    mixtures.emplace_back(content.is_number() ? content.get<double>() : 0, json::array({name, content}));
  }
  // Contents 10, "<5" and 30 come out as 30, 10, "<5"; rows of equal content keep their order from
  // the editor.
  std::stable_sort(mixtures.begin(), mixtures.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  json mim = json::array();
  for (auto& [content, entry] : mixtures) mim.push_back(std::move(entry));
  in["mim"] = mim;
  // Carries the list itself when there are mixtures, and the text "0" when there are none.
  in["hasmim"] = mim.empty() ? json("0") : mim;
  in["tmin"] = text("edt_min_t_skladovani");
  in["tmax"] = text("edt_teplota_skladovani");
  return in;
}

// Reached straight from the button or from the last awaited dossier. The deadline is removed
// first, so it cannot report late dossiers while the wizard is open.
void TItemForm::OpenClassWizard() {
  delete WizardDeadline.data();
  WizardDeadline = nullptr;
  PendingDossiers = 0;
  WizardAwaited.clear();
  // Has to run before the excluded ids and the input are formed, since the wizard gets the
  // refreshed components.
  RefreshWizardComponents();
  std::vector<int64_t> excluded;
  for (const TItemInfoRecord& c : Components)
    if (!c.InClassification && c.ID > 0) excluded.push_back(c.ID);
  const json input = WizardInput(excluded);
  SetEditorBusyCursor(false);
  int result = 0;
  std::vector<RawUTF8> outputs;
  {
    TClassWizardFrm wizard(this, WizardFilter, WizardResults, Components, input.dump(), ItemID);
    if (wizard.Usable) result = wizard.Execute();
    // Emptied only after the wizard has run, because it was given both at the start. They are
    // filled again for a retry alone; any other ending makes the next run start fresh.
    WizardResults.clear();
    WizardFilter = TWizardFilter{};
    if (result == TClassWizardFrm::kRetry) {
      // the answers wait for the next run
      WizardResults = wizard.Results();
      WizardFilter = wizard.Filter();
    } else if (result == TClassWizardFrm::kOk) {
      // The place in this list is the output's kind, and ApplyWizardOutputs reads the seven values
      // by the same index.
      for (int kind = 0; kind <= 6; ++kind) outputs.push_back(wizard.GetOutput(kind));
    }
  }
  // Held until the wizard has closed, so a click on the button during its run starts no second
  // one.
  WizardBusy = false;
  // Empty after a cancel, a retry or a wizard that was not usable; the editor's controls then stay
  // unchanged.
  if (!outputs.empty()) ApplyWizardOutputs(outputs);
}

void TItemForm::ApplyWizardOutputs(const std::vector<RawUTF8>& outputs) {
  if (outputs.size() < 7) return;
  auto apply = [this](const char* key, const nlohmann::ordered_json& value) {
    // The record takes the value only when ApplyKeyValue reports success, so the two do not drift
    // apart.
    if (ApplyKeyValue(key, value, -1, false)) ItemRecord->SetValue(0, key, value);
  };
  apply("class", ParseJSONOrNull(outputs[0]));
  apply("h", ParseJSONOrNull(outputs[1]));
  apply("p", ParseJSONOrNull(outputs[2]));
  // An id that is missing, unreadable or not above 0 leaves the present producer in place;
  // supplier and name below are guarded in the same way.
  const int64_t producer = TextToInt64Def(outputs[4], 0);
  if (producer > 0) apply("producer_id", producer);
  const int64_t supplier = TextToInt64Def(outputs[5], 0);
  if (supplier > 0) apply("supplier", supplier);
  const RawUTF8 name = TrimUTF8(RemoveEnclosingChars(TrimUTF8(outputs[6]), "[", "]"));
  if (!name.empty()) apply("nazev_prod", name);
  if (!outputs[3].empty() && btn_lang) {
    // Caption and record change together, because GatherRecord takes "lng" of a library item from
    // the caption.
    btn_lang->SetCaption(Utf8ToQ(outputs[3]));
    ItemRecord->SetValue(0, "lng", outputs[3]);
  }
  // The outputs are not saved here; they count as unsaved changes, so OK posts them and closing
  // asks first.
  SetModified(true);
}

}  // namespace ulvek
