#include "webapi/server/WebFileRoutes.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <exception>
#include <nlohmann/json.hpp>
#include <set>

#include "data/base/UlvekLog.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/HazardRecords.h"
#include "hazard/ItemHGHSInfo.h"
#include "hazard/MsdsFiles.h"
#include "platform/MainThread.h"
#include "server/AddonCategory.h"
#include "server/DataKeyScope.h"
#include "server/DataKeys.h"
#include "server/DataModule.h"
#include "server/ServerRequests.h"
#include "views/CellTexts.h"
#include "webapi/server/HttpServer.h"
#include "webapi/server/RestServer.h"
#include "webapi/server/WebRouteSupport.h"
#include "webapi/server/WebRowWriter.h"
#include "webapi/server/WebStartRoutes.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

std::string DumpValue(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

// A whole number of a value that may carry brackets ("[7]", "7", 7); none otherwise.
std::optional<int64_t> RowNumberOf(const json* v) {
  if (!v || v->is_null()) return std::nullopt;
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_number()) return int64_t(v->get<double>());
  if (v->is_array()) return v->size() == 1 ? RowNumberOf(&(*v)[0]) : std::nullopt;
  if (!v->is_string()) return std::nullopt;
  std::string t = v->get<std::string>();
  std::erase_if(t, [](char ch) { return ch == '[' || ch == ']' || ch == ' ' || ch == '"'; });
  int64_t n = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
  return n;
}

// A quantity text ("25", "0,79") as a number; 0 when it is none.
double QuantityOf(const json* v) {
  if (!v || v->is_null()) return 0;
  if (v->is_number()) return v->get<double>();
  if (!v->is_string()) return 0;
  std::string t = v->get<std::string>();
  std::replace(t.begin(), t.end(), ',', '.');
  double d = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  return ec == std::errc() ? d : 0;
}

// The members of one row, in order; a key may come twice.
struct TRowMembers {
  std::vector<std::pair<std::string, std::string>> Items;  // key, JSON text
  void Add(std::string key, std::string jsonText) { Items.emplace_back(std::move(key), std::move(jsonText)); }
  void Replace(const std::string& key, std::string jsonText) {
    for (auto& [k, v] : Items)
      if (k == key) {
        v = std::move(jsonText);
        return;
      }
    Add(key, std::move(jsonText));
  }
  std::string& Of(const std::string& key) {
    for (auto& [k, v] : Items)
      if (k == key) return v;
    Add(key, {});
    return Items.back().second;
  }
};

void ReadWorkplaces(TBasicData* dataSet, TWebRowContext& context) {
  if (context.WorkplacesRead) return;
  context.WorkplacesRead = true;
  TAllData* all = dataSet ? dataSet->AllData : nullptr;
  TBasicData* list = all ? all->GetObject(dataSet->PairedAouList()) : nullptr;
  if (!list) return;
  try {
    TSqlStatement st(list->DB(), "select ID, JsonGet(Data,'aou') from " + list->TableName + " order by ROWID");
    while (st.Step()) context.Workplaces.emplace(st.ColumnInt64(0), RawUTF8(st.ColumnText(1)));
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllWarning, std::string("web route files: workplaces: ") + e.what());
  }
}

// The workplace names ("aou") and the table ("aouvalues") of a row.
void AddWorkplaces(const json& row, TBasicData* dataSet, TWebRowContext& context, TRowMembers& m,
                   TRawUTF8ArrayArray& table) {
  const RawUTF8 text = WebValueText(FindMemberNoCase(row, "aou"));
  TRawUTF8Array ids;
  JSONArrayColumn(text, 0, ids);
  if (ids.empty() || !IsJSONArrayOfArrays(text)) return;
  table = ParseJSONArrayOfArrays(text);
  for (auto& entry : table) entry.resize(5);
  ReadWorkplaces(dataSet, context);
  std::set<RawUTF8> wanted(ids.begin(), ids.end());
  json names = json::array();
  for (const auto& [id, name] : context.Workplaces) {
    const std::string key = std::to_string(id);
    if (!wanted.count(key)) continue;
    names.push_back(name);
    // only the first entry of a workplace listed twice gets its name
    for (auto& entry : table)
      if (entry[0] == key) {
        entry[1] = name;
        break;
      }
  }
  json values = json::array();
  for (const auto& entry : table) values.push_back(json(entry));
  m.Of("aou") = DumpValue(names);
  m.Of("aouvalues") = DumpValue(values);
}

// The public attachments: category 1 (safety cards) and the others.
void AddAttachments(const json& row, TWebRowContext& context, TRowMembers& m, json& cards) {
  const json* publicIds = FindMemberNoCase(row, "addonpublic");
  if (!publicIds || publicIds->is_null() || WebValueText(publicIds).empty()) return;
  std::vector<int64_t> ids;
  if (publicIds->is_array()) {
    for (const json& v : *publicIds)
      if (auto id = RowNumberOf(&v)) ids.push_back(*id);
  } else if (auto id = RowNumberOf(publicIds)) {
    ids.push_back(*id);
  }
  auto ds = RegistryDataSet(ldAddon);
  if (ids.empty() || !ds) return;
  std::string in;
  TSqlParams params;
  for (int64_t id : ids) {
    in += in.empty() ? "?" : ",?";
    params.emplace_back(id);
  }
  json others = json::array();
  std::set<int64_t> seen;
  TSqlStatement st(ds->DB(), "select ID, Data from " + ds->TableName + " where ID in (" + in + ") order by ROWID");
  st.Bind(params);
  while (st.Step()) {
    const int64_t id = st.ColumnInt64(0);
    const json a = ParseStoredJSON(st.ColumnText(1));
    if (!a.is_object() || !seen.insert(id).second) continue;
    const auto category = RowNumberOf(FindMemberNoCase(a, "atyp"));
    const RawUTF8 file = WebValueText(FindMemberNoCase(a, "fname"));
    const size_t dot = file.find_last_of('.');
    RawUTF8 ext = dot == std::string::npos || file.find_first_of("/\\", dot) != std::string::npos ? RawUTF8()
                                                                                                  : file.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    const RawUTF8 lng = WebValueText(FindMemberNoCase(a, "lng"));
    json item = json{{"id", id},
                     {"name", WebValueText(FindMemberNoCase(a, "description"))},
                     {"atyp", category ? AddonCategoryName(*category) : RawUTF8()},
                     {"lng", lng.empty() || !context.LanguageName ? lng : context.LanguageName(lng)},
                     {"ext", ext}};
    (category && *category == 1 ? cards : others).push_back(std::move(item));
  }
  m.Of("addonbk") = DumpValue(cards);
  m.Of("addon") = DumpValue(others);
}

RawUTF8 SheetLanguages(int64_t sheetId) {
  auto ds = RegistryDataSet(ldMSDS);
  if (sheetId <= 0 || !ds) return {};
  TSqlStatement st(ds->DB(), "select JsonGet(Data,'lng') from " + ds->TableName + " where ID=? limit 1");
  st.Bind({sheetId});
  if (!st.Step()) return {};
  RawUTF8 t(st.ColumnText(0));
  std::erase_if(t, [](char ch) { return ch == '[' || ch == ']'; });
  return t;
}

RawUTF8 WasteCodes(const json& row) {
  std::vector<int64_t> ids;
  for (const char* key : {"wastet", "wastep"}) {
    const json* v = FindMemberNoCase(row, key);
    json list = v && v->is_string() ? json::parse(v->get<std::string>(), nullptr, false) : (v ? *v : json());
    if (!list.is_array()) list = json::array({list});
    for (const json& item : list)
      if (auto id = RowNumberOf(&item)) ids.push_back(*id);
  }
  json codes = json::array();
  auto ds = RegistryDataSet(ldWaste);
  if (ids.empty() || !ds) return DumpValue(codes);
  std::string in;
  TSqlParams params;
  for (int64_t id : ids) {
    in += in.empty() ? "?" : ",?";
    params.emplace_back(id);
  }
  std::set<int64_t> seen;
  TSqlStatement st(ds->DB(),
                   "select ID, JsonGet(Data,'code') from " + ds->TableName + " where ID in (" + in + ") order by ROWID");
  st.Bind(params);
  while (st.Step())
    if (seen.insert(st.ColumnInt64(0)).second) codes.push_back(std::string(st.ColumnText(1)));
  return DumpValue(codes);
}

// The value of one configured web column.
void AddColumnValue(const RawUTF8& key, const json& row, TBasicData* dataSet, int64_t rowId, TWebRowContext& context,
                    TRowMembers& m, const json& cards, const TRawUTF8ArrayArray& workplaces) {
  const LoadData list = dataSet ? dataSet->Table : ldNone;
  auto cell = [&](const RawUTF8& value, const RawUTF8& cellKey) {
    return TWebRowWriter::Quoted(StringToUTF8Text(
        TItemTexts::GetCellText(nullptr, value, context.Language, dataSet, list, cellKey, 0, rowId)));
  };
  auto member = [&](const char* name) { return FindMemberNoCase(row, name); };
  auto raw = [&](const char* name) {
    const json* v = member(name);
    return v ? DumpValue(*v) : std::string("null");
  };
  const auto sheet = RowNumberOf(member("bl"));
  const auto adr = RowNumberOf(member("adr"));
  if (key == "ghs") {
    THGHSInfo info;
    LoadItemHGHSInfo(info, list, context.Language, rowId);
    const json* all = member("ghs");
    json codes = json::array();
    for (const RawUTF8& code : GetGHSSymbols(info, all && GetItemGHS(*all))) codes.push_back(code);
    m.Add(key, DumpValue(codes));
  } else if (key == "h") {
    m.Replace(key, raw("h"));
  } else if (key == "adrun") {
    std::string un = "0";
    if (adr && *adr > 0) {
      TADRInfo info;
      GetADRInfo(info, std::to_string(*adr));
      if (!info.UN.empty()) un = TWebRowWriter::Quoted(info.UN);
    }
    m.Replace(key, un);
  } else if (key == "p") {
    m.Replace(key, raw("P"));
  } else if (key == "msdsdate") {
    RawUTF8 date;
    if (sheet && *sheet > 0) {
      TMSDSFiles files;
      GetMSDSFiles(files, false, *sheet);
      date = GetMSDSFileDate(files, 0);
    }
    m.Replace(key, TWebRowWriter::Quoted(date));
  } else if (key == "datum_uziti") {
    const QDate d = QDate::fromString(QString::fromStdString(WebValueText(member("datum_uziti"))), "yyyy-MM-dd");
    m.Replace(key, TWebRowWriter::Quoted(d.isValid() ? DateToLangText(context.Language, d, context.Text) : RawUTF8()));
  } else if (key == "adr") {
    m.Add(key, adr && *adr > 0 ? "true" : "false");
  } else if (key == "ilno" || key == "ilno2") {
    m.Add(key, TWebRowWriter::Quoted(WasteCodes(row)));
  } else if (key == "scarda") {
    m.Add(key, TWebRowWriter::Quoted(cards.empty() ? std::string() : DumpValue(cards[0])));
  } else if (key == "scard") {
    m.Add(key, "true");
  } else if (key == "avg_storage") {
    std::string joined;
    for (const auto& entry : workplaces)
      if (entry.size() > 3 && !entry[3].empty()) joined += (joined.empty() ? "" : std::string(DisplayListSeparator)) + entry[3];
    m.Add(key, TWebRowWriter::Quoted(joined));
  } else if (key == "package") {
    const RawUTF8 baleni = WebValueText(member("baleni"));
    m.Add(key, TWebRowWriter::Quoted(baleni.empty() ? RawUTF8() : baleni + " " + WebValueText(member("jn"))));
  } else if (key == "class") {
    const RawUTF8 value = WebValueText(member("class"));
    auto known = context.ClassTexts.find(value);
    if (known == context.ClassTexts.end()) {
      TScopedDataKeyContext english(context.EnglishClassNames);
      known = context.ClassTexts
                  .emplace(value, TWebRowWriter::Quoted(StringToUTF8Text(
                                      FormatDataValue(value, "class", ldClass, context.Language, context.Text))))
                  .first;
    }
    m.Add(key, known->second);
  } else if (key == "lng") {
    m.Add(key, TWebRowWriter::Quoted(sheet && *sheet > 0 ? SheetLanguages(*sheet) : RawUTF8()));
  } else if (key == "msdsdc") {
    m.Add(key, sheet && *sheet > 0 ? cell(std::to_string(*sheet), key) : TWebRowWriter::Quoted(""));
  } else if (key == "cllabel") {
    json v = json::object();
    v["h"] = member("h") ? *member("h") : json();
    v["cl"] = member("class") ? *member("class") : json();
    m.Add(key, cell(DumpValue(v), "cllabelhttp"));
  } else {
    m.Add(key, cell(WebValueText(member(key.c_str())), key));
  }
}

json FilesStart(int64_t id) {
  return json{{"status", 204}, {"rowcount", 0}, {"id", id}, {"lmd", ""}, {"name", ""}, {"rows", json::array()}};
}

// The keys of the configured web columns, in table order.
std::vector<RawUTF8> WebColumnKeys(TUlvekRestServer& server) {
  std::vector<RawUTF8> keys;
  const std::vector<int64_t> ids = WebSettingIds(server.GetWebSetting(ldWebColumns));
  auto ds = RegistryDataSet(ldWebColumns);
  if (ids.empty() || !ds) return keys;
  std::set<int64_t> wanted(ids.begin(), ids.end()), seen;
  TSqlStatement st(ds->DB(), "select ID, JsonGet(Data,'n') from " + ds->TableName + " order by ROWID");
  while (st.Step()) {
    const int64_t id = st.ColumnInt64(0);
    if (wanted.count(id) && seen.insert(id).second && !st.ColumnText(1).empty()) keys.emplace_back(st.ColumnText(1));
  }
  return keys;
}

TWebRowContext RowContextOf(TUlvekRestServer& server, const TRouteContext& c) {
  TWebRowContext r;
  r.Language = c.Language;
  r.Text = WebTextContext(c);
  r.EnglishClassNames = c.EnglishClassNames;
  r.LanguageName = [&server](const RawUTF8& code) { return server.LanguageName(code); };
  return r;
}

void RouteFiles(TUlvekRestServer& server, TRouteContext& c) {
  const int64_t id = WebParamId(c, "ID0");
  json head = FilesStart(id);
  bool unknown = false;
  const auto file = VisibleWebFile(server, c, id, &unknown);
  if (!file && !unknown) return;  // refused
  TBasicData* ds = file ? server.OpenFileData(c, id) : nullptr;
  std::vector<std::string> rows;
  if (ds) {
    head["status"] = 200;
    head["name"] = file->Name;
    head["lmd"] = ds->GetLastModifieddate(1);
    if (ds->UpdateRowCount() > 0) {
      std::vector<std::pair<int64_t, std::string>> data;
      {
        TSqlStatement st(ds->DB(), "select ID, Data from " + ds->TableName + " order by ROWID");
        while (st.Step()) data.emplace_back(st.ColumnInt64(0), std::string(st.ColumnText(1)));
      }
      head["rowcount"] = int64_t(data.size());
      if (data.empty()) head["status"] = 204;
      const std::vector<RawUTF8> keys = WebColumnKeys(server);
      TWebRowContext context = RowContextOf(server, c);
      rows.reserve(data.size());
      for (const auto& [rowId, text] : data) {
        std::string row = BuildWebRow(text, ds, rowId, keys, context);
        if (!row.empty()) rows.push_back(std::move(row));
      }
    }
  }
  size_t size = 256;
  for (const std::string& r : rows) size += r.size() + 1;
  TWebRowWriter w;
  w.Reserve(size);
  w.BeginObject();
  for (auto it = head.begin(); it != head.end(); ++it) {
    w.Key(it.key());
    if (it.key() != "rows") {
      w.Raw(DumpValue(it.value()));
      continue;
    }
    w.BeginArray();
    for (const std::string& r : rows) w.Raw(r);
    w.EndArray();
  }
  w.EndObject();
  c.AnswerJson(w.Take());
}

void RouteRefresh(TUlvekRestServer& server, TRouteContext& c) {
  json doc = json{{"status", 200}, {"forcerefresh", false}, {"refresh", json::object()},
                  {"timestamp", 0},  {"columns", json::array()},  {"locale", "cs"}};
  try {
    doc["timestamp"] = QDateTime::currentSecsSinceEpoch();
    doc["verze"] = WebClientVersion(server);
    doc["columns"] = WebColumnsJSON(server, c.Language);
    doc["locale"] = server.LanguageName(c.Language);
    doc["forcerefresh"] = server.AgeForceRefresh();
    server.RecordActivity();
    const std::vector<TWebFileRow> files = ReadWebFileRows();
    const TWebExposure exposure = ReadWebExposure(server, files);
    json pairs = json::object();
    for (const TWebFileRow& f : files) {
      if (!exposure.ExposesFile(f) || !c.Session->MaySee(f.Company)) continue;
      TBasicData* ds = server.OpenFileData(c, f.Id);
      if (!ds) continue;
      const std::string key = std::to_string(f.Id);
      if (ds->UpdateRowCount() <= 0) {
        pairs[key] = -1;
        continue;
      }
      // a whole number stays a number; any other stamp becomes a text
      const RawUTF8 stamp = ds->GetLastModifieddate(1);
      int64_t n = 0;
      auto [end, ec] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), n);
      if (ec == std::errc() && end == stamp.data() + stamp.size() && !stamp.empty()) pairs[key] = n;
      else pairs[key] = stamp;
    }
    doc["status"] = pairs.empty() ? 204 : 200;
    doc["refresh"] = std::move(pairs);
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllWarning, std::string("web route refresh: ") + e.what());
    doc["status"] = 400;
  }
  c.AnswerJson(DumpValue(doc));
}

void RouteEditItem(TUlvekRestServer& server, TRouteContext& c) {
  const int64_t fileId = WebParamId(c, "ID0"), rowId = WebParamId(c, "ID1");
  bool unknown = false;
  const auto file = VisibleWebFile(server, c, fileId, &unknown);
  if (!file && !unknown) return;  // refused
  const json value = WebValueDocument(c, true);
  TBasicData* ds = file ? server.OpenFileData(c, fileId) : nullptr;
  if (!ds || value.is_null() || rowId <= 0) return c.AnswerJson(kStatusNA);
  json row;
  {
    TSqlStatement st(ds->DB(), "select Data from " + ds->TableName + " where ID=? limit 1");
    st.Bind({rowId});
    if (st.Step()) row = ParseStoredJSON(st.ColumnText(0));
  }
  if (!row.is_object() || row.empty()) return c.AnswerJson(kStatusNA);
  row["aou"] = value;
  tState* state = AppState();
  RawUTF8 answer;
  const bool stored =
      RequestUpdateData(nullptr, ds->ServerName, state ? state->GetCustomerId() : RawUTF8(), answer, "A", 1,
                        RowNumberOf(FindMemberNoCase(row, "bl")).value_or(0), WebValueText(FindMemberNoCase(row, "prod_id")),
                        rowId, row);
  // stored: the central server answered "Ok" with the saved row
  const json saved = stored ? json::parse(answer, nullptr, false) : json();
  if (stored && (saved.is_array() || saved.is_object()) && !saved.empty()) return c.AnswerJson(kStatusOK);
  TUlvekLog::Family().Add(sllWarning, "web route edititem: the central server did not store row " +
                                          std::to_string(rowId) + " of " + ds->ServerName);
  c.AnswerJson(kStatusNA);
}

bool EnClassOf(const json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) return !v->get<std::string>().empty();
  return true;
}

void RouteUpdateSetting(TUlvekRestServer& server, TRouteContext& c) {
  const json doc = WebValueDocument(c, false);
  if (!doc.is_object()) return c.AnswerJson(kStatusNA);
  const RawUTF8 columns = WebValueText(FindMemberNoCase(doc, "webcolumns"));
  const RawUTF8 companies = WebValueText(FindMemberNoCase(doc, "webcompany"));
  const RawUTF8 files = WebValueText(FindMemberNoCase(doc, "webfile"));
  const json* enClass = FindMemberNoCase(doc, "ENClass");
  TUlvekHttpServer& owner = server.Owner();
  if (owner.SettingsWriter) {
    // the service: the server's record, saved by the service's timer
    owner.SettingsWriter(owner, ldWebColumns, columns);
    owner.SettingsWriter(owner, ldCompany, companies);
    owner.SettingsWriter(owner, ldFiles, files);
    owner.SettingsWriter(owner, 10, WebValueText(enClass));
    owner.SettingsChanged = true;
    return c.AnswerJson(kStatusOK);
  }
  const bool english = EnClassOf(enClass);
  // the settings belong to the main thread
  Synchronize([&] {
    TDataModul* module = DataModul;
    if (!module) return;
    TAppSetting& a = module->AppSetting;
    a.WebColumns = columns;
    a.WebCompany = companies;
    a.WebFile = files;
    a.EnClass = english;
    SetDataKeySettings(a.EnClass, a.AouPerson);
    if (TAllData* all = GetAllData()) all->SetLocalIni(AppSettingToJson(a), "ls");
  });
  c.AnswerJson(kStatusOK);
}

}  // namespace

void AddFileRoutes(TUlvekRestServer& server) {
  server.AddRoute("files", [&server](TRouteContext& c) { RouteFiles(server, c); });
  server.AddRoute("refresh", [&server](TRouteContext& c) { RouteRefresh(server, c); });
  server.AddRoute("edititem", [&server](TRouteContext& c) { RouteEditItem(server, c); });
  server.AddRoute("updatesetting", [&server](TRouteContext& c) { RouteUpdateSetting(server, c); });
}

std::string BuildWebRow(std::string_view data, TBasicData* dataSet, int64_t rowId, const std::vector<RawUTF8>& keys,
                        TWebRowContext& context) {
  json row = ParseStoredJSON(data);
  if (!row.is_object() || row.empty()) return {};
  TRowMembers m;
  TRawUTF8ArrayArray workplaces;
  json cards = json::array();
  try {
    m.Add("id", std::to_string(rowId));
    const json* name = FindMemberNoCase(row, "nazev_prod");
    const json* sheet = FindMemberNoCase(row, "bl");
    const json* unit = FindMemberNoCase(row, "jn");
    const json* package = FindMemberNoCase(row, "baleni");
    m.Add("nazev_prod", name ? DumpValue(*name) : "0");
    m.Add("msds", sheet ? DumpValue(*sheet) : "0");
    m.Add("addonbk", "[]");
    m.Add("addon", "[]");
    m.Add("aou", "[]");
    m.Add("aouvalues", "[]");
    m.Add("jn", unit ? DumpValue(*unit) : "\"\"");
    m.Add("baleni", package ? DumpValue(*package) : "0");
    TWebRowWriter bcl;
    bcl.Number(QuantityToBaseUnit(WebValueText(unit), QuantityOf(package)));
    m.Add("bcl", bcl.Take());
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllWarning, "web route files: row " + std::to_string(rowId) + ": " + e.what());
    return {};
  }
  try {
    AddWorkplaces(row, dataSet, context, m, workplaces);
    AddAttachments(row, context, m, cards);
    // aliases the column keys may use
    if (const json* v = FindMemberNoCase(row, "bl")) row["url"] = *v;
    if (const json* v = FindMemberNoCase(row, "class")) row["sword"] = *v;
    if (const json* v = FindMemberNoCase(row, "h")) row["cllabel"] = *v;
    row["id"] = rowId;
    for (const RawUTF8& key : keys) AddColumnValue(key, row, dataSet, rowId, context, m, cards, workplaces);
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllWarning, "web route files: row " + std::to_string(rowId) + ": " + e.what());
    return {};
  }
  size_t size = 2;
  for (const auto& [key, value] : m.Items) size += key.size() + value.size() + 4;
  TWebRowWriter w;
  w.Reserve(size);
  w.BeginObject();
  for (const auto& [key, value] : m.Items) {
    w.Key(key);
    w.Raw(value);
  }
  w.EndObject();
  return w.Take();
}

}  // namespace ulvek
