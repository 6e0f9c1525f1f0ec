/*
 * Builds the JSON envelope of a server request and the flat table list of a synchronisation
 * request. Both read the data-set registry and its state and change neither; without a registry
 * they still answer a valid envelope or an empty list.
 */
#include "server/RequestBodies.h"

#include <algorithm>
#include <charconv>

#include "data/AllData.h"
#include "data/State.h"

namespace ulvek {

nlohmann::ordered_json FormatRequestEnvelope(TAllData* allData, const RawUTF8& function, const RawUTF8& language,
                                             int log) {
  tState* s = allData ? allData->State : nullptr;
  nlohmann::ordered_json env = nlohmann::ordered_json::object();
  TUser user = s ? s->GetActiveUser() : TUser{};
  env["function"] = function;
  env["user"] = user.UserName;
  env["ur"] = user.UserRights.Bits;
  env["lic"] = s ? s->GetCustomerId() : RawUTF8{};
  // An explicit language wins over the current one; with neither, the member is an empty text.
  env["lang"] = !language.empty() ? language : (s ? s->GetLanguage() : RawUTF8{});
  env["ver"] = s ? s->FileVersion : RawUTF8{};
  env["os"] = (s ? s->OSText : RawUTF8{}) + " DeI";
  env["log"] = log;
  env["data"] = nlohmann::ordered_json::array();
  return env;
}

nlohmann::ordered_json SyncTableList(TAllData* allData, const std::vector<RawUTF8>& onlyTables) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  if (!allData) return list;
  const int n = allData->Count();
  for (int index = 0; index < 2; ++index) {
    for (int i = 0; i < n; ++i) {
      TBasicData* ds = allData->GetObjectAt(i);
      if (!ds || !ds->HasFlag(rfSyncMarked)) continue;
      if (!onlyTables.empty() &&
          std::find(onlyTables.begin(), onlyTables.end(), ds->ServerName) == onlyTables.end())
        continue;
      bool uses;
      // Two passes over sets A (local rows), B (customer schema) and C (neither) give A, C, then
      // A, B: four entries, twelve array elements.
      if (ds->HasFlag(rfLocalRows)) uses = true;
      else if (ds->HasFlag(rfCustomerSchema)) uses = index == 1;
      else uses = index == 0;
      if (!uses) continue;
      const RawUTF8 schema = ds->GetSchema(index);
      if (schema.empty()) continue;
      const RawUTF8 date = ds->GetLastModifieddate(index);
      int64_t d = 0;
      // An empty or non-numeric date leaves d at 0, so the triple stays complete.
      std::from_chars(date.data(), date.data() + date.size(), d);
      list.push_back(schema);
      list.push_back(ds->ServerName);
      list.push_back(d);
    }
  }
  return list;
}

}  // namespace ulvek
