/*
 * Reads stored rows and JSON documents and turns them into display texts, a transfer table, list
 * marks, statement lines and a label decision. ColumnValueText picks a reader by column key before
 * column type. BuildMsdsTransferData sends the members it keeps through ColumnValueText and
 * replaces the table's content only after at least one row is ready. For labels, the rows of a
 * dossier or an Annex entry first become codes with limits, which NeedsClpLabelText then compares
 * with the label rule. The functions keep nothing between calls; what lasts is in the tables
 * reached through TAllData.
 */
#include "hazard/ReferenceLookups.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/store/UpdateRecord.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/HazardRecords.h"
#include "hazard/LabelRules.h"
#include "server/DataKeys.h"
#include "server/RequestBuilders.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Type codes by their index in the column type table.
constexpr uint8_t kListTypeCode = 3;   // "l"
// lists of ids or codes stored as JSON arrays ("jl", "jli")
constexpr uint8_t kJsonListTypeCode = 10, kJsonIdListTypeCode = 11;
constexpr uint8_t kYesNoTypeCode = 6;  // "cf"
// A hazard statement without a specific concentration limit.
constexpr double kNoLimit = 999;

// The kinds are the JSON array in "v" of the translator row "btn_substance", and index counts from
// 0: with three kinds, 2 gives the last one, while 3 or -1 gives an empty text.
RawUTF8 SubstanceKindText(int64_t index) {
  auto row = QuietSelectInLanguage(ldTranslator, {"n"}, 0, {"v"}, {"btn_substance"});
  if (!row) return {};
  const TTexts kinds = JSONArrayToRawUTF8Array(row->GetU(1, "v"));
  return index >= 0 && static_cast<size_t>(index) < kinds.size() ? kinds[index] : RawUTF8();
}

// Creates the table on first use and then fetches it again; null without a TAllData.
TBasicData* TransferTable() {
  TAllData* all = GetAllData();
  if (!all) return nullptr;
  if (!all->GetObject(ldMSDSTransfer)) all->CreateObject(ldMSDSTransfer);
  return all->GetObject(ldMSDSTransfer);
}

// An H code of a component with its specific concentration limit.
struct TLimitedCode {
  RawUTF8 Code;
  // Tested for equality with kNoLimit later, so "no limit" must be stored as that constant and not
  // as a computed value.
  double Limit = kNoLimit;
};

// The codes of parallel classification rows; a row's limit counts only when it is marked specific.
void AddLimitedCodes(std::vector<TLimitedCode>& codes, const TTexts& h, const std::vector<bool>& scl,
                     const std::vector<double>& lower) {
  // The index follows h, and the other two columns may be shorter. A blank code is passed over
  // without shifting them. With h {H314, H318}, scl {true, false} and lower {5, 3}, H314 gets 5
  // and H318 gets kNoLimit.
  for (size_t k = 0; k < h.size(); ++k) {
    if (TrimUTF8(h[k]).empty()) continue;
    const bool limited = k < scl.size() && scl[k] && k < lower.size();
    codes.push_back({TrimUTF8(h[k]), limited ? lower[k] : kNoLimit});
  }
}

void AddAnnexCodes(std::vector<TLimitedCode>& codes, const TAnnexInfo& annex) {
  AddLimitedCodes(codes, annex.h, annex.scl, annex.l_limit);
}

void AddDossierCodes(std::vector<TLimitedCode>& codes, const TDossierInfo& dossier) {
  AddLimitedCodes(codes, dossier.h, dossier.scl, dossier.scllow);
}

}  // namespace

// --- cell texts ---

RawUTF8 VariantToJSONText(const json& value) { return value.dump(); }

// The key tests must stay ahead of the type test: a composition or ADR column is read by its own
// format whatever its type code says. A fractional number gets the context's number format, while
// a whole number falls through to the plain text.
QString ColumnValueText(const json& value, const TColumnInfo& column, const TTextContext& text) {
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return {};
  const RawUTF8& key = column.Key;
  if (key == "items") {
    TItemInfoRecords components;
    ItemInfosFromJSON(components, VariantToUTF8Text(value), 2, false, {});
    TTexts texts;
    for (size_t k = 0; k < components.size(); ++k)
      texts.push_back(ItemInfoText(components, static_cast<int>(k), false, false, text.Formats));
    return UTF8ToText(JoinRawUTF8Array(texts, ", "));
  }
  if (key == "adr") {
    TADRInfo info;
    GetADRInfo(info, VariantToUTF8Text(value));
    return UTF8ToText(FormatADRLine(info));
  }
  if (key == "scenar") return YesNoText(value, text);
  if (key == "substance") return UTF8ToText(SubstanceKindText(VariantToInt64(value)));
  // a stored list (statement codes, class ids) reads as its names, not as JSON
  if (key == "skupenstvi" || column.TypeCode == kListTypeCode || column.TypeCode == kJsonListTypeCode ||
      column.TypeCode == kJsonIdListTypeCode)
    return FormatDataValue(VariantToUTF8Text(value), key, ldNone, {}, text);
  if (value.is_number_float()) return FloatToLocalText(value.get<double>(), text.Formats);
  return VariantToText(value);
}

// Collects all rows in memory first and touches the table last, so the early exits leave the
// table's content alone.
bool BuildMsdsTransferData(bool allFields, int64_t rowId, const TTextContext& text) {
  TAllData* all = GetAllData();
  if (!all) return false;
  auto row = QuietSelectByID(ldMSDS, {"data"}, rowId);
  const json doc = row ? ParseJSONOrNull(row->GetU(1, "data")) : json();
  if (!doc.is_object()) return false;

  TColumnsInfo tableColumns, msdsColumns;
  LoadTableColumns(all, tableColumns, "table", text.Language);
  if (auto msds = RegistryDataSet(ldMSDS)) {
    if (!msds->Columns) msds->LoadColumns();
    if (msds->Columns) msdsColumns = *msds->Columns;
  }

  static constexpr std::string_view kNeverShown[] = {"kategorie", "files", "typ", "blitems"};
  // One flat array: five column names, then five cells for each row. The names, the order of the
  // cells pushed below and fieldCount must change together, or values land in the wrong columns.
  json values = json::array({"id", "data", "lang", "lastmodifieddate", "state"});
  int position = -1;
  int rows = 0;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    // Counts skipped members too, so a row's id is its place in the document: when the first of
    // three members is skipped, the others get ids 2 and 3.
    ++position;
    const std::string& key = it.key();
    const json& value = it.value();
    if (std::find(std::begin(kNeverShown), std::end(kNeverShown), key) != std::end(kNeverShown)) continue;
    if (key == "nazev_prod" && !allFields) continue;
    const int tableColumn = IndexOfColumn(tableColumns, key);
    if (tableColumn < 0) continue;
    if (IsJSONVariantEmpty(value)) continue;
    if (key == "adr" && VariantToUTF8Text(value) == "0") continue;
    // a member the sheet list does not show is read by its column of the item table
    TColumnInfo column = ColumnByName(msdsColumns, key);
    if (column.Key != key) column = tableColumns[tableColumn];
    const QString shown = ColumnValueText(value, column, text);
    // A yes/no member keeps its row even when its display text is empty.
    if (shown.isEmpty() && column.TypeCode != kYesNoTypeCode) continue;
    json data = {{"key", key},
                 {"value", value},
                 {"keyname", tableColumns[tableColumn].Caption},
                 {"valuename", StringToUTF8Text(shown)}};
    for (json cell : {json(position + 1), std::move(data), json("A"), json(0), json(1)})
      values.push_back(std::move(cell));
    ++rows;
  }
  // Must come before DeleteAll, so that a sheet with nothing to show does not empty the table.
  if (rows == 0) return false;

  TBasicData* transfer = TransferTable();
  if (!transfer) return false;
  transfer->EnsureTable();
  transfer->DeleteAll();
  int64_t maxDate = 0;
  TUpdateRecordArray updates;
  const json table = json::array({json{{"fieldCount", 5}, {"values", std::move(values)}}});
  return transfer->ApplyUpdates(table.dump(), maxDate, updates);
}

// --- composition and substances ---

bool EccsListContains(const RawUTF8& code, int64_t eccsId, double concentration, double limit) {
  if (eccsId <= 0) return false;
  TTexts marks;
  if (auto row = QuietSelectByID(ldEccs, {"d"}, eccsId)) marks = CatalogueListMarks(row->GetU(1, "d"));
  if (auto info =
          QuietSelectInLanguage(ldECCSInfo, {"eccsid"}, qfTypedValues | qfLimit1, {"du"}, {std::to_string(eccsId)}))
    AppendRawUTF8Items(marks, CatalogueListMarks(info->GetU(1, "du")), false);
  // The code only has to begin the mark: "A" is found in "A1" but not in "BA", and an empty code
  // is found in any mark.
  const bool found =
      std::any_of(marks.begin(), marks.end(), [&](const RawUTF8& mark) { return mark.rfind(code, 0) == 0; });
  // A concentration of 0 counts as not given, and the limit is then ignored. With a limit of 0.1,
  // a concentration of 0.1 passes and 0.05 does not.
  if (concentration > 0) return found && concentration >= limit;
  return found;
}

void FindEccsEntries(const RawUTF8& ecNumber, const RawUTF8& casNumber, const RawUTF8& indexNumber,
                     const RawUTF8& rValue, RawUTF8& listCodes, RawUTF8& address) {
  listCodes = "{}";
  address.clear();
  TTexts fields, values;
  const std::pair<const char*, const RawUTF8*> given[] = {
      {"e", &ecNumber}, {"c", &casNumber}, {"i", &indexNumber}, {"r", &rValue}};
  // Fields and values grow in step, since each value belongs to the field at the same place. Blank
  // numbers are left out, so they cannot match rows whose column is blank.
  for (const auto& [field, value] : given)
    if (!TrimUTF8(*value).empty()) {
      fields.push_back(field);
      values.push_back(TrimUTF8(*value));
    }
  if (fields.empty()) return;
  auto rows = QuietSelect(ldEccs, fields, "", qfOr, {"d", "url"}, values);
  if (!rows) return;
  std::vector<RawUTF8> lists;
  for (int r = 1; r <= rows->RowCount(); ++r) {
    const std::string_view d = rows->GetU(r, "d");
    if (!IsJSONEmpty(d)) lists.push_back(CharsToJSONArray(TrimUTF8(d)));
    if (address.empty()) address = TrimUTF8(rows->GetU(r, "url"));
  }
  // "[]" means rows came back but none had list marks; the exits above leave "{}".
  listCodes = lists.empty() ? RawUTF8("[]") : EnsureJSONArray(MergeJSONArrays(lists));
}

// --- statements ---

TTexts FormatHazardSentenceGroups(THGHSInfo& info, const TTexts& itemCodes, bool withCaptions, const RawUTF8& pattern) {
  TTexts lines;
  for (int classId : GetHazardClassIds(info, hfActive)) {
    RawUTF8 caption = GetHazardClassText(info, classId, false);
    TTexts codes;
    for (const THGHSInfoRecord& e : info) {
      if (e.classid != classId) continue;
      if (!ContainsText(itemCodes, e.h) && !(e.flags & hfAdded)) continue;
      // Tested before the hidden-code flag, so an entry with both flags still removes the caption.
      // Entries skipped above have no say in it.
      if (e.flags & hfHideClass) caption.clear();
      if (e.flags & hfHideCode) continue;
      AddRawUTF8Unique(codes, e.h);
    }
    const RawUTF8 codeText = JoinRawUTF8Array(codes, ", ");
    // With a pattern every active class gives a line, even when none of its codes is left.
    if (!pattern.empty()) {
      if (!withCaptions) caption.clear();
      lines.push_back(FormatText(pattern, {caption, codeText}));
      continue;
    }
    RawUTF8 line;
    if (withCaptions) AppendSeparatedIfAny(line, caption, ", ");
    AppendSeparatedIfAny(line, codeText, ", ");
    if (!line.empty()) lines.push_back(line);
  }
  if (pattern.empty())
    for (const RawUTF8& code : itemCodes)
      if (code.find("EUH") != RawUTF8::npos) lines.push_back(code);
  return lines;
}

// Source selects the rows that are read; a value other than 0, 1 or 2 yields no codes and so
// false.
bool NeedsClpLabelText(const TItemInfoRecord& component, const QObject* owner, TMessageTargetPtr window) {
  std::vector<TLimitedCode> codes;
  switch (component.Source) {
    case 0: AddDossierCodes(codes, component.Dossier); break;
    case 1: AddAnnexCodes(codes, component.Annex); break;
    case 2:
      if (DossierHasData(component.StudyDossier)) {
        AddDossierCodes(codes, component.StudyDossier);
      } else if (window) {
        // Asked again when the dossier has arrived.
        RequestDossier(owner, component.DossierURL, std::move(window), 0, false, component.ID);
        // This false means "not known yet", not "no label needed"; the decision comes from a later
        // call, once the study dossier is there.
        return false;
      } else {
        AddAnnexCodes(codes, component.Annex);
      }
      break;
    default: break;
  }
  if (codes.empty()) return false;

  TLLRules rules;
  LoadLLRules(rules, "ETKSLCLP", {}, -1, false);
  if (rules.empty()) return false;
  const TTexts listed = JSONArrayToRawUTF8Array(rules.front().p1);
  return std::any_of(codes.begin(), codes.end(), [&](const TLimitedCode& c) {
    // The limit itself does not count as above it: with a limit of 5, an upper concentration of 5
    // fails and 10 passes.
    return ContainsText(listed, c.Code) && (c.Limit == kNoLimit || component.ConcTo > c.Limit);
  });
}

}  // namespace ulvek
