#pragma once
// The workplaces of an item: the "aou" member of the item row, [id, rsp,
// skl, prmn] per workplace, joined with the name, "fa" and responsible
// person of the workplace row in the register file's workplace list.

#include <cstdint>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

struct TAouRecord {
  int64_t id = 0;
  RawUTF8 aou;  // the workplace's name
  RawUTF8 fa;
  int64_t zo = 0;  // the responsible person; -1 when the row holds none
  double rsp = 0;
  double skl = 0;
  double prmn = 0;
};
using TAouList = std::vector<TAouRecord>;

// The workplaces of an item row of a register table, with the rows of its
// workplace list read in the language.
void GetAouList(TAouList& list, LoadData itemTable, const RawUTF8& language, int64_t rowId);
// Fills the list from an "aou" text; nothing unless the first row has more
// than two items (missing amounts of shorter rows count 0). The names come
// from the workplace list when the table is one.
void ParseAouList(TAouList& list, const RawUTF8& json, LoadData aouTable, const RawUTF8& language);
// The names joined with ", ".
RawUTF8 JoinAouNames(const TAouList& list);
// The non-empty "fa" values joined with ", ".
RawUTF8 JoinAouFA(const TAouList& list);

}  // namespace ulvek
