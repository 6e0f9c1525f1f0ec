#pragma once
// The study rows of a substance dossier and the candidate records that
// choosing one study works on.
//
// The result table of a dossier section comes from the dossier data of the
// hazard-data records; until they provide it (IDossierSources), it and the
// reduced classification text answer empty.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/QueryResult.h"
#include "hazard/HazardRecords.h"
#include "platform/Seams.h"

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

// Fields of CountStudies and FilterStudies.
enum TStudyField : int { sfYear = 0, sfReliability = 1, sfAdequacy = 2 };

// How many records match the value in the field: the adequacy contains the
// lower-case value; with atLeast a year or reliability matches when it is
// set and not above the value, otherwise when it equals the value.
int CountStudies(const TStudyRecords& records, TStudyField field, const RawUTF8& value, bool atLeast);
// Keeps the records matching any of the values (year equal; reliability not
// above the value; adequacy containing the lower-case value).
void FilterStudies(TStudyRecords& records, TStudyField field, const TTexts& values);

// The leading whole number of a cell text ("1 (reliable...)" gives 1); 0 for none.
int LeadingNumber(std::string_view text);

// The dossier grids: what a dossier shows beyond its stored text.
class IDossierSources {
 public:
  static constexpr const char* kSeamName = "DossierSources";
  class TNull;
  virtual ~IDossierSources() = default;
  // The result table of a section of the dossier in a language.
  virtual std::unique_ptr<TSQLUlvekTableDB> GridTable(const TDossierInfo& info, int endpoint, int section,
                                                      const RawUTF8& language) = 0;
  // The reduced-classification text of a dossier.
  virtual RawUTF8 ReducedClassText(const TDossierInfo& info) = 0;
};
class IDossierSources::TNull final : public IDossierSources {
 public:
  std::unique_ptr<TSQLUlvekTableDB> GridTable(const TDossierInfo& info, int endpoint, int section,
                                              const RawUTF8& language) override;  // none
  RawUTF8 ReducedClassText(const TDossierInfo& info) override;                    // empty
};

// The result table of a dossier section (empty without a source).
std::unique_ptr<TSQLUlvekTableDB> GetDossierGridTable(const TDossierInfo& info, int endpoint, int section,
                                                      const RawUTF8& language);

}  // namespace ulvek
