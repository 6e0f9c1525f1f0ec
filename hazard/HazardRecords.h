#pragma once
// The harmonised (Annex VI) and dossier classification of a substance, and
// the transport record of an ADR code: what the composition records, the
// grids and the reports read of them.

#include <cstdint>
#include <vector>

#include "data/DataSets.h"
#include "data/UlvekTypes.h"

namespace ulvek {

// Annex VI entries of one index number, in parallel lists (one item per entry).
struct TAnnexInfo {
  RawUTF8 IndexNumber;
  TTexts ClassCodes;              // hazard class code, e.g. "Acute Tox. 3"
  TTexts HStatements;             // hazard statement code
  std::vector<double> LowerLimits;
  std::vector<double> UpperLimits;
  std::vector<bool> SpecificLimit;  // the limits are a specific concentration limit
  TTexts MFactors;
  TTexts AcuteToxicity;             // acute-toxicity estimates
};

void LoadAnnexEntries(TAnnexInfo& info, const RawUTF8& indexNumber);
bool HasAnnexEntries(const TAnnexInfo& info);
void ClearAnnexInfo(TAnnexInfo& info);
// Each entry's class text with " [M %]" and " [SCL % - %]"; flag 1 the long form.
RawUTF8 AnnexInfoText(const TAnnexInfo& info, int flag);
TTexts AnnexInfoSymbols(const TAnnexInfo& info);

// One study of a dossier: its result entries (value and unit).
struct TDossierStudyResult {
  RawUTF8 Value;
  RawUTF8 Unit;
};
struct TDossierStudy {
  std::vector<TDossierStudyResult> Results;
};

// The dossier data of a substance.
struct TDossierInfo {
  int64_t SubstanceID = 0;
  TTexts Sections;
  TTexts HStatements;
  TTexts ListMarks;
  // Classification entries, in parallel lists.
  TTexts ClassCodes;
  TTexts ClassHStatements;
  std::vector<double> LowerLimits;
  std::vector<double> UpperLimits;
  std::vector<bool> SpecificLimit;
  std::vector<TDossierStudy> Studies;
  RawUTF8 Data;  // the data document (JSON object text), empty for none
};

// Loads the dossier data of a catalogue id from the catalogue info table;
// false (and an empty record) when there is none.
bool LoadDossierInfo(TDossierInfo& info, int64_t substanceID);
// Fills the record from a dossier answer (dossier and study JSON texts).
void ParseDossierJSON(TDossierInfo& info, const RawUTF8& dossier, const RawUTF8& study, int64_t substanceID);
bool DossierHasData(const TDossierInfo& info);
void ClearDossierInfo(TDossierInfo& info);
RawUTF8 DossierClassText(const TDossierInfo& info);

// The transport record of an ADR code.
struct TADRInfo {
  RawUTF8 Code;      // the ADR code the record was read for
  RawUTF8 UN;        // UN number
  RawUTF8 ADRClass;  // class
  RawUTF8 LQ1, LQ2;  // limited quantities
  RawUTF8 PackingGroup;
  RawUTF8 Name;
  TTexts Labels;            // danger-label codes
  bool Environment = false; // environmentally hazardous substance
};

void GetADRInfo(TADRInfo& info, const RawUTF8& code);
// From the item row's "adr", "baleni", "jn" and "h".
void GetItemADRInfo(TADRInfo& info, LoadData list, int64_t rowId);
// The image names of the record's danger labels (with the environment mark when asked or due).
TTexts GetADRImages(const TADRInfo& info, bool addEnvironment);
// "UN %s, %s,LQ1 %s, LQ2 %s"; empty without a UN number.
RawUTF8 FormatADRLine(const TADRInfo& info);

}  // namespace ulvek
