#pragma once
// The components of a mixture: its "items" field parsed into records with
// the catalogue data of each substance, concentration arithmetic, texts and
// the rendering of composite values in the change history.

#include <QString>
#include <cstdint>
#include <vector>

#include "data/store/DataSets.h"
#include "data/text/JsonArrays.h"
#include "data/text/TextContext.h"
#include "hazard/HGHSInfo.h"
#include "hazard/HazardRecords.h"

namespace ulvek {

class TBasicData;

struct TItemInfoRecord {
  int64_t ID = 0;
  RawUTF8 ECNumber;     // "e"
  RawUTF8 CASNumber;    // "c"
  RawUTF8 IndexNumber;  // "i"
  RawUTF8 RField;       // "r"
  RawUTF8 INCIName;     // "inci"
  RawUTF8 DossierURL;   // "url"
  RawUTF8 Prefix;       // put before the identifier by ItemInfoText
  TTexts DList;         // catalogue "d": list codes of the substance
  TTexts DUList;        // info table "du"
  TAnnexInfo Annex;
  TDossierInfo StudyDossier;  // source 2
  TDossierInfo Dossier;       // source 0
  int Source = -1;            // -1 unknown, 0 own data, 1 Annex VI, 2 dossier
  bool InClassification = true;
  double ConcFrom = 0;
  double ConcTo = 0;
  RawUTF8 Extra;
  RawUTF8 Name1, Name2, Name3, Name4;
  int NameIndex = 0;  // 0..3: which name is shown
  // What the poison-centre check reads beside the catalogue data; set by the
  // form that runs the check.
  RawUTF8 SdsItem;       // id text of the safety-data-sheet item the component refers to
  int EccsKind = 0;      // the catalogue entry's kind (2: its producer is checked)
  uint8_t GciFlags = 0;  // bit 0 colouring agent, bit 1 perfume
};
using TItemInfoRecords = std::vector<TItemInfoRecord>;

struct TClassAndDangerRecord {
  RawUTF8 ClassCode;
  RawUTF8 ClassText;
  RawUTF8 HStatements;  // blank-separated, no duplicates
  bool HasLimits = false;
  double LowerLimit = 0;
  double UpperLimit = 0;
};
using TClassAndDangerRecords = std::vector<TClassAndDangerRecord>;

struct THistoryRecord {
  TBasicData* DataSet = nullptr;
  TItemInfoRecords Components;
  RawUTF8 Text;
};

// --- loading and parsing ---
// The list marks of a catalogue "d" or info "du" value: single letters or a JSON array.
TTexts CatalogueListMarks(std::string_view value);
void LoadItemInfos(TItemInfoRecords& records, TBasicData* dataSet, int level, bool skipExisting,
                   const RawUTF8& language, int64_t rowId);
// The entries of a composition text as ItemInfosFromJSON reads them:
// [[id, concentration, name index, ...], ...] as they stand, a plain id list
// as [id, "0", "0"] each, anything else none.
TRawUTF8ArrayArray CompositionEntries(const RawUTF8& items);
// level 0 list only, 1 names, 2 concentrations/identifiers/source, 3 Annex VI or dossier data.
void ItemInfosFromJSON(TItemInfoRecords& records, const RawUTF8& items, int level, bool skipExisting,
                       const RawUTF8& language);
int AddItemInfo(TItemInfoRecords& records, const RawUTF8& id, const RawUTF8& catalogueId, const RawUTF8& language,
                int index, int nameIndex, const RawUTF8& concentration);
void RefreshItemInfos(TItemInfoRecords& records, const RawUTF8& language, int startIndex = -1);
void LoadStudyDossiers(TItemInfoRecords& records);
void LoadAnnexInfo(TAnnexInfo& info, int64_t catalogueId);
void SetConcentration(TItemInfoRecord& record, const RawUTF8& text);

// --- array operations ---
int IndexOfItemInfo(const TItemInfoRecords& records, int64_t id);
bool ItemInfoIsEmpty(const TItemInfoRecords& records, int index);
bool DeleteItemInfo(TItemInfoRecords& records, int64_t id);
void ClearItemInfos(TItemInfoRecords& records);
void SetItemInfoInClassification(TItemInfoRecords& records, bool flag, int64_t id);
void SortItemInfos(TItemInfoRecords& records);
void MergeItemInfos(TItemInfoRecords& records, const TItemInfoRecords& other);
void SubtractItemInfos(TItemInfoRecords& records, const TItemInfoRecords& other);

// --- texts ---
// The concentration as text: the single value, or lower, separator, upper;
// empty for 0. Plain style, no rounding, the decimal mark of the formats.
RawUTF8 ConcentrationText(const TItemInfoRecord& record, const TFormatSettings& formats,
                          const RawUTF8& separator = "-");
// With style on: at most 5 significant digits joined by " - " (8 for a single
// value); off: at most 10, first rounded to the decimals when they are 0 or more.
RawUTF8 ConcentrationText(const TItemInfoRecord& record, bool style, int decimals, const RawUTF8& separator,
                          char decimalSeparator);
// The concentration as stored in the "items" field (decimal point, "-" between the ends).
RawUTF8 StoredConcentrationText(const TItemInfoRecord& record);
// The name chosen by the record's name index.
RawUTF8 ItemInfoName(const TItemInfoRecord& record);
// The first of CAS, EC and index number that is not blank, with its label
// ("CAS: ", "EINECS: ", "Index N°: "); empty when all three are blank.
RawUTF8 ItemInfoIdentifierText(const TItemInfoRecord& record);
// Merges the organ texts of the components' Annex VI rows into the hazard
// rows of the same H code (in the language of the info's first row), each
// piece once.
void AddComponentsToHGHSInfo(THGHSInfo& info, const TItemInfoRecords& records);
RawUTF8 ItemInfosToJSON(const TItemInfoRecords& records);
// Numbers in the texts below take the decimal mark of the formats; code
// lists are shown in the context's language.
RawUTF8 ItemInfoText(const TItemInfoRecords& records, int index, bool withConcentration, bool identifierOff,
                     const TFormatSettings& formats);
QString ItemInfosText(const TItemInfoRecords& records, int style, const TFormatSettings& formats);
QString ItemInfoClassificationText(const TItemInfoRecords& records, int index, bool numbered,
                                   const TTextContext& context);
QString ItemInfoSourceCodes(const TItemInfoRecords& records, int index);
int IndexOfClassAndDanger(const TClassAndDangerRecords& records, const RawUTF8& classCode);
void AddClassAndDanger(TClassAndDangerRecords& records, const RawUTF8& classCode, const RawUTF8& hStatement,
                       double lower, double upper, bool limits);
RawUTF8 ClassAndDangerText(const TClassAndDangerRecords& records, double concentration);
void HistoryCompositeText(THistoryRecord& record, const RawUTF8& value, const RawUTF8& fieldKey,
                          const RawUTF8& splitter, const RawUTF8& joiner, TBasicData* dataSet);
bool StudyIsEmpty(const TDossierStudy& study);
bool StudyResultIsEmpty(const TDossierStudyResult& result);

}  // namespace ulvek
