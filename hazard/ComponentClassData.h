#pragma once
// The classification data of a mixture component, chosen by its source:
// 0 the stored catalogue-info dossier of the substance, 1 its Annex VI rows,
// 2 the dossier received from the central server. The request for the
// central server, the wizard's conditions and the protocol read a component
// only through this.

#include "hazard/HazardRecords.h"
#include "hazard/ItemInfo.h"

namespace ulvek {

struct TComponentClassData {
  int Source = -1;       // 0, 1 or 2; any other value: no classification data
  TAnnexInfo Annex;      // source 1
  TDossierInfo Dossier;  // sources 0 and 2
  bool IsAnnex() const { return Source == 1; }
  bool IsDossier() const { return Source == 0 || Source == 2; }
};

// A copy of the component's data by its source. An unknown source (-1)
// counts as Annex VI, loaded by the substance id; the record keeps -1.
// Source 0 reads the stored dossier of the substance when the record holds
// none loaded.
TComponentClassData ComponentClassData(const TItemInfoRecord& component);

// The H codes of the data: Annex VI the rows' codes; a dossier the codes its
// class ids resolve to, then its own "h" codes. Duplicates stay.
TTexts ComponentHCodes(const TComponentClassData& data);

}  // namespace ulvek
