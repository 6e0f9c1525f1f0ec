/*
 * Answers whether a user may work for a company and turns a set of rights into readable text. The
 * names come from the translator table on each call, and a failed lookup yields empty text instead
 * of an error.
 */
#include "data/settings/UserRights.h"

#include <QStringList>
#include <algorithm>
#include <exception>

#include "data/store/AllData.h"
#include "data/text/TextUtils.h"

namespace ulvek {

namespace {
constexpr int kLastRight = urWebEdit;

// The right names of the translator, one per right by its number.
std::vector<std::string> RightNames() {
  TAllData* all = GetAllData();
  if (!all) return {};
  auto translator = all->GetShared(ldTranslator);
  if (!translator) return {};
  try {
    auto rows = translator->Select({"n"}, "", qfLimit1, {"v"}, {"userrights"});
    if (rows && rows->RowCount() > 0) return rows->GetJSONToArray(1, "v");
  } catch (const std::exception&) {
  }
  return {};
}
}  // namespace

// An empty company list means no restriction, so it grants access to every id.
bool UserHasAccessTo(const TUser& user, int64_t companyId) {
  return user.Companies.empty() ||
         std::find(user.Companies.begin(), user.Companies.end(), companyId) != user.Companies.end();
}

QString UserRightsText(TUserRights rights) {
  if (rights.Empty()) return {};
  const std::vector<std::string> names = RightNames();
  // The right's number is the index into the names; a list that is too short gives empty text.
  auto nameOf = [&names](int right) {
    return right < static_cast<int>(names.size()) ? UTF8ToText(names[static_cast<size_t>(right)]) : QString();
  };
  if (rights.Has(urAdmin)) return nameOf(urAdmin);
  if (rights.Has(urAdmUsers)) return nameOf(urAdmUsers);
  QStringList parts;
  // Rights without a name are left out so that no stray separators appear. Bits 5 (1 + 4) gives
  // the names of rights 0 and 2.
  for (int r = 0; r <= kLastRight; ++r)
    if (rights.Has(static_cast<TUserRight>(r)) && !nameOf(r).isEmpty()) parts << nameOf(r);
  return parts.join(QStringLiteral(", "));
}

int UserRightsToInt(TUserRights rights) { return rights.Bits; }

// The cast keeps the low 16 bits, so 65537 is read as 1.
QString UserRightsIntToText(int value) { return UserRightsText(TUserRights(static_cast<uint16_t>(value))); }

}  // namespace ulvek
