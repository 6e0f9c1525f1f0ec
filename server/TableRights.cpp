#include "server/TableRights.h"

namespace ulvek {
namespace {

// A closed range of table ids and the rights editing them needs.
struct TTableRightRange {
  int First, Last;
  TUserRights Rights;
};

constexpr TUserRights kCodeLists{urCiselnik};
constexpr TUserRights kEdit{uRedit};
constexpr TUserRights kFiles{urFiles};
constexpr TUserRights kAdmin{urAdmin};
constexpr TUserRights kAdminOrUsers{urAdmin, urAdmUsers};

constexpr TTableRightRange kTableRights[] = {
    // the code and reference lists
    {34, 34, kCodeLists},
    {36, 38, kCodeLists},
    {40, 45, kCodeLists},
    {51, 51, kCodeLists},
    {58, 58, kCodeLists},
    {65, 65, kCodeLists},
    {73, 73, kCodeLists},
    {90, 93, kCodeLists},
    {96, 101, kCodeLists},
    {106, 108, kCodeLists},
    {110, 110, kCodeLists},
    {112, 112, kCodeLists},
    {114, 116, kCodeLists},
    // the item lists of the register files
    {167, 216, kCodeLists},
    // trade names and saved filters
    {64, 64, kEdit},
    {109, 109, kEdit},
    // the register files and the add-ons
    {88, 88, kFiles},
    {94, 94, kFiles},
    // mail texts, web titles and the transport tables
    {103, 104, kAdmin},
    {6, 6, kAdmin},
    {25, 28, kAdmin},
    // companies and users
    {87, 87, kAdminOrUsers},
    {89, 89, kAdminOrUsers},
};

}  // namespace

TUserRights TableEditRights(int table) {
  for (const TTableRightRange& r : kTableRights)
    if (table >= r.First && table <= r.Last) return r.Rights;
  return {};
}

bool HasTableRight(int table) {
  const TUserRights rights = TableEditRights(table);
  const tState* state = AppState();
  return !rights.Empty() && state && state->HasRight(rights, true);
}

}  // namespace ulvek
