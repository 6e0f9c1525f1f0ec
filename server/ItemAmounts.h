#pragma once
// Item amounts and workplaces. The "aou" member of an item row lists the
// workplaces where the item is kept, one inner array per workplace: the
// workplace id (text), then the amount columns "rsp", "skl" and "prmn" in the
// item's unit "jn", then further positions of the register. These routines
// show the amounts per workplace, in packages, summed or in tonnes, and
// restrict a table view to the items of chosen workplaces.
//
// The item's own members ("jn", "hustota", "baleni", "aou") are read from
// the data set of its table by row id.

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/numbers/FormatSettings.h"
#include "data/text/JsonArrays.h"

namespace ulvek {

class TBasicData;

// The position of an amount column inside a workplace entry: "xxxx" 0,
// "rsp" 1, "skl" 2, "prmn" 3, and the piece columns "rsp_ks" 1, "skl_ks" 2,
// "prmn_ks" 3; -1 for any other name.
int AmountColumnIndex(std::string_view column);

// An amount in tonnes: converted to kilograms or litres by its unit (unless
// it is in that base unit already), volume turned into mass with the
// density (0 counts as 1), divided by 1,000; rounded to that many places
// when decimals is above 0.
double AmountToTonnes(std::string_view unit, int decimals, bool inBaseUnit, double density, double amount);

// The workplace chosen in a table's view (0 = none). Set by the view.
int64_t CurrentWorkplace(int table);
void SetCurrentWorkplace(int table, int64_t workplaceId);

// The sum of an amount column over the workplace entries of an item, or the
// value of the table's current workplace when one is chosen. A name that is
// not an amount column loses its last character ("rspa" is "rsp"). A piece
// column counts packages: every amount is divided by the package size
// ("baleni", in the same unit); a package size of 0 gives 0.
double ItemAmountSum(std::string_view aou, int table, std::string_view column, int64_t rowId);

// Without a current workplace the column of every entry as FormatDataValue
// shows it; with one, the column's value in that workplace's entry (empty
// when the item has none).
QString FormatAmountForWorkplace(const RawUTF8& aou, int table, std::string_view column, int64_t rowId);

// The number of packages in each workplace (rounded), joined by the
// separator; empty when the package size is 0.
QString FormatPackageAmounts(const RawUTF8& aou, int table, std::string_view column, std::string_view separator,
                             int64_t rowId);

// A percentage of the item's "rsp" amount as kilograms (by "jn" and
// "hustota") in each workplace among the ids (every workplace when the list
// is empty), rounded to 3 places and joined by the separator. Empty unless
// the value is a number other than 0 and a row is given.
QString FormatWorkplaceAmounts(std::string_view percentage, int table, std::string_view separator,
                               const TRawUTF8Array& workplaceIds, int64_t rowId, const TFormatSettings& format);
// The same, restricted to the table's current workplace when one is chosen.
QString FormatItemWorkplaceAmounts(std::string_view percentage, int table, std::string_view separator,
                                   const TRawUTF8Array& workplaceIds, int64_t rowId, const TFormatSettings& format);

// The data key behind every display column of the list ("rsp" -> "aou",
// "ghs" -> "class", ...), as a JSON array text; empty when no column was
// replaced.
RawUTF8 MapColumnsToDataKeys(const TRawUTF8Array& columns);

// Shows only the rows of the data set's current grid that have an entry
// for one of the workplaces; an empty list changes nothing.
void FilterByWorkplaceIds(TBasicData* dataSet, const TRawUTF8Array& workplaceIds);
// The same with the ids as a JSON array text, where an empty array shows
// every row again.
void FilterByWorkplaces(TBasicData* dataSet, std::string_view workplaceIds);

}  // namespace ulvek
