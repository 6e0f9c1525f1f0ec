/*
 * Computes what the record editor's table-specific behaviour writes, hides or shows, without
 * touching a control. The functions share no mutable state: each takes its values as arguments and
 * returns the result, so the caller applies the writes and reports errors. The opener flags come
 * from a constant table, the rest from arithmetic and text rules.
 */
#include "editors/EditDetailTableRules.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "views/EditListRules.h"

namespace ulvek {

namespace {
// An opener and table without a row get no flags, so a new combination needs its own row. The
// first match wins.
struct TOpenerFlagsRow {
  TEditorOpener Opener;
  int Table;  // ldNone: whatever the opener edits
  int Flags;
};
// The editors other windows open; the editable list's own table is in the views.
constexpr TOpenerFlagsRow kOpenerFlags[] = {
    {TEditorOpener::ItemEditorFiles, ldNone, 0x203},
    {TEditorOpener::ItemEditorTradeNames, ldPCNTradeNames, 0x1062},
    {TEditorOpener::ItemEditorAssignments, ldNone, 0x20000},
    {TEditorOpener::ItemEditorDrop, ldAouI, 0},
    {TEditorOpener::SubstanceEditorStudies, ldCustomStudy, 0x1028},
};
}  // namespace

int OpenerEditorFlags(TEditorOpener opener, int table, uint16_t listQueryFlags) {
  if (opener == TEditorOpener::EditableList) return EditorFlagsOf(table, listQueryFlags);
  for (const auto& row : kOpenerFlags)
    if (row.Opener == opener && (row.Table == ldNone || row.Table == table)) return row.Flags;
  return 0;
}

// Example: "skl_ks" 10 with quantity 2 writes skl 20, then prmn_ks 6 and prmn 12, as 60 percent of
// the stock counts as on site. Other keys than "..._ks" write nothing, and a missing count is 0.
TAouChange AouAmountChange(const QString& key, const std::map<QString, double>& pieces, double quantity) {
  TAouChange change;
  if (!key.endsWith(QLatin1String("_ks"))) return change;
  const QString base = key.left(key.size() - 3);
  const auto count = [&](const char* k) {
    auto it = pieces.find(QString::fromLatin1(k));
    return it == pieces.end() ? 0.0 : it->second;
  };
  const double changed = pieces.count(key) ? pieces.at(key) : 0.0;
  change.Writes.push_back({base, changed * quantity});
  if (base == QLatin1String("skl")) {
    const double onSite = count("skl_ks") * 0.6;
    change.Writes.push_back({QStringLiteral("prmn_ks"), onSite});
    change.Writes.push_back({QStringLiteral("prmn"), onSite * quantity});
  } else if (base == QLatin1String("prmn") && count("prmn_ks") > count("skl_ks")) {
    change.Writes.push_back({QStringLiteral("prmn_ks"), count("skl_ks")});
    change.Writes.push_back({QStringLiteral("prmn"), count("skl_ks") * quantity});
    change.StockExceeded = true;
  }
  return change;
}

double CMRUnitFactor(const QString& unit) {
  const QString u = unit.trimmed().toLower();
  return u == QLatin1String("kg") || u == QLatin1String("l") ? 1.0 : 0.001;
}

// Example with 500 g packages: 10 packages give 10 * 500 * 0.001 = 5, and from 5 the count is 5 /
// 500 / 0.001 = 10.
TCMRAmounts CMRAmounts(bool fromQuantity, double ammount, double mnozstvi, double baleni, const QString& unit) {
  TCMRAmounts a{ammount, mnozstvi, baleni, false};
  const double factor = CMRUnitFactor(unit);
  if (fromQuantity) {
    // A package size of 0 would divide by zero, so 1 is used and reported.
    if (a.Baleni == 0) {
      a.Baleni = 1;
      a.BaleniReset = true;
    }
    a.Ammount = a.Mnozstvi / a.Baleni / factor;
  } else {
    a.Mnozstvi = a.Ammount * a.Baleni * factor;
  }
  return a;
}

TClassHazardCodes ClassHazardCodes(const TTexts& codes) {
  TClassHazardCodes r;
  // A single code leaves nothing to pick; no codes at all still offer the picker, for "EUH".
  r.Enabled = codes.size() != 1;
  nlohmann::json all = nlohmann::json::array();
  for (const RawUTF8& c : codes) all.push_back(c);
  r.CodesJSON = all.dump();
  if (codes.empty()) {
    r.Stored = "EUH";
  } else {
    r.Stored = nlohmann::json::array({codes.front()}).dump();
    r.Shown = QString::fromStdString(codes.front());
  }
  return r;
}

// With euh set the list of codes is ignored. Otherwise codes must match exactly, and an empty list
// hides every row.
std::vector<int64_t> HiddenStatementRows(const std::vector<std::pair<int64_t, RawUTF8>>& rows, const TTexts& codes,
                                         bool euh) {
  std::vector<int64_t> hidden;
  for (const auto& [id, code] : rows) {
    const bool keep =
        euh ? code.find("EUH") != RawUTF8::npos : std::find(codes.begin(), codes.end(), code) != codes.end();
    if (!keep) hidden.push_back(id);
  }
  return hidden;
}

RawUTF8 StoredWithoutBrackets(const RawUTF8& stored) {
  RawUTF8 s = stored;
  // Removes the characters everywhere, not only at the ends; commas stay, so ["1","2"] gives 1,2.
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '[' || c == ']' || c == '"' || c == ' '; }),
          s.end());
  return s;
}

RawUTF8 CopiedStatementCode(const RawUTF8& code, const std::function<bool(const RawUTF8&)>& taken) {
  // Ends only when a candidate is free; without a check the copy gets "[0]".
  for (int n = 0;; ++n) {
    RawUTF8 candidate = code + "[" + std::to_string(n) + "]";
    if (!taken || !taken(candidate)) return candidate;
  }
}

QString TransportCodeText(const QString& text, const RawUTF8& adrStored) {
  if (text.isEmpty()) return text;
  return QStringLiteral("UN: %1, ID: %2").arg(text, QString::fromStdString(StoredWithoutBrackets(adrStored)));
}

}  // namespace ulvek
