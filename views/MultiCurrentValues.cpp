// The current values of a chosen column for the bulk operations, read for
// every row in one query (a register file holds tens of thousands of items).

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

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

// The keys whose cell text reads more of the row than the value (workplace
// amounts, pictograms, sheets, components, transport lines and the like).
bool MultiRowBoundKey(std::string_view key) {
  static const std::set<std::string_view> bound{
      "aou",    "vocc",      "voca",   "rsp_ks", "skl_ks",   "prmn_ks",     "rspa", "skla",     "prmna",
      "urceni", "substance", "sword",  "ghs",    "cllabel",  "cllabelhttp", "bl",   "datum_bl", "url",
      "eurl",   "lng",       "msdsdc", "adr",    "un",       "lq1",         "lq2",  "ob_sk",    "podlimit",
      "clcode", "cv",        "sl",     "items",  "mnozstvi", "voc",         "h",    "p",        "class"};
  return bound.count(key) > 0;
}

}  // namespace

std::vector<TMultiRowValue> MultiCurrentValues(TBasicData* dataSet, TMultiList list, const RawUTF8& key) {
  std::vector<TMultiRowValue> out;
  // the key names a column of the definitions; nothing else goes into the statement
  if (!dataSet || key.empty() || !IsSafeSQLName(key)) return out;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  try {
    rows = dataSet->Select({}, "", 0, {key}, {});
  } catch (const std::exception&) {
    LogDroppedException("reading the current values of a bulk operation");
    return out;
  }
  if (!rows) return out;
  const auto table = static_cast<LoadData>(dataSet->Table);
  const int valueColumn = rows->FieldIndex(key);
  const TTextContext context = DesktopTextContext();
  // values repeat from row to row; a column whose text needs more of its row than the value is worked out per row
  const bool byValue = !MultiRowBoundKey(key);
  std::unordered_map<std::string_view, QString> known;
  std::map<RawUTF8, QString> adrSeen;
  out.reserve(static_cast<size_t>(rows->RowCount()));
  for (int r = 1; r <= rows->RowCount(); ++r) {
    TMultiRowValue row;
    row.ID = rows->GetID(r);
    const std::string_view raw = valueColumn >= 0 ? rows->GetU(r, valueColumn) : std::string_view();
    if (byValue)
      if (auto it = known.find(raw); it != known.end()) {
        row.Text = it->second;
        out.push_back(std::move(row));
        continue;
      }
    const RawUTF8 value(raw);
    if (key == "adr") row.Text = MultiAdrText(value, adrSeen);
    else if (list == TMultiList::Eccs && key == "d") row.Text = FormatDataValue(value, key, ldSVHC, {}, context);
    else row.Text = TItemTexts::GetCellText(nullptr, value, {}, dataSet, table, key, valueColumn, row.ID);
    if (byValue) known.emplace(raw, row.Text);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace ulvek
