// Placeholder: replaced wholesale by its owner.
#include "hazard/GHSInfoRoutines.h"

namespace ulvek {

void GHSInfoFromCodes(THGHSInfo& info, const TTexts&, const RawUTF8&) { info.clear(); }
void GHSInfoOfRow(THGHSInfo& info, LoadData, const RawUTF8&, int64_t) { info.clear(); }
void GHSInfoFromNumber(THGHSInfo& info, int64_t, const RawUTF8&) { info.clear(); }

}  // namespace ulvek
