/*
 * Turns the stored workplace text of an item into records and joins their names for display.
 * GetAouList reads the text from the item row and passes it to ParseAouList, which fills in the
 * amounts first and then looks up the names with one query for all ids.
 */
#include "hazard/Workplaces.h"

#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonArrays.h"
#include "data/text/TextUtils.h"

namespace ulvek {
namespace {

double Amount(const TRawUTF8Array& row, size_t index) {
  return index < row.size() ? TextToFloatDef(TrimUTF8(row[index]), 0) : 0;
}

}  // namespace

void GetAouList(TAouList& list, LoadData itemTable, const RawUTF8& language, int64_t rowId) {
  list.clear();
  auto rows = QuietSelectByID(itemTable, {"aou"}, rowId);
  if (!rows) return;
  // The workplace list of a register table lies MaxRegisterTables values after it in LoadData, so
  // both ranges must keep the same order.
  ParseAouList(list, RawUTF8(rows->GetU(1, "aou")), static_cast<LoadData>(itemTable + MaxRegisterTables), language);
}

void ParseAouList(TAouList& list, const RawUTF8& json, LoadData aouTable, const RawUTF8& language) {
  list.clear();
  const TRawUTF8ArrayArray rows = ParseJSONArrayOfArrays(json);
  if (rows.empty() || rows[0].size() <= 2) return;
  std::vector<int64_t> ids;
  for (const TRawUTF8Array& row : rows) {
    TAouRecord r;
    const RawUTF8 id = row.empty() ? RawUTF8() : TrimUTF8(row[0]);
    // An id written as a decimal is cut to its whole part, so "12.0" gives 12; a blank one gives
    // -1.
    r.id = id.empty() ? -1 : TextToInt64Def(id, static_cast<int64_t>(TextToFloatDef(id, -1)));
    r.rsp = Amount(row, 1);
    r.skl = Amount(row, 2);
    r.prmn = Amount(row, 3);
    // A record without a positive id stays in the list with its amounts but gets no name.
    if (r.id > 0) ids.push_back(r.id);
    list.push_back(std::move(r));
  }
  if (!IsAouList(aouTable) || ids.empty()) return;
  auto names = QuietSelectInLanguage(aouTable, {"id"}, qfIn, {"aou", "fa", "zo"}, {IntegersToSQLList(ids)}, language);
  if (!names) return;
  for (int n = 1; n <= names->RowCount(); ++n) {
    const int64_t id = names->GetID(n);
    for (TAouRecord& r : list) {
      if (r.id != id) continue;
      r.aou = RawUTF8(names->GetU(n, "aou"));
      r.fa = RawUTF8(names->GetU(n, "fa"));
      const RawUTF8 zo = TrimUTF8(names->GetU(n, "zo"));
      r.zo = zo.empty() ? -1 : TextToInt64Def(zo, -1);
      break;
    }
  }
}

RawUTF8 JoinAouNames(const TAouList& list) {
  RawUTF8 text;
  for (size_t k = 0; k < list.size(); ++k) {
    // Empty names keep their place here, unlike in JoinAouFA: "A", "" and "B" give "A, , B".
    if (k) text += ", ";
    text += list[k].aou;
  }
  return text;
}

RawUTF8 JoinAouFA(const TAouList& list) {
  RawUTF8 text;
  for (const TAouRecord& r : list)
    if (!r.fa.empty()) AppendSeparated(text, r.fa, ", ");
  return text;
}

}  // namespace ulvek
