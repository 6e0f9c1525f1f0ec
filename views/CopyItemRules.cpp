/*
 * Holds the decisions behind copying a record under a new name, without any window. CopyNameKeyOf
 * gives the key to search, CopyNameTaken can serve as the test that UniqueCopyName runs on
 * candidates, and the last functions either turn the source's documents into copy operations or
 * blank the references to them. Nothing is kept between calls.
 */
#include "views/CopyItemRules.h"

#include "data/base/LogDropped.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/TextUtils.h"

namespace ulvek {

namespace {

struct TCopyNameRule {
  int Table;
  const char* Key;
  bool Documents;
};

// The tables whose name is not under "t" (or their first column), and those with documents.
constexpr TCopyNameRule kCopyNameRules[] = {
    {ldTranslator, "n", false},
    {ldView, "n", false},
    {ldAccident, "v1", false},
    {ldProducer, "vyrobce", false},
    {ldMSDS, "nazev_prod", true},
    {ldDocTemplate, "description", true},
    {ldAddon, "description", true},
    {ldMSDSTemplateData, "name", false},
    {ldPCNTradeNames, "tn", false},
    {ldAddonCategory, "atyp", false},
};

// A safety valve: no table holds this many copies of one name.
constexpr int kCopyNameAttempts = 100000;

}  // namespace

// The rule table wins over the column list, so its tables work with null columns. For others, null
// or empty columns give "t".
TCopyNameKey CopyNameKeyOf(int table, const TColumnsInfo* columns) {
  for (const TCopyNameRule& rule : kCopyNameRules)
    if (rule.Table == table) return {rule.Key, rule.Documents};
  if (!columns || columns->empty()) return {"t", false};
  for (const TColumnInfo& c : *columns)
    if (c.Key == "t") return {"t", false};
  return {columns->front().Key, false};
}

// With base "Acid" and n = 1, a taken "Acid (1)" leads to "Acid (2)". Running out of attempts
// gives an empty string, as a taken strict name does.
QString UniqueCopyName(const QString& base, int n, bool strict, const std::function<bool(const QString&)>& taken) {
  if (strict) return taken(base) ? QString() : base;
  for (int i = 0; i < kCopyNameAttempts; ++i, ++n) {
    const QString candidate = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    if (!taken(candidate)) return candidate;
  }
  return {};
}

// The key is used as a column name, so it must pass IsSafeSQLName first. A failed query is logged
// and answers false.
bool CopyNameTaken(TBasicData* data, const RawUTF8& key, const QString& name) {
  if (!data || !IsSafeSQLName(key)) return false;
  try {
    auto rows = data->Select({key}, "", qfLimit1, {key}, {StringToUTF8Text(name)});
    return rows && rows->HasRows();
  } catch (const std::exception&) {
    LogDroppedException("looking for a name a copy would take");
    return false;
  }
}

bool CopyRenamesEveryLanguage(bool recordPerLanguage, uint8_t nameColumnType) {
  // the multi-language type keeps its own text in every language
  constexpr uint8_t kMultiLanguageType = 2;
  // The mask drops the top bit of the type, so 0x82 compares as 2.
  return recordPerLanguage && (nameColumnType & 0x7F) != kMultiLanguageType;
}

// Must name the same tables as the entries of kCopyNameRules whose Documents flag is true.
bool CopyCarriesDocuments(int table) { return table == ldMSDS || table == ldDocTemplate || table == ldAddon; }

TFileUpload CopyDocumentOperations(int table, int64_t sourceId, const RawUTF8& sourceSchema,
                                   const RawUTF8& copySchema, TAllData* allData) {
  TFileUpload uploads;
  if (!CopyCarriesDocuments(table)) return uploads;
  CollectUploadFiles(uploads, std::to_string(sourceId), static_cast<LoadData>(table), ucCopy, allData);
  for (TUPloadFileRecord& r : uploads) {
    r.OldLic = sourceSchema;
    r.Lic = copySchema;
    r.Company = table == ldMSDS ? static_cast<int32_t>(sourceId) : 0;
  }
  return uploads;
}

// The empty value must match the member's type: "files" is a list, the other two are single texts.
void LeaveDocumentsBehind(int table, nlohmann::ordered_json& document) {
  switch (table) {
    case ldMSDS: document["files"] = nlohmann::ordered_json::array(); break;
    case ldDocTemplate: document["file"] = ""; break;
    case ldAddon: document["fname"] = ""; break;
    default: break;
  }
}

}  // namespace ulvek
