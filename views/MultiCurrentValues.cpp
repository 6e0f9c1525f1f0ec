// The current values of a chosen column for the bulk operations, read for
// every row in one query (a register file holds tens of thousands of items).

#include <algorithm>
#include <map>

#include "data/base/LogDropped.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/TextContext.h"
#include "data/text/Utf8Qt.h"
#include "hazard/HazardRecords.h"
#include "server/DataKeys.h"
#include "views/CellTexts.h"
#include "views/MultiOperation.h"
#include "views/ValueTexts.h"

namespace ulvek {

namespace {

// The UN line of a stored ADR code ("" without a UN number); codes repeat, so each is read once.
QString MultiAdrText(const RawUTF8& code, std::map<RawUTF8, QString>& seen) {
  if (code.empty() || code == "null") return {};
  if (auto it = seen.find(code); it != seen.end()) return it->second;
  TADRInfo info;
  ClearADRInfo(info);
  try {
    GetADRInfo(info, code);
  } catch (const std::exception&) {
    LogDroppedException("reading the transport record of a bulk operation's row");
  }
  const QString text = info.UN.empty() ? QString() : QStringLiteral("UN ") + Utf8ToQ(info.UN);
  seen.emplace(code, text);
  return text;
}

}  // namespace

std::vector<TMultiRowTexts> MultiCurrentValues(TBasicData* dataSet, TMultiList list, const RawUTF8& key) {
  std::vector<TMultiRowTexts> out;
  // the key names a column of the definitions; nothing else goes into the statement
  if (!dataSet || key.empty() || !IsSafeSQLName(key)) return out;
  TTexts leading;
  switch (list) {
    case TMultiList::Register: leading = {"prod_id", "nazev_prod"}; break;
    case TMultiList::Msds: leading = {"nazev_prod", "producer_id"}; break;
    default: leading = {"e", "c", "i", "r"}; break;
  }
  TTexts fields = leading;
  const bool keyIsLeading = std::find(leading.begin(), leading.end(), key) != leading.end();
  if (!keyIsLeading) fields.push_back(key);
  std::unique_ptr<TSQLUlvekTableDB> rows;
  try {
    rows = dataSet->Select({}, "", 0, fields, {});
  } catch (const std::exception&) {
    LogDroppedException("reading the current values of a bulk operation");
    return out;
  }
  if (!rows) return out;
  const auto table = static_cast<LoadData>(dataSet->Table);
  std::vector<int> columns;
  for (const RawUTF8& f : leading) columns.push_back(rows->FieldIndex(f));
  const int valueColumn = rows->FieldIndex(key);
  const TTextContext context = DesktopTextContext();
  std::map<RawUTF8, QString> adrSeen;
  out.reserve(static_cast<size_t>(rows->RowCount()));
  for (int r = 1; r <= rows->RowCount(); ++r) {
    TMultiRowTexts row;
    row.ID = rows->GetID(r);
    for (size_t i = 0; i < leading.size(); ++i) {
      const std::string_view raw = columns[i] >= 0 ? rows->GetU(r, columns[i]) : std::string_view();
      if (list == TMultiList::Msds && leading[i] == "producer_id")
        row.Texts << TValueTexts::GetValueText(nullptr, RawUTF8(raw), table, "producer_id", columns[i], row.ID);
      else row.Texts << QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    }
    const RawUTF8 value(valueColumn >= 0 ? rows->GetU(r, valueColumn) : std::string_view());
    if (key == "adr") row.Texts << MultiAdrText(value, adrSeen);
    else if (list == TMultiList::Eccs && key == "d") row.Texts << FormatDataValue(value, key, ldSVHC, {}, context);
    else row.Texts << TItemTexts::GetCellText(nullptr, value, {}, dataSet, table, key, valueColumn, row.ID);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace ulvek
