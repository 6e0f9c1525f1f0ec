// The registry's own rows and requests: the envelope of every request to the
// central server with the table lists of the synchronisation requests, translator
// look-ups in any language, and the local settings rows of LOCALINI.

#include <charconv>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/LocalRows.h"
#include "data/text/JsonUtils.h"

namespace ulvek {

// --- request envelopes and synchronisation table lists ---
namespace {

const std::string kDataPlaceholder = ",\"data\":[%]}";

// The mode tag after the system text: which screen the main window shows.
const char* ModeTag(int screen) {
  if (screen < 0) return " DeI";  // no screen manager: service or configuration window
  switch (screen) {
    case 0: return " DeM";
    case 1: return " DeS";
    case 2: return " DeD";
    default: return " HTML";
  }
}

std::string Dump(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool Contains(const std::vector<RawUTF8>& list, const RawUTF8& name) {
  if (list.empty()) return true;
  for (const auto& n : list)
    if (LowerCaseASCII(n) == LowerCaseASCII(name)) return true;
  return false;
}

int64_t DateValue(const RawUTF8& text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return (ec == std::errc() && end == text.data() + text.size()) ? v : 0;
}

}  // namespace

RawUTF8 TAllData::FormatRequest(const RawUTF8& function, const RawUTF8& language, int64_t log) const {
  TUser user;
  RawUTF8 customer, lang = language, version, os;
  if (State) {
    user = State->GetActiveUser();
    customer = State->GetCustomerId();
    if (lang.empty()) lang = State->GetLanguage();
    version = State->FileVersion;
    os = State->OSText;
  }
  nlohmann::ordered_json e = nlohmann::ordered_json::object();
  e["function"] = function;
  e["user"] = user.UserName;
  e["ur"] = user.UserRights.Bits;
  e["lic"] = customer;
  e["lang"] = lang;
  e["ver"] = version;
  e["os"] = os + ModeTag(CurrentScreen());
  e["log"] = log;
  // The data member is the caller's JSON text; it stays a placeholder here.
  std::string body = Dump(e);
  body.pop_back();  // the closing brace
  body += kDataPlaceholder;
  return body;
}

RawUTF8 TAllData::SetRequestData(const RawUTF8& envelope, std::string_view data) {
  // only the placeholder at the envelope's end: a "%" inside a value stays as it is
  if (envelope.size() < kDataPlaceholder.size() ||
      envelope.compare(envelope.size() - kDataPlaceholder.size(), kDataPlaceholder.size(), kDataPlaceholder) != 0)
    return envelope;
  RawUTF8 out = envelope.substr(0, envelope.size() - 3);  // keeps ,"data":[
  out.append(data);
  out += "]}";
  return out;
}

nlohmann::ordered_json TAllData::SyncTableList(const RawUTF8& function, const RawUTF8& schemaFilter,
                                               const std::vector<RawUTF8>& tables,
                                               const std::vector<RawUTF8>& tables2) const {
  std::vector<std::shared_ptr<TBasicData>> all;
  {
    std::lock_guard g(mutex_);
    all = list_;
  }
  const bool details = function == "requesttabledetail" && !schemaFilter.empty();
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // every entry of schema index 0 comes before every entry of index 1
  for (int index = 0; index < 2; ++index) {
    for (const auto& ds : all) {
      if (!ds->HasFlag(rfSyncMarked)) continue;
      if (!Contains(tables, ds->ServerName) || !Contains(tables2, ds->ServerName)) continue;
      bool uses = ds->HasFlag(rfLocalRows) ? true : ds->HasFlag(rfCustomerSchema) ? index == 1 : index == 0;
      if (!uses) continue;
      RawUTF8 schema = ds->GetSchema(index);
      if (schema.empty()) continue;
      if (!schemaFilter.empty() && schema != schemaFilter) continue;
      if (details) {
        if (ds->UpdateRowCount() == 0) continue;
        list.push_back(ds->ServerName);
        list.push_back(ds->ReferenceRowCount());
      } else {
        list.push_back(schema);
        list.push_back(ds->ServerName);
        list.push_back(DateValue(ds->GetLastModifieddate(index)));
      }
    }
  }
  return list;
}

RawUTF8 TAllData::FormatTableRequest(const RawUTF8& language, int64_t log, const RawUTF8& schemaFilter,
                                     const RawUTF8& function) const {
  return SetRequestData(FormatRequest(function, language, log), Dump(SyncTableList(function, schemaFilter, {}, {})));
}

RawUTF8 TAllData::FormatUpdateRequest(const std::vector<RawUTF8>& tables, bool onlyList, const RawUTF8& language,
                                      const std::vector<RawUTF8>& tables2) const {
  std::string list = Dump(SyncTableList("requestupdate", {}, tables, tables2));
  if (onlyList) return list;
  return SetRequestData(FormatRequest("requestupdate", language, 1), list);
}

// --- translator look-ups in any language ---
bool TAllData::EnsureLanguage(const RawUTF8& language, const RawUTF8& schema, LoadData table,
                              const RawUTF8& tableName) {
  auto ds = GetShared(table);
  if (!ds && CreateObject(table) != ldNone) ds = GetShared(table);
  if (!ds) return false;
  if (!ds->LoadedLanguage.empty() && ds->LoadedLanguage == language) return true;
  // An emptied table holds no language; it must not claim the previous one.
  ds->DeleteAll();
  ds->LoadedLanguage.clear();
  nlohmann::ordered_json tables = nlohmann::ordered_json::array({schema, tableName, 0});
  if (!RequestIntoTable || !RequestIntoTable(table, "requestupdate", tables, language)) return false;
  ds->LoadedLanguage = language;
  return true;
}

std::unique_ptr<TSQLUlvekTableDB> TAllData::GetTranslations(const TTexts& keys, uint16_t flags,
                                                            const RawUTF8& language) {
  if (keys.empty()) return nullptr;
  std::shared_ptr<TBasicData> ds;
  TTexts values = keys;
  if (language.empty() || !State || language == State->GetLanguage()) {
    ds = GetShared(ldTranslator);
  } else if (EnsureLanguage(language, "ulvek", ldExtTranslator, "translator")) {
    ds = GetShared(ldExtTranslator);
  } else {
    ds = GetShared(ldTranslator);
    values = {"xxx"};
  }
  if (!ds) return TSQLUlvekTableDB::CreateEmpty();
  try {
    return ds->Select(TTexts(values.size(), "n"), "", static_cast<uint16_t>(flags | qfOr), {"n", "t", "h", "t2", "h2"},
                      values);
  } catch (const ESqlError&) {
    return TSQLUlvekTableDB::CreateEmpty();
  }
}

// --- the local settings rows of LOCALINI: one row per setting name, the name under "n" ---
namespace {

using json = nlohmann::ordered_json;

// A value as the database gives it back from a JSON member.
std::string ValueText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
  if (v.is_null()) return {};
  return v.dump();
}

// Escaped line breaks in texts become real ones (the JSON writer escapes them again).
json UnescapeLineBreaks(json v) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
      if (s.compare(i, 4, "\\r\\n") == 0) {
        out += "\r\n";
        i += 4;
      } else {
        out += s[i++];
      }
    }
    return out;
  }
  return v;
}

bool DeleteLocalRow(TBasicData& ds, const RawUTF8& name) { return ds.DeleteWhere("JsonGet(data,'n') = ?", {name}); }

}  // namespace

json TAllData::GetLocalIni(const RawUTF8& name) {
  auto ds = GetShared(ldLocalIni);
  if (!ds) return nullptr;
  try {
    auto r = ds->Select({"n"}, "", qfLimit1, {"data"}, {name});
    if (!r || !r->HasRows()) return nullptr;
    // rows written by older versions may hold raw line breaks in their texts
    return ParseStoredJSON(r->GetU(1, "data"));
  } catch (const ESqlError&) {
    return nullptr;
  }
}

void TAllData::SetLocalIni(const json& value, const RawUTF8& name) {
  auto ds = GetShared(ldLocalIni);
  if (!ds) return;
  json doc = value;
  if (doc.is_object() && !doc.contains("n")) {
    json named = {{"n", name}};
    named.update(doc);
    doc = std::move(named);
  }
  DeleteLocalRow(*ds, name);
  WriteLocalRows(*ds, json::array({{{"data", doc}}}));
  Modified = true;
  emit Notices.SettingsChanged(QString::fromStdString(name));
}

bool TAllData::SetLocalIniFields(const RawUTF8& name, const TTexts& fieldNames, const std::vector<json>& values,
                                 int index) {
  auto ds = GetShared(ldLocalIni);
  if (!ds || fieldNames.empty() || fieldNames.size() != values.size()) return false;
  if (index >= static_cast<int>(fieldNames.size())) return false;
  for (const auto& f : fieldNames)
    if (!IsSafeSQLName(f)) return false;
  TTexts columns = index < 0 ? fieldNames : TTexts{fieldNames[index]};
  bool exists = false, changed = false;
  try {
    auto r = ds->Select({"n"}, "", qfLimit1, columns, {name});
    exists = r && r->HasRows();
    if (exists) {
      for (size_t i = 0; i < columns.size(); ++i) {
        size_t vi = index < 0 ? i : static_cast<size_t>(index);
        std::string stored(r->GetU(1, r->FieldIndex(columns[i])));
        if (stored != ValueText(UnescapeLineBreaks(values[vi]))) changed = true;
      }
    }
  } catch (const ESqlError&) {
    return false;
  }
  if (exists && !changed) return false;
  json doc = {{"n", name}};
  for (size_t i = 0; i < fieldNames.size(); ++i) doc[fieldNames[i]] = UnescapeLineBreaks(values[i]);
  if (exists) DeleteLocalRow(*ds, name);
  WriteLocalRows(*ds, json::array({{{"data", doc}}}));
  Modified = true;
  emit Notices.SettingsChanged(QString::fromStdString(name));
  return !exists;
}

}  // namespace ulvek
