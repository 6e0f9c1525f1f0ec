#pragma once
// What the printed documents of a classified mixture read beside the
// classification itself: the stored answers of the wizard (the document
// settings among them), which components carry a workplace or a specific
// limit, which components the lists leave out, the grouped texts of the
// data sheet's section 9.2.1 and the questions and answers of the wizard.

#include <vector>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "data/text/JsonUtils.h"
#include "hazard/ClassificationRecords.h"

namespace ulvek {

// Kinds (pages) of the wizard's stored answers read by the documents.
inline constexpr int WizardQuestionKindFirst = 2;  // 2, 3 and 4 are question pages
inline constexpr int WizardQuestionKindLast = 4;
inline constexpr int WizardDocumentSettingsKind = 8;

// The answer of the first result of that kind and key; with a field, that
// member of the answer read as a JSON object. The default when there is no
// such result, the answer is no object or it lacks the member.
RawUTF8 WizardResultText(const TWizardResults& results, int kind, const RawUTF8& key, const RawUTF8& defaultValue,
                         const RawUTF8& field = {});

// The product name of the document settings ("msdsname"): the name alone,
// also when the answer holds the sheet's language beside it.
RawUTF8 WizardProductName(const TWizardResults& results);

// The two switches of the "msdstext" setting (a JSON array of "0"/"1").
struct TMsdsTextFlags {
  bool LabelTextOnly = false;    // list only components that need a label text
  bool HideBelowLimits = false;  // leave out components below their limits
};
TMsdsTextFlags ReadMsdsTextFlags(const TWizardResults& results);

// Whether a STEL or OEL row of the record's limits names this CAS number
// (an empty CAS names none).
bool HasWorkplaceLimit(const RawUTF8& cas, const TClassificationRecord& rec);
// Whether one of the component's classification rows has a specific limit.
bool HasSpecificLimitRow(const TClassificationItem& item);

// The ids of the components the lists leave out: none unless hideBelowLimits.
// A component whose CAS has a workplace limit is always listed; any other is
// left out when its concentration does not exceed the lowest limit of its
// classes (a specific limit's lower bound, else the class's concentration
// limit; 100,000 with no class).
TIDArray GetUnlistedComponents(const TClassificationItems& items, bool hideBelowLimits,
                               const TClassificationRecord& rec);

// Appends the text ("<br>"-separated) to the first group of the INFO row
// "msds921" that lists the class code; groups gets one entry per group when
// empty. Nothing for a code <= 0 or without the row.
void AddToMsds921(TTexts& groups, int classCode, const RawUTF8& text);

// The protocol's wizard section: "wizard" (per answered question of the
// kinds 2 to 4, its name mapped to {question text: chosen answer text}, in
// the report language), "fcount", "zcount" and "ecount" (the answers of
// kinds 2, 3 and 4, the last without "qozon").
void AddProtocolWizardSection(nlohmann::ordered_json& doc, const TWizardResults& results, const RawUTF8& language);

}  // namespace ulvek
