/*
 * Supplies the report dialogs with texts, captions and register file rows, taken from the registry
 * and the state, which are looked up in each call and may be missing. The right to a register file
 * rests on the FILES rows: they are read into TReportFile records, and the company of the record
 * with the wanted name is tested against the logged-in user before an item row is fetched. Item
 * rows come from the open data set, else from a request that fills the shared table ldLngTemp,
 * which is emptied again after reading. Failures end as empty results, nullptr or false.
 */
#include "modules/reportdata/ReportDataCommon.h"

#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/settings/UserRights.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextUtils.h"
#include "hazard/DossierGrids.h"

namespace ulvek {

// With "cs" as the state's language, "cs" gives an empty text and "en" comes back as it is.
// Without a state there is nothing to compare with, so the language passes through.
RawUTF8 ReportTextLanguage(const RawUTF8& language) {
  const tState* state = GetState();
  return state && language == state->GetLanguage() ? RawUTF8() : language;
}

QString ReportTranslation(const RawUTF8& key, const char* field, const RawUTF8& language) {
  TAllData* all = GetAllData();
  if (!all) return {};
  const auto rows = all->GetTranslations({key}, 0, ReportTextLanguage(language));
  return rows ? rows->LookupString(key, "n", field) : QString();
}

TTexts ReportTranslationList(const RawUTF8& key, const char* member, const RawUTF8& language) {
  const nlohmann::ordered_json entry = TranslatorEntry(key, ReportTextLanguage(language));
  nlohmann::ordered_json list = entry.is_object() && entry.contains(member) ? entry[member] : nlohmann::ordered_json();
  // The array may also be stored as a text holding it. A broken text must not throw here; it ends
  // like a missing member, with an empty list.
  if (list.is_string()) list = ParseJson<nlohmann::ordered_json>(list.get<std::string>(), nullptr, false);
  TTexts texts;
  if (!list.is_array()) return texts;
  // Null members become empty texts instead of being dropped, so positions stay those of the
  // stored array: ["a", null, 3] gives "a", "" and "3".
  for (const auto& v : list) texts.push_back(v.is_string() ? v.get<std::string>() : v.is_null() ? "" : v.dump());
  return texts;
}

TColumnsInfo ReportColumnList(const char* name, const RawUTF8& language) {
  TColumnsInfo columns;
  LoadTableColumns(GetAllData(), columns, name, ReportTextLanguage(language));
  return columns;
}

QString ReportColumnCaption(const TColumnsInfo& columns, std::string_view key) {
  const QString caption = ColumnCaption(columns, key);
  // A string_view has no terminating zero, so its length has to be passed along.
  return caption.isEmpty() ? QString::fromUtf8(key.data(), static_cast<int>(key.size())) : caption;
}

std::unique_ptr<TSQLUlvekTableDB> ReportRowsResult(std::vector<std::string> names,
                                                   std::vector<std::optional<std::string>> cells) {
  auto result = TSQLUlvekTableDB::FromCells(std::move(names), std::move(cells));
  if (result && !result->IDHidden()) result->IDColumnHide();
  return result;
}

std::vector<TReportFile> ReportRegisterFiles() {
  std::vector<TReportFile> files;
  TAllData* all = GetAllData();
  const auto ds = all ? all->GetShared(ldFiles) : nullptr;
  if (!ds) return files;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  try {
    rows = ds->Select({}, "", 0, {"no", "filename", "name"}, {});
  } catch (const std::exception&) {
    // A failed select counts as no files, and MayReadRegisterFile then refuses each name.
    return files;
  }
  // Result rows are numbered from 1, so the last one is RowCount itself; a null result skips the
  // loop.
  for (int r = 1; rows && r <= rows->RowCount(); ++r) {
    TReportFile f;
    f.Id = rows->GetID(r);
    f.Company = TextToInt64Def(rows->GetU(r, "no"), 0);
    f.FileName = RawUTF8(rows->GetU(r, "filename"));
    f.Name = QString::fromUtf8(rows->GetU(r, "name").data(), static_cast<int>(rows->GetU(r, "name").size()));
    // The other functions find a file by its server table name, so a row without one is of no use
    // to them.
    if (!f.FileName.empty()) files.push_back(std::move(f));
  }
  return files;
}

std::vector<TReportFile> ForbiddenRegisterFiles() {
  std::vector<TReportFile> forbidden;
  const tState* state = GetState();
  if (!state) return forbidden;
  const TUser user = state->GetActiveUser();
  // An empty company list means no restriction, so the FILES table need not be read at all.
  if (user.Companies.empty()) return forbidden;
  for (TReportFile& f : ReportRegisterFiles())
    if (!UserHasAccessTo(user, f.Company)) forbidden.push_back(std::move(f));
  return forbidden;
}

// The first FILES row with exactly this name decides, even if a later row repeats the name for
// another company. Each call reads the FILES table again, so ask once per file and not once per
// item.
bool MayReadRegisterFile(const RawUTF8& fileName) {
  const tState* state = GetState();
  if (!state || fileName.empty()) return false;
  const TUser user = state->GetActiveUser();
  for (const TReportFile& f : ReportRegisterFiles())
    if (f.FileName == fileName) return UserHasAccessTo(user, f.Company);
  return false;
}

// Looks at the name only and makes no test of the user's companies, unlike MayReadRegisterFile.
QString RegisterFileShownName(const RawUTF8& fileName) {
  for (const TReportFile& f : ReportRegisterFiles())
    if (f.FileName == fileName) return f.Name;
  return {};
}

bool RegisterFileIsOpen(const RawUTF8& fileName) {
  TAllData* all = GetAllData();
  return all && !fileName.empty() && all->FindObject(fileName) != nullptr;
}

std::unique_ptr<TSQLUlvekTableDB> RegisterFileItemRows(const RawUTF8& fileName, const TTexts& fields) {
  TAllData* all = GetAllData();
  const tState* state = GetState();
  if (!all || !state || !MayReadRegisterFile(fileName)) return nullptr;
  // Names of columns cannot be bound as values in SQL, so a single unfit name rejects the whole
  // request before any select is built.
  for (const RawUTF8& f : fields)
    if (!IsSafeSQLName(f)) return nullptr;
  // An open copy settles the matter: if its select fails, the result is nullptr and the server is
  // not asked instead.
  if (const auto open = all->GetShared(fileName)) {
    try {
      return open->Select({}, "order by prod_id", qfOrderBy, fields, {});
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  // a file that is not open: the central server's rows under the customer's schema
  if (!all->RequestIntoTable) return nullptr;
  nlohmann::ordered_json data = {{"t", fileName}, {"s", state->GetCustomerId()}, {"where", ""}};
  // The return value tells only whether the request worked; the rows themselves land in ldLngTemp
  // and are read from there.
  if (!all->RequestIntoTable(ldLngTemp, "requestdata", data, state->GetLanguage())) return nullptr;
  const auto scratch = all->GetShared(ldLngTemp);
  if (!scratch) return nullptr;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  try {
    rows = scratch->Select({}, "order by prod_id", qfOrderBy, fields, {});
  } catch (const std::exception&) {
    // No return here, so that the scratch table is emptied after a failed select too and leaves no
    // rows for its next user.
    rows.reset();
  }
  scratch->DeleteAll();
  return rows;
}

// A data set that is not initialised counts as read without rows. On false the reader may already
// have received some documents, so a caller must drop what it gathered. An exception from the
// reader itself also ends the loop with false. The document view holds only during the call; a
// reader that keeps the text must copy it.
bool ForEachItemDocument(TBasicData& rows, const TItemDocumentReader& reader) {
  if (!rows.Initialised()) return true;
  try {
    rows.EnsureTable();
    const TBuiltQuery q = rows.BuildSelect({}, "order by prod_id", qfOrderBy, {"data"}, {});
    TSqlStatement s(rows.DB(), q.SQL);
    s.Bind(q.Params);
    while (s.Step()) reader(s.ColumnText(1));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Takes the same checks and the same choice of source as RegisterFileItemRows, and both order the
// items by prod_id.
bool ForEachRegisterFileItem(const RawUTF8& fileName, const TItemDocumentReader& reader) {
  TAllData* all = GetAllData();
  const tState* state = GetState();
  if (!all || !state || !MayReadRegisterFile(fileName)) return false;
  if (const auto open = all->GetShared(fileName)) return ForEachItemDocument(*open, reader);
  // a file that is not open: the central server's rows under the customer's schema
  if (!all->RequestIntoTable) return false;
  nlohmann::ordered_json data = {{"t", fileName}, {"s", state->GetCustomerId()}, {"where", ""}};
  if (!all->RequestIntoTable(ldLngTemp, "requestdata", data, state->GetLanguage())) return false;
  const auto scratch = all->GetShared(ldLngTemp);
  if (!scratch) return false;
  // The outcome is kept in a variable because the scratch table must be emptied before returning,
  // whether the reading worked or not.
  const bool read = ForEachItemDocument(*scratch, reader);
  scratch->DeleteAll();
  return read;
}

// The array ["12", 7, null] gives "12" and "7", and an empty array gives nothing. The plain text "
// abc " is no JSON and gives "abc", while a quoted JSON text gives its content without the quotes.
TTexts PickedDataValues(const RawUTF8& data) {
  TTexts values;
  const auto parsed = ParseJson<nlohmann::ordered_json>(data, nullptr, false);
  if (parsed.is_array()) {
    for (const auto& v : parsed) {
      if (v.is_string()) values.push_back(v.get<std::string>());
      else if (v.is_number() || v.is_boolean()) values.push_back(v.dump());
    }
    return values;
  }
  const RawUTF8 trimmed = TrimUTF8(data);
  if (!trimmed.empty()) values.push_back(parsed.is_string() ? parsed.get<std::string>() : trimmed);
  return values;
}

}  // namespace ulvek
