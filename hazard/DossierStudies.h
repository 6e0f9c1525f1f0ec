#pragma once
// The candidate records that choosing one study of a substance dossier
// works on.

#include <cstdint>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// Positions of the cells of a study row (section 98).
enum TStudyColumn : int {
  scResult = 2,
  scReliability = 5,
  scYear = 6,
  scRoute = 9,
  scAdequacy = 10,
};
constexpr int StudySection = 98;

// One candidate study.
struct TStudyRecord {
  int Row = 0;          // row number in the result table (1-based)
  RawUTF8 Adequacy;     // lower case
  int Reliability = 0;  // 0 = none
  int Year = 0;         // 0 = none
  RawUTF8 Route;
};
using TStudyRecords = std::vector<TStudyRecord>;

// Fields of CountStudyRecords and FilterStudyRecords.
enum TStudyField : int { sfYear = 0, sfReliability = 1, sfAdequacy = 2 };

// How many records match the value in the field: the adequacy contains the
// lower-case value; with atLeast a year or reliability matches when it is
// set and not above the value, otherwise when it equals the value.
int CountStudyRecords(const TStudyRecords& records, TStudyField field, const RawUTF8& value, bool atLeast);
// Keeps the records matching any of the values (year equal; reliability not
// above the value; adequacy containing the lower-case value).
void FilterStudyRecords(TStudyRecords& records, TStudyField field, const TTexts& values);

// The leading whole number of a cell text ("1 (reliable...)" gives 1); 0 for none.
int LeadingNumber(std::string_view text);

}  // namespace ulvek
