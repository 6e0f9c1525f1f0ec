#pragma once
// The questions of the classification wizard are rows of the reference
// table of wizard questions; whether a question is shown, and what the
// automatic mode answers by itself, depends on conditions in the rows that
// test the facts of the item (its physical state, flash and boiling point,
// pH) and of its composition (H codes, concentrations, dossier studies).

#include <vector>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "hazard/ClassificationRecords.h"
#include "hazard/ItemInfo.h"

namespace ulvek {

// The facts of the item that the conditions test, taken once when the wizard opens.
struct TWizardFilter {
  TItemInfoRecords components;
  TTexts hcodes;           // the H codes of all components, each once
  double bvzplanuti = -1;  // flash point: lower bound, -1 when none
  double bvaru = -1;       // boiling point: lower bound, -1 when none
  double ph = 7;           // 7 when none
  bool aerosol = false;    // physical state code 3
  RawUTF8 rawstate;        // "-" and the state code as stored
  RawUTF8 basestatetext;   // the base state as decimal text
  int basestate = 0;
};

// From the item's document ("skupenstvi", "bvzplanuti", "bvaru", "ph") and its composition.
TWizardFilter BuildWizardFilter(const nlohmann::ordered_json& item, const TItemInfoRecords& components);

bool FilterStateMatches(const TWizardFilter& filter, const TTexts& list);
// Whether some component's dossier holds a study of one of the types.
bool ComponentsHaveStudyType(const TWizardFilter& filter, const TTexts& list);
bool FilterHasHCode(const TWizardFilter& filter, const TTexts& list);
// The summed (or the largest) upper concentration of the components that
// carry one of the codes (a JSON array text).
double ComponentConcentration(const TWizardFilter& filter, const RawUTF8& codes, bool sum);

// The conditions of one wizard run: its item facts and its mode.
class TWizardConditions {
 public:
  TWizardFilter Filter;
  bool Automatic = false;

  // The tests of the condition (a JSON object text) in their fixed order;
  // an empty condition, or one that is not a JSON object, holds. matched
  // takes the H code an automatic "nwk" test tried last.
  bool EvaluateCondition(const RawUTF8& condition, RawUTF8& matched) const;
  // Whether a page of questions (2, 3 or 4) is shown: some question row (not
  // a caption) has no condition, or has one that holds and no "visible".
  bool PageQualifies(const std::vector<nlohmann::ordered_json>& rows) const;
  // The automatic answers of the rows of page 2 (in their order) into results.
  void AutoAnswerPage2(const std::vector<nlohmann::ordered_json>& rows, TWizardResults& results) const;
};

// Members of question rows are named without regard to case.
const nlohmann::ordered_json* QuestionMember(const nlohmann::ordered_json& row, const char* key);
// The question rows of a page, ordered by "o" (rows without a readable
// document come as null, in their place).
std::vector<nlohmann::ordered_json> WizardQuestionRows(int page);

}  // namespace ulvek
