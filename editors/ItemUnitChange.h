#pragma once
// The package unit change of an item: every workplace row of the editor's
// working table takes its amounts from its package counts times the package
// size in kilograms or litres. All rows change in one transaction, so a
// failure leaves every row as it was.

#include <optional>
#include <string_view>

#include "data/base/ErrorKinds.h"
#include "data/base/UlvekTypes.h"

namespace ulvek {

class TBasicData;

struct TUnitChangeResult {
  bool Ok = false;
  TError Error = Err_invalid_value;  // when not Ok
  RawUTF8 Argument;                  // what the message names
  int Rows = 0;                      // rows converted
};

// The package size in kilograms or litres; none for a unit the conversion
// does not know (converting by 1 would silently store wrong amounts).
std::optional<double> PackageSizeInBaseUnit(std::string_view unit, double size);

// "rsp" = "rsp_ks" x factor, "skl" = "skl_ks" x factor, "prmn" = "prmn_ks" x
// factor for every row of the table. A row that is no JSON object or has a
// count that is no number stops the change, and nothing is changed.
TUnitChangeResult ConvertWorkplaceRows(TBasicData& workplaces, double factor);

}  // namespace ulvek
