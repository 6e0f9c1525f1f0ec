// The envelope of every request to the central server, and the table lists
// of the two synchronisation requests "requesttabledetail" and "requestupdate".

#include <charconv>

#include "data/AllData.h"
#include "data/State.h"

namespace ulvek {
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

}  // namespace ulvek
