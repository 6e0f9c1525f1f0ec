/*
 * Turns a register's rows into the list of safety data sheet files to download: ChesSheetId reads
 * the sheet id out of a row's "bl", and ChesSheetFiles looks up that sheet's first file name.
 */
#include "modules/notifications/ChesExport.h"

#include <algorithm>

#include "data/numbers/NumberUtils.h"
#include "data/store/QueryResult.h"
#include "data/text/TextUtils.h"
#include "hazard/MsdsFiles.h"
#include "server/ItemFiles.h"

namespace ulvek {

int64_t ChesSheetId(std::string_view bl) {
  // Trims again after each layer, so [ "125" ] gives 125; text that is no number becomes 0, and so
  // does a negative one.
  const RawUTF8 text = TrimUTF8(StripDoubleQuotes(TrimUTF8(StripBrackets(TrimUTF8(bl)))));
  const int64_t id = TextToInt64Def(text, 0);
  return id > 0 ? id : 0;
}

std::vector<TChesSheetFile> ChesSheetFiles(const TSQLUlvekTableDB& items, const RawUTF8& customerId) {
  std::vector<TChesSheetFile> files;
  for (int r = 1; r <= items.RowCount(); ++r) {
    if (items.GetID(r) <= 0) continue;
    const int64_t sheet = ChesSheetId(items.GetU(r, "bl"));
    if (sheet <= 0) continue;
    if (std::any_of(files.begin(), files.end(), [sheet](const TChesSheetFile& f) { return f.SheetId == sheet; }))
      continue;
    TMSDSFiles list;
    GetMSDSFiles(list, false, sheet);
    const RawUTF8 name = GetMSDSFileText(list, {}, 0);
    if (name.empty()) continue;
    // the owner follows the sheet: a customer's sheet is not among the common files
    files.push_back({sheet, QString::fromStdString(name), sheet >= kFirstCustomerRowId ? customerId : RawUTF8(CommonFileOwner)});
  }
  return files;
}

}  // namespace ulvek
