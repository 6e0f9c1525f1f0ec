#pragma once
// Hazard information loaded from codes, rows and numbers, its display text,
// and the label part of a classification answer.

#include "data/DataSets.h"
#include "hazard/HGHSInfo.h"

namespace ulvek {

// Integer codes load as class ids, others as statement or GHS codes.
void GHSInfoFromCodes(THGHSInfo& info, const TTexts& codes, const RawUTF8& language);
// The row's "class" value of a table.
void GHSInfoOfRow(THGHSInfo& info, LoadData table, const RawUTF8& language, int64_t rowId);
void GHSInfoFromNumber(THGHSInfo& info, int64_t number, const RawUTF8& language);

}  // namespace ulvek
