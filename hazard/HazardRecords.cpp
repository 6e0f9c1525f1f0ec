// Placeholder: replaced wholesale by its owner.
#include "hazard/HazardRecords.h"

namespace ulvek {

void LoadAnnexEntries(TAnnexInfo& info, const RawUTF8& indexNumber) { info = {}; info.IndexNumber = indexNumber; }
bool HasAnnexEntries(const TAnnexInfo& info) { return !info.ClassCodes.empty(); }
void ClearAnnexInfo(TAnnexInfo& info) { info = {}; }
RawUTF8 AnnexInfoText(const TAnnexInfo&, int) { return {}; }
TTexts AnnexInfoSymbols(const TAnnexInfo&) { return {}; }
bool LoadDossierInfo(TDossierInfo& info, int64_t) { info = {}; return false; }
void ParseDossierJSON(TDossierInfo& info, const RawUTF8&, const RawUTF8&, int64_t) { info = {}; }
bool DossierHasData(const TDossierInfo&) { return false; }
void ClearDossierInfo(TDossierInfo& info) { info = {}; }
RawUTF8 DossierClassText(const TDossierInfo&) { return {}; }
void GetADRInfo(TADRInfo& info, const RawUTF8& code) { info = {}; info.Code = code; }
void GetItemADRInfo(TADRInfo& info, LoadData, int64_t) { info = {}; }
TTexts GetADRImages(const TADRInfo&, bool) { return {}; }
RawUTF8 FormatADRLine(const TADRInfo&) { return {}; }

}  // namespace ulvek
