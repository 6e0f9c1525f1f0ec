// Placeholder: replaced wholesale by its owner.
#include "hazard/HGHSInfo.h"

namespace ulvek {

void LoadHGHSInfo(THGHSInfo&, const RawUTF8&, const RawUTF8&, bool) {}
void ClearHGHSInfo(THGHSInfo& info) { info.clear(); }
void ShortenHGHSInfo(THGHSInfo&) {}
TTexts GetGHSSymbols(THGHSInfo&, bool) { return {}; }
bool GetItemGHS(LoadData, int64_t) { return false; }
TTexts GetHStatements(THGHSInfo&, uint8_t) { return {}; }
TTexts GetPStatements(const THGHSInfo&) { return {}; }
std::vector<int> GetHazardClassIds(THGHSInfo&, uint8_t) { return {}; }
TTexts GetHCodes(const THGHSInfo&) { return {}; }
RawUTF8 GetHazardClassText(const THGHSInfo&, int, bool) { return {}; }
int FindHazardClass(const THGHSInfo&, int) { return -1; }
int FindHGHSCode(const THGHSInfo&, const RawUTF8&) { return -1; }
int GetMaxDangerLevel(const THGHSInfo&) { return 0; }
RawUTF8 GetSignalWord(const THGHSInfo&) { return {}; }

}  // namespace ulvek
