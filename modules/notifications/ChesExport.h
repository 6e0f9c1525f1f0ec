#pragma once
// The national notification export of a register file's items: which
// safety-data-sheet files go with the checked items into the notification
// XML, and the XML with those files embedded.

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TSQLUlvekTableDB;

// Ids from 2,000,000 up are the customer's own rows.
inline constexpr int64_t kFirstCustomerRowId = 2000000;

// One sheet file to download: the sheet's id (the key the XML names it by),
// the file name and the owner it is asked under.
struct TChesSheetFile {
  int64_t SheetId = 0;
  QString FileName;
  RawUTF8 Lic;
  bool operator==(const TChesSheetFile&) const = default;
};

// The sheet id of an item's "bl" (a number, or one in brackets or quotes);
// 0 when it names none.
int64_t ChesSheetId(std::string_view bl);

// The first file of the sheet of every item of the rows (id and "bl") that
// has one, each sheet once: a customer's sheet under the customer's
// identifier, a central one under "ulvek".
std::vector<TChesSheetFile> ChesSheetFiles(const TSQLUlvekTableDB& items, const RawUTF8& customerId);

}  // namespace ulvek
