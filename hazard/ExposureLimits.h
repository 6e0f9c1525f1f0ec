#pragma once
// The occupational exposure limits of an item: national permissible and
// maximum limits (PEL and NPK, table "pelnpk"), European limits (OEL and
// STEL, "pelnpkeu") and biological limits ("biolimit"). An item stores only
// the ids of the limit rows (keys exp_limit, expozice, oel, stel and blim);
// these records carry the rows' values, are changed by CAS number while a
// composition is edited, and are written back as id arrays, display texts
// and report rows.

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"

namespace ulvek {

struct TPelRecord {
  int64_t id = 0;  // id of the limit row
  RawUTF8 n;       // substance name of the row
  RawUTF8 m;       // the row's qualifier
  RawUTF8 cas;     // CAS number of the row
  RawUTF8 v;       // the limit value as text
};
using TPelRecords = std::vector<TPelRecord>;

struct TPelNPKInfo {
  TPelRecords pel, npk, oel, stel;
};
struct TBioLimitInfo {
  TPelRecords bio;
};

// One text per list, in the order pel, npk, oel, stel.
struct TPelNPKTexts {
  RawUTF8 pel, npk, oel, stel;
};
// The report rows: PEL with NPK, and STEL with OEL.
struct TPelNPKRows {
  RawUTF8 pelNpk, stelOel;
};

// True when the text, trimmed, is empty, "-" or "0": no limit.
bool IsEmptyLimitValue(std::string_view text);

// The row ids a stored value names: a whole number (or a text holding one)
// or a JSON array (or its text) of such; anything else (fractions, numbers
// below 1, nested arrays, null) names nothing.
std::vector<int64_t> StoredLimitIds(const nlohmann::ordered_json& value);

// Reads exp_limit, expozice, oel and stel of an item's JSON into the four
// lists, in a language (empty = the current one).
void LoadPelNPKFromJSON(TPelNPKInfo& info, const RawUTF8& itemJson, const RawUTF8& language);
// Empties the four lists and fills each with the rows of its stored ids.
void LoadPelNPKInfo(TPelNPKInfo& info, const nlohmann::ordered_json& pelIds, const nlohmann::ordered_json& npkIds,
                    const nlohmann::ordered_json& oelIds, const nlohmann::ordered_json& stelIds,
                    const RawUTF8& language);
// Reads blim of an item's JSON into the biological limits.
void LoadBioLimitFromJSON(TBioLimitInfo& info, const RawUTF8& itemJson, const RawUTF8& language);

// A component's CAS number joins the composition: when no PEL record has it,
// its PEL and NPK rows are added; when no OEL record has it, its OEL and STEL
// rows. Of several rows of one CAS number each list takes the one with the
// highest value of its own key. A CAS number of blanks and dashes adds nothing.
void AddPelNPKByCAS(TPelNPKInfo& info, const RawUTF8& cas);
// Removes every record of the CAS number from the four lists.
void RemovePelNPKByCAS(TPelNPKInfo& info, const RawUTF8& cas);
// When no record has the CAS number: every biological limit row of it.
void AddBioLimitByCAS(TPelRecords& bio, const RawUTF8& cas);
void RemoveBioLimitByCAS(TPelRecords& bio, const RawUTF8& cas);

// Index of the first record whose CAS number equals the text exactly; -1 when none.
int FindPelRecordByCAS(const TPelRecords& records, const RawUTF8& cas);
// Index of the first record with the id; -1 when none.
int FindPelRecordByID(const TPelRecords& records, int64_t id);

// The id arrays to store under exp_limit, expozice, oel and stel.
TPelNPKTexts PelNPKInfoToJSON(const TPelNPKInfo& info);
// The id array to store under blim.
RawUTF8 BioLimitsToJSON(const TPelRecords& bio);

// Display texts: per record with a limit "<CAS or name> [<qualifier>]: <value>",
// joined with the separator.
TPelNPKTexts PelNPKInfoTexts(const TPelNPKInfo& info, const RawUTF8& separator);
// The same four texts into texts (pel, npk, oel, stel), as the reports take them.
void PelNPKTexts(const TPelNPKInfo& info, const RawUTF8& separator, TPelNPKTexts& texts);
// Report rows, each a JSON array of five strings (name, CAS number, the
// first limit, its partner's limit, the qualifiers as a JSON array text),
// joined with ","; "[]" when there is none.
TPelNPKRows PelNPKInfoRows(const TPelNPKInfo& info);

}  // namespace ulvek
