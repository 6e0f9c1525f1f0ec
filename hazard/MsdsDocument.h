#pragma once
// The document the report engine fills the safety data sheet from
// ("msds.xlsx", and "msdses.xlsx" in its second layout): the protocol
// document of the classification, without the wizard's questions, and the
// members of the sheet's sections: supplier and producer, template texts,
// storage, LZV, waste, dates, toxicological information services,
// exposure limits, the PNEC and DNEL tables and the study tables of the
// components, biological limits, transport, regulatory lists and the
// section-11 summary.

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "data/base/UlvekTypes.h"
#include "data/text/JsonUtils.h"
#include "hazard/ClassProtocolDocument.h"
#include "hazard/HazardRecords.h"

namespace ulvek {

// --- small helpers of the sections ---

// The value as text with every "null" removed, trimmed.
RawUTF8 DocValueText(const nlohmann::ordered_json& value);
// When one of "f16PS1" to "f16PS5" holds text, the empty ones become " ";
// the same for "f16DI1" to "f16DI3" (a section's rows then all print).
void FillSectionBlanks(nlohmann::ordered_json& document);
// The display texts of waste codes (a JSON array of ids or one id), joined with "<br>".
RawUTF8 WasteCodesText(const nlohmann::ordered_json& ids, const RawUTF8& language, const TTextContext& text);
// Appends (", ") the name of a substance of the major-accident list: for
// potassium and ammonium nitrate the name, for any other CAS number the name
// with the quantities of its first ACCIDENT row, "name (A<l> / B<l2>)";
// nothing without such a row.
void AppendSevesoText(const RawUTF8& cas, const RawUTF8& name, RawUTF8& text);
// Adds the texts of the classification's H statements to the groups of the
// INFO row "table11" whose text names their code; groups gets one entry
// per group when empty.
void AddToSection11Summary(TTexts& groups, const TClassification& classification);
bool IsListedComponent(const TClassificationItem& item, const TIDArray& unlisted);
bool ContainsEither(std::string_view text, std::string_view a, std::string_view b);
// Whether every text up to the index (inclusive) is empty.
bool AllTextsEmpty(const TTexts& texts, int highIndex);
// The unit word of a quantity ("0.5 mg/l" gives "mg/l"); empty without one.
RawUTF8 QuantityUnitText(std::string_view quantity);

// The measures whose rows the sheet drops when no study names them.
struct TMeasureName {
  const char* Name;
  const char* Spaced;  // the same written with a blank; empty when it has no such form
  const char* Member;  // "removeec50" ...
};
const std::array<TMeasureName, 17>& MeasureNames();

// --- the study rows of one component ---

inline constexpr int StudyRowSize = 19;
struct TComponentStudyRows {
  TTexts Section11 = TTexts(StudyRowSize);
  TTexts Section12 = TTexts(StudyRowSize);
  // whether the rows hold a study (the name and identifier not counted)
  bool HasSection11Study() const;
  bool HasSection12Study() const;
};
// The studies of a component's dossier in the language (the custom studies
// when the table holds the component's); the rows carry its name and
// identifier.
TComponentStudyRows ComponentStudyRows(const TClassificationItem& item, const TDossierInfo& dossier,
                                       const RawUTF8& language);

// --- transport ---

// The transport data of the sheet from the answer's "adr" text: the parts
// that do not apply are cleared (the UN number and name stay where the sheet
// prints them), "fbdadr", "fbdimdg" and "fbdiata" mark them, and the
// components' technical names join the name.
void AddMsdsTransport(nlohmann::ordered_json& doc, const TClassificationRecord& rec, const TIDArray& unlisted);

// --- the document ---

void FillMsdsDocument(nlohmann::ordered_json& doc, TClassificationRecord& rec, const TWizardResults& results,
                      const RawUTF8& language, TReportBuild& build);
// Progress 5 %, the protocol's 10 to 30 %, then 40, 50 and 100 %.
std::unique_ptr<TJSONData> BuildMsdsData(TClassificationRecord& rec, const TWizardResults& results,
                                         const TMessageTargetPtr& window, const RawUTF8& language,
                                         const TReportDocumentOptions& options = {});

}  // namespace ulvek
