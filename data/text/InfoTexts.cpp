/*
 * Looks up one product text in the info table and falls back to the given default when there is no
 * data object, table, row or value, or when the query fails.
 */
#include "data/text/InfoTexts.h"

#include "data/store/AllData.h"

namespace ulvek {

QString GetInfoText(TAllData* allData, const RawUTF8& n, const RawUTF8& field, const QString& defaultText) {
  // The field name becomes a column of the query, so it is checked first; an empty one passes
  // because "data" replaces it.
  if (!allData || (!field.empty() && !IsSafeSQLName(field))) return defaultText;
  auto info = allData->GetShared(ldInfo);
  if (!info) return defaultText;
  try {
    auto r = info->Select({"n"}, "", qfLimit1, {field.empty() ? RawUTF8("data") : field}, {n});
    if (!r || !r->HasRows()) return defaultText;
    QString v = r->GetString(1, 1);
    return v.isEmpty() ? defaultText : v;
  } catch (const ESqlError&) {
    return defaultText;
  }
}

QString GetCopyrightText(TAllData* a) {
  return GetInfoText(a, "copyright", "t", QString::fromUtf8(DefaultCopyrightText));
}
QString GetWebAddress(TAllData* a) { return GetInfoText(a, "app", "web", QString::fromUtf8(DefaultWebAddress)); }
QString GetCompanyName(TAllData* a) { return GetInfoText(a, "company", "c", QString::fromUtf8(DefaultCompanyName)); }

}  // namespace ulvek
