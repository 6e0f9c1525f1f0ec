#pragma once
// Hazard information loaded from codes, rows and numbers, its display text,
// and the label part of a classification answer.

#include "data/store/DataSets.h"
#include "data/text/JsonArrays.h"
#include "hazard/HGHSInfo.h"

namespace ulvek {

// Integer codes load as class ids, others as statement or GHS codes.
void GHSInfoFromCodes(THGHSInfo& info, const TTexts& codes, const RawUTF8& language);
// The row's "class" value of a table.
void GHSInfoOfRow(THGHSInfo& info, LoadData table, const RawUTF8& language, int64_t rowId);
void GHSInfoFromNumber(THGHSInfo& info, int64_t number, const RawUTF8& language);

// The statement text of one element with its organ addition: the addition
// in parentheses replaces the text's marker part ("<...>"), or is appended.
RawUTF8 GHSInfoText(const THGHSInfoRecord& record);

// The label part of a classification answer.
struct TClassificationLabel {
  TTexts Euh;
  TTexts P;  // the P codes chosen in the wizard; the answer does not fill it
  TTexts Other;
  TRawUTF8ArrayArray Removed;
  TTexts Cl16;
};
// Reads "removed", "euh", "other" and "cl16"; a text that is no document changes nothing.
void ClassificationLabelFromJSON(TClassificationLabel& label, const RawUTF8& json);

}  // namespace ulvek
