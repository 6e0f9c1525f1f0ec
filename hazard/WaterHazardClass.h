#pragma once
// The water-hazard class of a mixture under the German regulation on
// facilities handling substances hazardous to water (AwSV): "WGK1", "WGK2",
// "WGK3" or none, from the hazard statements, M-factors and upper
// concentrations of its components, scored by the points and precedence
// tables of the reference row "wgk".

#include <optional>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/text/JsonArrays.h"
#include "hazard/ItemInfo.h"

namespace ulvek {

class TAllData;

struct TWgkTables {
  TRawUTF8ArrayArray Points;      // "v": [statement code, points]
  TRawUTF8ArrayArray Precedence;  // "e": [code, codes that take precedence over it ...]
};

// The info row "wgk"; none when it is missing.
std::optional<TWgkTables> LoadWgkTables(TAllData* all);

// The single codes of a classification (H300/310 gives H300 and H310) with
// one factor each: 1, or the M-factor of a code that was not combined.
void ComponentCodes(const TTexts& codes, const std::vector<int>& factors, TTexts& singleCodes,
                    std::vector<int>& singleFactors);
// H350 or H350i among the single codes.
bool HasCarcinogen(const TTexts& singleCodes);
// The points of a code; listed is false when the code has no row.
int CodePoints(const TWgkTables& tables, const RawUTF8& code, bool& listed);
// False when a rival that takes precedence over the code stands in the list
// at a place not yet taken.
bool MayScore(const TWgkTables& tables, const RawUTF8& code, const TTexts& singleCodes,
              const std::vector<bool>& taken);
// The class of a component's points; 5 to 8 unweighted points are weighted
// by the factors and classed again.
RawUTF8 ComponentClass(const TWgkTables& tables, const TTexts& singleCodes, const std::vector<int>& singleFactors,
                       bool weighted);
// A component's class after its upper concentration in percent.
RawUTF8 ConcentrationClass(const RawUTF8& componentClass, bool carcinogen, double upper, bool severalWgk3);
// The hazard statements and M-factors of the classification a component's
// kind selects (own dossier, Annex VI, received dossier).
void ComponentClassification(const TItemInfoRecord& component, TTexts& codes, std::vector<int>& factors);
// The mixture's class: the highest of its components' classes; empty for none.
RawUTF8 CalculateWGK(const TItemInfoRecords& composition, const TWgkTables& tables);

}  // namespace ulvek
