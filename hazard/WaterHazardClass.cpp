/*
 * Scores each component of a mixture by its hazard codes, turns the points into a class, adjusts
 * that class to the component's upper concentration and keeps the highest result. CalculateWGK
 * runs this in two passes, because the concentration step has to know how many components reached
 * WGK3 by their points. Within a component the order is fixed: choose the classification, split it
 * into single codes with factors, add up the points, derive the class. The tables are only read,
 * and nothing is kept between calls.
 */
#include "hazard/WaterHazardClass.h"

#include <algorithm>

#include "data/base/LogDropped.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/numbers/NumberUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {

std::optional<TWgkTables> LoadWgkTables(TAllData* all) {
  TBasicData* info = all ? all->GetObject(ldInfo) : nullptr;
  if (!info) return std::nullopt;
  try {
    auto row = info->Select({"n"}, "", qfLimit1, {"v", "e"}, {"wgk"});
    if (!row || !row->HasRows()) return std::nullopt;
    return TWgkTables{ParseJSONArrayOfArrays(row->GetU(1, "v")), ParseJSONArrayOfArrays(row->GetU(1, "e"))};
  } catch (const std::exception& e) {
    LogDroppedException(std::string("the water-hazard tables: ") + e.what());
    return std::nullopt;
  }
}

void ComponentCodes(const TTexts& codes, const std::vector<int>& factors, TTexts& singleCodes,
                    std::vector<int>& singleFactors) {
  singleCodes.clear();
  for (const RawUTF8& code : codes)
    for (const RawUTF8& single : SplitHPCodes(TrimUTF8(code)))
      if (!TrimUTF8(single).empty()) singleCodes.push_back(TrimUTF8(single));
  singleFactors.assign(singleCodes.size(), 1);
  // an M-factor belongs to a code that was not combined with another
  for (size_t k = 0; k < codes.size() && k < factors.size(); ++k) {
    if (factors[k] <= 1) continue;
    // The lookup uses the whole trimmed text, so "H300/310" with factor 10 matches no single code
    // and both its parts keep the factor 1.
    const auto at = std::find(singleCodes.begin(), singleCodes.end(), TrimUTF8(codes[k]));
    if (at != singleCodes.end()) singleFactors[size_t(at - singleCodes.begin())] = factors[k];
  }
}

bool HasCarcinogen(const TTexts& singleCodes) {
  return std::any_of(singleCodes.begin(), singleCodes.end(),
                     [](const RawUTF8& c) { return c == "H350" || c == "H350i"; });
}

// The first matching row decides. The listed flag separates a code worth 0 points from a code
// without a row, because ComponentClass marks only listed codes as taken.
int CodePoints(const TWgkTables& tables, const RawUTF8& code, bool& listed) {
  for (const TRawUTF8Array& row : tables.Points) {
    if (row.empty() || TrimUTF8(row[0]) != code) continue;
    listed = true;
    // unreadable points count nothing
    return row.size() > 1 ? static_cast<int>(TextToInt64Def(TrimUTF8(row[1]), 0)) : 0;
  }
  listed = false;
  return 0;
}

bool MayScore(const TWgkTables& tables, const RawUTF8& code, const TTexts& singleCodes,
              const std::vector<bool>& taken) {
  for (const TRawUTF8Array& row : tables.Precedence) {
    if (row.empty() || TrimUTF8(row[0]) != code) continue;
    for (size_t r = 1; r < row.size(); ++r) {
      const RawUTF8 rival = TrimUTF8(row[r]);
      // While a code is being judged its own place is not yet taken, so a row naming the code
      // itself would block it without this skip.
      if (rival == code) continue;
      // A rival without a points row is never marked as taken, so it blocks the code wherever it
      // stands in the list.
      for (size_t k = 0; k < singleCodes.size(); ++k)
        if (singleCodes[k] == rival && !(k < taken.size() && taken[k])) return false;
    }
  }
  return true;
}

RawUTF8 ComponentClass(const TWgkTables& tables, const TTexts& singleCodes, const std::vector<int>& singleFactors,
                       bool weighted) {
  std::vector<bool> taken(singleCodes.size(), false);
  int64_t sum = 0;
  for (size_t k = 0; k < singleCodes.size(); ++k) {
    bool listed = false;
    const int points = CodePoints(tables, singleCodes[k], listed);
    if (!listed) continue;  // no row: nothing, and never taken
    const bool scores = MayScore(tables, singleCodes[k], singleCodes, taken);
    // Marked only after MayScore has looked, and also when the code does not score: a code already
    // dealt with no longer holds back the ones after it.
    taken[k] = true;
    if (!scores) continue;
    int64_t score = points;
    if (weighted && k < singleFactors.size() && singleFactors[k] > 0) score *= singleFactors[k];
    sum += score;
  }
  if (sum <= 0) return {};
  if (sum <= 4) return "WGK1";
  // The second call passes weighted as true and so cannot recurse again. For example, codes of 4
  // and 2 points give 6; with factor 10 on the first they give 42, hence WGK3.
  if (sum <= 8) return weighted ? RawUTF8("WGK2") : ComponentClass(tables, singleCodes, singleFactors, true);
  return "WGK3";
}

RawUTF8 ConcentrationClass(const RawUTF8& componentClass, bool carcinogen, double upper, bool severalWgk3) {
  // Both paths return here, so the class limits further down apply to components without H350 or
  // H350i only.
  if (carcinogen) {
    if (upper < 0.1) return severalWgk3 ? RawUTF8("WGK1") : RawUTF8();
    return componentClass == "WGK2" ? componentClass : RawUTF8("WGK3");
  }
  // The bound stands for "below 3": WGK1 at 2.5 percent drops out, at 3 percent it stays. A
  // negative upper value leaves WGK1 and WGK2 unchanged.
  if (componentClass == "WGK1") return upper >= 0 && upper <= 2.99999999999 ? RawUTF8() : componentClass;
  if (componentClass == "WGK2") {
    if (upper >= 0.2 && upper <= 5) return "WGK1";
    if (upper >= 0 && upper < 0.2) return {};
    return componentClass;
  }
  // At 2 percent WGK3 counts as WGK2; at 0.1 percent it counts as WGK1 if several components are
  // WGK3, else not at all.
  if (componentClass == "WGK3") {
    if (upper >= 3) return componentClass;
    if (upper >= 0.2) return "WGK2";
    return severalWgk3 ? RawUTF8("WGK1") : RawUTF8();
  }
  return componentClass;
}

void ComponentClassification(const TItemInfoRecord& component, TTexts& codes, std::vector<int>& factors) {
  switch (component.Source) {
    case 0:
      codes = component.Dossier.h;
      factors = component.Dossier.m;
      break;
    case 1:
    case -1:
      codes = component.Annex.h;
      factors = component.Annex.m;
      break;
    case 2:
      codes = component.StudyDossier.h;
      factors = component.StudyDossier.m;
      break;
    // A component of another kind has no codes, gets no class and adds nothing to the mixture.
    default:
      codes.clear();
      factors.clear();
  }
}

RawUTF8 CalculateWGK(const TItemInfoRecords& composition, const TWgkTables& tables) {
  struct TScored {
    RawUTF8 Class;
    bool Carcinogen = false;
  };
  std::vector<TScored> scored;
  scored.reserve(composition.size());
  int wgk3 = 0;
  for (const TItemInfoRecord& component : composition) {
    TTexts codes, single;
    std::vector<int> factors, singleFactors;
    ComponentClassification(component, codes, factors);
    ComponentCodes(codes, factors, single, singleFactors);
    TScored s{ComponentClass(tables, single, singleFactors, false), HasCarcinogen(single)};
    // Counts the class reached by points, before concentration or carcinogenicity alters it.
    if (s.Class == "WGK3") ++wgk3;
    scored.push_back(std::move(s));
  }
  RawUTF8 mixture;
  for (size_t k = 0; k < scored.size(); ++k) {
    const RawUTF8 c = ConcentrationClass(scored[k].Class, scored[k].Carcinogen, composition[k].ConcTo, wgk3 > 1);
    if (c > mixture) mixture = c;  // "WGK3" > "WGK2" > "WGK1" > none
  }
  return mixture;
}

}  // namespace ulvek
