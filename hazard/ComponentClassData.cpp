/*
 * Picks the one data block that matches a component's source and flattens it into a list of H
 * codes. Loads fill the returned copy, so the component itself stays unchanged.
 */
#include "hazard/ComponentClassData.h"

#include "hazard/GHSInfoRoutines.h"

namespace ulvek {

TComponentClassData ComponentClassData(const TItemInfoRecord& component) {
  TComponentClassData data;
  data.Source = component.Source;
  switch (component.Source) {
    case -1:
      // Recorded as 1 in the copy so that IsAnnex holds and ComponentHCodes reads the rows loaded
      // below.
      data.Source = 1;
      LoadAnnexInfo(data.Annex, component.ID);
      break;
    case 1: data.Annex = component.Annex; break;
    case 0:
      data.Dossier = component.Dossier;
      if (!DossierHasData(data.Dossier) && component.ID > 0) LoadDossierInfo(data.Dossier, component.ID);
      break;
    case 2: data.Dossier = component.StudyDossier; break;
    default: break;
  }
  return data;
}

TTexts ComponentHCodes(const TComponentClassData& data) {
  if (data.IsAnnex()) return data.Annex.h;
  if (!data.IsDossier()) return {};
  TTexts codes;
  if (!data.Dossier.cl.empty()) {
    THGHSInfo info;
    GHSInfoFromCodes(info, data.Dossier.cl, {});
    codes = GetHCodes(info);
  }
  codes.insert(codes.end(), data.Dossier.h.begin(), data.Dossier.h.end());
  return codes;
}

}  // namespace ulvek
