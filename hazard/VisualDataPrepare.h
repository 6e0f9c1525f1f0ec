#pragma once
// The rows of the grids inside editors, of pick lists and of report forms:
// compact record data (JSON arrays of arrays, code lists) and fixed key
// lists turned into JSON documents, and the work tables they fill.
//
// Work tables are written on the main thread only; elsewhere the routines
// still answer their rows but leave the tables as they are.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/text/JsonArrays.h"
#include "hazard/HazardRecords.h"

namespace ulvek {

using TJSONRows = std::vector<RawUTF8>;  // one JSON document per row

// --- record data ---

// The workplace amounts of an item ("aou": [id, rsp, skl, prmn] entries)
// with the amounts per package (the package amount in kilograms or litres;
// 0 counts as 1). An empty list gives one row for the id 2000001 with zeros.
void AouRowsToJSON(const RawUTF8& list, double packageAmount, const RawUTF8& unit, TJSONRows& rows);
// One entry [id, rsp, skl, prmn] of a product as a package row; nothing for
// an empty entry.
void PackageRowToJSON(const TRawUTF8Array& entry, const RawUTF8& productId, const RawUTF8& productName, TJSONRows& rows,
                      double amount, const RawUTF8& unit);
// The UFI history ("phist": [date, lng, uuid, ufi, r, url]); empty on any error.
void UfiHistoryToJSON(const RawUTF8& list, TJSONRows& rows);
// The trade names ("tn": [tn, lng, tntyp]; "tntyp" "0" when missing); empty on any error.
void TradeNamesToJSON(const RawUTF8& list, TJSONRows& rows);
// Appends the custom studies ([osi, study, oecd, route, result, organism]
// entries) to the custom-study table in a language; on an error the table is
// emptied and the answer is false.
bool StudiesToCustomStudy(const RawUTF8& list, const RawUTF8& language);
// Fills the custom-study table with the "s" of the catalogue-info row of a
// substance (every language's own when the language is not the data language).
bool LoadEccsStudies(const RawUTF8& language, int64_t eccsId);
// The classification rows of a dossier, each with the first of its H codes
// that belongs to its class.
void DossierClassesToJSON(const TDossierInfo& info, TJSONRows& rows);
// The components of the items of a register item table that carry a list code.
void EccsComponentsToJSON(LoadData table, const RawUTF8& code, const RawUTF8& language, TJSONRows& rows);
// Every class row of the hazard table ({"cl", "h", "clid"}) with the row
// numbers (1-based, as a JSON array) of those of the given classes that are
// the class's only row or carry one of the given H codes.
void HazardClassRows(const TTexts& classes, const TTexts& hCodes, RawUTF8& selection, TJSONRows& rows);
// The section shortcuts of the safety-data-sheet templates into their work table.
void FillMsdsTemplateTextSC();

// --- key/value lists ---

void AddKeyValue(const RawUTF8& key, const RawUTF8& value, TJSONRows& rows);
// The key/value list of a report form by its name ("ureportsort", "rlist",
// "rallfiles", "rcompare") into TEMP (the data language) or TEMP2 (another
// one); rows gets them too. False for any other name.
bool FillPickerList(const RawUTF8& name, const TTexts& values, const RawUTF8& language, TJSONRows* rows = nullptr);
// A key/value list of the caller's own rows (ids 1..n in their order) into
// TEMP, titled; main thread. The list name is forgotten, so that no refill
// puts another list in its place.
void FillKeyValueList(const TJSONRows& rows, const RawUTF8& title);
// The same list again, for the name and values last filled into TEMP.
bool RefillPickerList(const RawUTF8& language);
// The name last filled into a list table (TEMP or TEMP2); empty when none.
RawUTF8 PickerListName(LoadData table);
// The types of the info mails into their work table.
void FillInfoMailTypes(const RawUTF8& language);

}  // namespace ulvek
