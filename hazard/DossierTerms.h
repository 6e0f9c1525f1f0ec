#pragma once
// Substance dossiers arrive in English: their terms translated into the
// user's language, the one study that stands for an endpoint, and the data
// document of the exposure-scenario editor and report for one substance of
// the catalogue (identity, lists, classification, pictograms, studies, DNEL,
// PNEC and acute toxicity from the dossier and from the customer's data).

#include <QObject>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/QueryResult.h"
#include "hazard/DossierStudies.h"
#include "hazard/HazardRecords.h"

namespace ulvek {

class TJSONData;

// The endpoint kinds of the studies of endpoints 6 to 9.
const TTexts& StudyEndpointKinds();  // "oral", "inhal", "dermal"

// The translation of a dossier term of a type ("R", "L", ...) into a
// language; the term unchanged when there is none (or for "EN").
RawUTF8 TranslateDossierTerm(const RawUTF8& type, const RawUTF8& term, const RawUTF8& language, bool nested = false);

// The text without every "<br>", trimmed, is not empty.
bool IsStudyTextPresent(std::string_view text);
// Chooses at most maxCount study rows of the table whose route contains the
// filter (any route when empty); rows gets their row numbers. currentYear 0
// means this year.
void SelectStudies(int maxCount, const TSQLUlvekTableDB& rows, const RawUTF8& routeFilter, std::vector<int>& rowNumbers,
                   int currentYear = 0);
// The study array of ten texts as JSON text.
RawUTF8 BuildStudyArray(const RawUTF8& study, const RawUTF8& guideline, const RawUTF8& route, const RawUTF8& organism,
                        const RawUTF8& result, int endpoint);
// One study of an endpoint as a JSON array text (the customer's own study
// first, else the one chosen from the dossier); empty for none.
RawUTF8 GetItemStudy(const TDossierInfo& info, int endpoint, const std::optional<RawUTF8>& kind,
                     const RawUTF8& language);

// Sets a member from the customer's value: an array replaces an empty
// member array or when any of its items differs from the default; another
// value replaces a member that equals the default or cannot be read.
void MergeUserDossierValue(const nlohmann::ordered_json& value, const RawUTF8& member,
                           const nlohmann::ordered_json& defaultValue, nlohmann::ordered_json& document);
// The exposure-scenario data document of a catalogue substance, its texts
// in the context's language and its numbers in the context's formats;
// customer is the customer's own dossier information (none when absent).
nlohmann::ordered_json EccsDossierDocument(const TTextContext& text, const TAnnexInfo& annex,
                                           const TDossierInfo& dossier, const TDossierInfo* customer, int64_t eccsId);
// The same as a new record document without owner (the caller frees it).
TJSONData* BuildEccsDossierData(QObject* owner, const TTextContext& text, const TAnnexInfo& annex,
                                const TDossierInfo& dossier, const TDossierInfo* customer, int64_t eccsId);

}  // namespace ulvek
