// The item editor's classify button: the classification wizard over the
// item and its composition, and its outputs put into the editor's controls.

#include "controls/UlvekSVGButton.h"
#include "data/numbers/NumberUtils.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "editors/ItemForm.h"
#include "hazard/wizard/ClassWizardForm.h"
#include "server/RecordDocuments.h"

namespace ulvek {

void TItemForm::btn_classmClick() {
  if (!ItemRecord || ReadOnlyMode) return;
  // the wizard classifies the composition: loaded first when its page was not shown yet
  if (!CompositionLoaded) LoadComposition();
  const nlohmann::ordered_json doc = ItemRecord->GetObject(0);
  TClassWizardFrm wizard(this, WizardFilter, WizardResults, Components, doc.dump(), ItemID);
  if (!wizard.Usable) return;
  const int result = wizard.Execute();
  if (result == TClassWizardFrm::kRetry) {
    // the answers wait for the next run
    WizardResults = wizard.Results();
    WizardFilter = wizard.Filter();
    return;
  }
  WizardResults.clear();
  if (result != TClassWizardFrm::kOk) return;
  std::vector<RawUTF8> outputs;
  for (int kind = 0; kind <= 6; ++kind) outputs.push_back(wizard.GetOutput(kind));
  ApplyWizardOutputs(outputs);
}

void TItemForm::ApplyWizardOutputs(const std::vector<RawUTF8>& outputs) {
  if (outputs.size() < 7) return;
  auto apply = [this](const char* key, const nlohmann::ordered_json& value) {
    if (ApplyKeyValue(key, value, -1, false)) ItemRecord->SetValue(0, key, value);
  };
  apply("class", ParseJSONOrNull(outputs[0]));
  apply("h", ParseJSONOrNull(outputs[1]));
  apply("p", ParseJSONOrNull(outputs[2]));
  const int64_t producer = TextToInt64Def(outputs[4], 0);
  if (producer > 0) apply("producer_id", producer);
  const int64_t supplier = TextToInt64Def(outputs[5], 0);
  if (supplier > 0) apply("supplier", supplier);
  const RawUTF8 name = TrimUTF8(outputs[6]);
  if (!name.empty()) apply("nazev_prod", name);
  if (!outputs[3].empty() && btn_lang) {
    btn_lang->SetCaption(Utf8ToQ(outputs[3]));
    ItemRecord->SetValue(0, "lng", outputs[3]);
  }
  SetModified(true);
}

}  // namespace ulvek
