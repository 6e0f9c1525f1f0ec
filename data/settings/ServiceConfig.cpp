/*
 * Converts report output choices and web server records between structs and JSON text, and keeps
 * the server list in two places, a file in the service folder and a registry value. The readers
 * accept absent members but reject wrong types; they build a local result first, so a half-read
 * record does not reach the caller. Loading prefers the file and falls back to the registry, while
 * saving writes both. The functions that find, add and delete work only on the caller's list, so a
 * change lasts only once SaveServiceConfig is called.
 */
#include "data/settings/ServiceConfig.h"

#include <QDir>
#include <nlohmann/json.hpp>

#include "data/files/FileUtils.h"
#include "data/settings/RegistryValues.h"
#include "data/settings/State.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Fails only when the member is there with a type other than string. A missing or null member
// leaves out as it was, so the caller's default stands.
bool ReadText(const json& obj, std::string_view name, RawUTF8& out) {
  const json* v = FindMemberNoCase(obj, name);
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

}  // namespace

void ReportOutputFromJSON(TReportOutPut& out, std::string_view text) {
  TReportOutPut r;
  // Emptied so that a text without "Lang" can be told apart by the r.Lang.empty() test below.
  r.Lang.clear();
  bool ok = !IsJSONEmpty(text);
  if (ok) {
    json doc = ParseJson<json>(text, nullptr, false);
    ok = doc.is_object();
    if (ok) {
      // The comma expression assigns after the type test has passed and then yields true, so a Typ
      // of 0 does not count as a failure. Unlike in ReadText, a null value fails here.
      if (const json* v = FindMemberNoCase(doc, "Typ"))
        ok = ok && v->is_number_integer() && (r.Typ = v->get<int>(), true);
      ok = ok && ReadText(doc, "Lang", r.Lang);
      if (const json* v = FindMemberNoCase(doc, "Output")) {
        // The range is tested before the cast, so a number outside pfExcel to pfPrinter rejects
        // the text instead of becoming an unknown enum value.
        ok = ok && v->is_number_integer() && v->get<int>() >= static_cast<int>(TPreviewOutput::pfExcel) &&
             v->get<int>() <= static_cast<int>(TPreviewOutput::pfPrinter);
        if (ok) r.Output = static_cast<TPreviewOutput>(v->get<int>());
      }
      if (const json* v = FindMemberNoCase(doc, "Fast")) ok = ok && v->is_boolean() && (r.Fast = v->get<bool>(), true);
    }
  }
  // One bad member discards the whole text: {"Typ":2,"Lang":"CZ","Fast":1} loses its Typ 2 as
  // well, because 1 is not a boolean. Without a state the language is "CZ".
  if (!ok || r.Lang.empty()) {
    r = TReportOutPut{};
    tState* state = GetState();
    r.Lang = state ? state->GetLanguage() : RawUTF8("CZ");
  }
  out = r;
}

RawUTF8 ReportOutputToJSON(const TReportOutPut& o) {
  return json{{"Typ", o.Typ}, {"Lang", o.Lang}, {"Output", static_cast<int>(o.Output)}, {"Fast", o.Fast}}.dump();
}

QString ServiceFolder() {
  tState* state = GetState();
  if (state && !state->ServicePath.empty()) return IncludeTrailingDelimiter(QString::fromStdString(state->ServicePath));
  return GetKnownFolder(kfTemp) + QStringLiteral("UlvekJson/service/");
}

// All or nothing: the list is cleared first and filled only after every item has passed, so a
// failure leaves it empty. The text "[]" also returns false, so false does not tell an empty list
// from an unreadable one.
bool ServiceWebRecordsFromJSON(TServiceWebRecords& records, std::string_view text) {
  records.clear();
  if (text.empty()) return false;
  json doc = ParseJson<json>(text, nullptr, false);
  if (!doc.is_array()) return false;
  TServiceWebRecords out;
  for (const json& item : doc) {
    if (!item.is_object()) return false;
    TServiceWebRecord r;
    bool ok = ReadText(item, "ServerID", r.ServerID) && ReadText(item, "Port", r.Port) &&
              ReadText(item, "WebColumns", r.WebColumns) && ReadText(item, "WebCompany", r.WebCompany) &&
              ReadText(item, "WebFile", r.WebFile) && ReadText(item, "EnClass", r.EnClass);
    if (const json* v = FindMemberNoCase(item, "Active"))
      ok = ok && v->is_boolean() && (r.Active = v->get<bool>(), true);
    if (!ok) return false;
    out.push_back(std::move(r));
  }
  records = std::move(out);
  return !records.empty();
}

RawUTF8 ServiceWebRecordsToJSON(const TServiceWebRecords& records) {
  // Made an array explicitly, since a default json value is null and an empty list would then be
  // written as "null" instead of "[]".
  json a = json::array();
  for (const auto& r : records)
    a.push_back({{"ServerID", r.ServerID},
                 {"Port", r.Port},
                 {"WebColumns", r.WebColumns},
                 {"WebCompany", r.WebCompany},
                 {"WebFile", r.WebFile},
                 {"EnClass", r.EnClass},
                 {"Active", r.Active}});
  return a.dump();
}

// A file with content wins even when it does not parse; the registry text is used only when the
// file gives no text.
bool LoadServiceConfig(TServiceWebRecords& records) {
  RawUTF8 fileText = ReadWholeFile(ServiceFolder() + QStringLiteral("service.ini")).value_or(std::string());
  RawUTF8 registryText = ReadRegistryValue(ServiceRegistryKey, ServiceRegistryValue);
  // Seeds the registry only while its value is empty; a differing value already there stays until
  // the next save.
  if (registryText.empty() && !fileText.empty()) WriteRegistryValue(ServiceRegistryKey, ServiceRegistryValue, fileText);
  const RawUTF8& text = fileText.empty() ? registryText : fileText;
  return ServiceWebRecordsFromJSON(records, text);
}

// The result is both file name and error report, so a caller must look for the added text to
// notice a failure. The registry value is written even when the file was not.
QString SaveServiceConfig(const TServiceWebRecords& records) {
  RawUTF8 text = ServiceWebRecordsToJSON(records);
  QString folder = ServiceFolder();
  QString file = folder + QStringLiteral("service.ini");
  QDir().mkpath(folder);
  bool ok = WriteFileAtomic(file, text);
  WriteRegistryValue(ServiceRegistryKey, ServiceRegistryValue, text);
  return ok ? file : file + QStringLiteral(" unable to save !!!!");
}

// Compares the exact text, so "1" does not find "0001". The first match counts, and -1 means none.
int IndexOfServiceWeb(const TServiceWebRecords& records, std::string_view serverId) {
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].ServerID == serverId) return static_cast<int>(i);
  return -1;
}

int IndexOfServicePort(const TServiceWebRecords& records, std::string_view port) {
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].Port == port) return static_cast<int>(i);
  return -1;
}

// Tries numbers upward from start and takes the first free one, so gaps are reused: with "0001"
// and "0003" present the result is "0002". The last four characters are kept: 12 becomes "00012"
// and then "0012".
RawUTF8 NewServiceID(const TServiceWebRecords& records, int start) {
  for (int n = start;; ++n) {
    std::string s = "000" + std::to_string(n);
    s = s.substr(s.size() - 4);
    if (IndexOfServiceWeb(records, s) < 0) return s;
  }
}

// A given serverId is used as it stands; an empty one gets the first free number, which the caller
// learns from the return value. The new record starts inactive and with an empty WebFile.
RawUTF8 AddServiceWeb(TServiceWebRecords& records, const RawUTF8& port, const RawUTF8& webColumns,
                      const RawUTF8& webCompany, const RawUTF8& enClass, const RawUTF8& serverId) {
  TServiceWebRecord r;
  r.ServerID = serverId.empty() ? NewServiceID(records, 1) : serverId;
  r.Port = port;
  r.WebColumns = webColumns;
  r.WebCompany = webCompany;
  r.EnClass = enClass;
  r.Active = false;
  records.push_back(r);
  return r.ServerID;
}

// An unknown id changes nothing. Erasing shifts the later records down by one, so indexes found
// earlier must be looked up again.
void DeleteServiceWeb(TServiceWebRecords& records, std::string_view serverId) {
  int i = IndexOfServiceWeb(records, serverId);
  if (i >= 0) records.erase(records.begin() + i);
}

}  // namespace ulvek
