/*
 * Reads the register file rows and the web settings, and decides from both which files and
 * companies a request may see. VisibleWebFile brings this together: it finds the row, builds the
 * exposure from the settings and all rows, and then asks the route context about the company. The
 * remaining functions turn request parameters and JSON values into numbers, documents and texts.
 * Failed reads and unparsable input end in empty results, not in exceptions passed to the route.
 */
#include "webapi/server/WebRouteSupport.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "data/base/LogDropped.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextContext.h"
#include "webapi/server/RestServer.h"
#include "webapi/server/RouteParams.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The whole text must be the number: "-5" gives -5, while "12a", " 12", "+5" and values beyond 64
// bits give none.
std::optional<int64_t> WholeNumberOf(std::string_view text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::optional<int64_t> WholeNumberOfJson(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_string()) return WholeNumberOf(v.get_ref<const std::string&>());
  return std::nullopt;
}

// The condition is put into the SQL as it stands, so it must be fixed text; values belong in
// params, which are bound.
std::vector<TWebFileRow> SelectFileRows(const std::string& condition, const TSqlParams& params) {
  std::vector<TWebFileRow> rows;
  auto ds = RegistryDataSet(ldFiles);
  if (!ds) return rows;
  try {
    TSqlStatement st(ds->DB(), "select ID, JsonGet(Data,'no'), JsonGet(Data,'name'), JsonGet(Data,'filename') from " +
                                   ds->TableName + condition);
    st.Bind(params);
    while (st.Step()) {
      TWebFileRow r;
      r.Id = st.ColumnInt64(0);
      r.Company = WholeNumberOf(st.ColumnText(1)).value_or(0);
      r.Name = RawUTF8(st.ColumnText(2));
      r.FileName = RawUTF8(st.ColumnText(3));
      // a file of several language rows is listed once
      if (std::none_of(rows.begin(), rows.end(), [&](const TWebFileRow& o) { return o.Id == r.Id; }))
        rows.push_back(std::move(r));
    }
  } catch (const std::exception& e) {
    LogDroppedException(std::string("web server: register files: ") + e.what());
    // Rows read before the failure are dropped, so callers get a full list or an empty one.
    // FindWebFileRow then reports a failed read like a missing row.
    rows.clear();
  }
  return rows;
}

}  // namespace

// The fixed order also decides which row of a repeated ID is kept, namely the first.
std::vector<TWebFileRow> ReadWebFileRows() { return SelectFileRows(" order by ROWID", {}); }

std::optional<TWebFileRow> FindWebFileRow(int64_t fileId) {
  auto rows = SelectFileRows(" where ID=?", {fileId});
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

std::vector<int64_t> WebSettingIds(const RawUTF8& setting) {
  std::vector<int64_t> ids;
  const json doc = ParseJson<json>(setting, nullptr, false);
  if (doc.is_array()) {
    for (const json& v : doc)
      if (auto id = WholeNumberOfJson(v)) ids.push_back(*id);
  } else if (!doc.is_discarded()) {
    if (auto id = WholeNumberOfJson(doc)) ids.push_back(*id);
  }
  return ids;
}

// Numbers become their digits, so ["a.db", 7] gives "a.db" and "7", and ExposesFile can match the
// 7 against a file's id. Null and empty items are left out.
std::vector<RawUTF8> WebSettingTexts(const RawUTF8& setting) {
  std::vector<RawUTF8> items;
  const json doc = ParseJson<json>(setting, nullptr, false);
  auto add = [&](const json& v) {
    const RawUTF8 t = WebValueText(&v);
    if (!t.empty()) items.push_back(t);
  };
  if (doc.is_array()) {
    for (const json& v : doc) add(v);
  } else if (!doc.is_discarded()) {
    add(doc);
  } else if (!setting.empty()) {
    items.push_back(setting);  // a bare file name
  }
  return items;
}

bool TWebExposure::ExposesFile(const TWebFileRow& file) const {
  if (!ExposesCompany(file.Company)) return false;
  if (Files.empty()) return true;
  const std::string id = std::to_string(file.Id);
  return std::any_of(Files.begin(), Files.end(), [&](const RawUTF8& f) { return f == file.FileName || f == id; });
}

TWebExposure ReadWebExposure(TUlvekRestServer& server, const std::vector<TWebFileRow>& files) {
  TWebExposure e;
  e.Files = WebSettingTexts(server.GetWebSetting(ldFiles));
  if (!e.Files.empty()) {
    // A separate exposure with no companies lets the names alone decide. Testing with e would go
    // wrong after the first insert: once company 1 is in the set, a named file of company 2 would
    // be rejected.
    TWebExposure named;
    named.Files = e.Files;
    for (const TWebFileRow& f : files)
      if (named.ExposesFile(f)) e.Companies.insert(f.Company);
    // names of no file expose nothing
    if (e.Companies.empty()) e.Companies.insert(-1);
  } else {
    for (int64_t id : WebSettingIds(server.GetWebSetting(ldCompany))) e.Companies.insert(id);
  }
  return e;
}

// A session already set on the context is kept, so repeated calls do not look it up again.
void FindRequestSession(TUlvekRestServer& server, TRouteContext& c) {
  if (!c.Session)
    c.Session = server.Sessions().Find(TWebSessionStore::TokenOfCookie(c.Request.get_header_value("Cookie")));
}

// The order decides the answer: a missing file is only reported through unknown, and exposure is
// checked before the session's company. A caller that gets none with unknown false must not answer
// again.
std::optional<TWebFileRow> VisibleWebFile(TUlvekRestServer& server, TRouteContext& c, int64_t fileId, bool* unknown) {
  if (unknown) *unknown = false;
  // Ids of 0 or below skip the database, which covers the 0 WebParamId gives for a parameter that
  // is no number.
  auto file = fileId > 0 ? FindWebFileRow(fileId) : std::nullopt;
  if (!file) {
    if (unknown) *unknown = true;
    return std::nullopt;
  }
  const TWebExposure exposure = ReadWebExposure(server, ReadWebFileRows());
  if (!exposure.ExposesFile(*file)) {
    c.AnswerJson(R"({"status":403,"msg":"forbidden"})", 403);
    return std::nullopt;
  }
  if (!c.AllowCompany(file->Company)) return std::nullopt;
  return file;
}

int64_t WebParamId(const TRouteContext& c, const char* name) { return WholeNumberOf(c.Param(name)).value_or(0); }

json WebValueDocument(const TRouteContext& c, bool bodyFallback) {
  std::string encoded = c.Param("VALUE");
  if (encoded.empty() && bodyFallback) encoded = c.Param("BODY");
  const std::string text = DecodeBase64Value(encoded);
  if (text.empty()) return nullptr;
  json doc = ParseJson<json>(text, nullptr, false);
  // Only empty objects and arrays count as missing; scalars such as 0, false or "" are passed on
  // as documents.
  if (doc.is_discarded() || doc.is_null() || ((doc.is_object() || doc.is_array()) && doc.empty())) return nullptr;
  return doc;
}

TTextContext WebTextContext(const TRouteContext& c) {
  TTextContext t = DesktopTextContext();
  t.Language = c.Language;
  return t;
}

RawUTF8 WebValueText(const json* v) {
  if (!v || v->is_null()) return {};
  if (v->is_string()) return v->get<std::string>();
  // Compact JSON on one line; the replace handler puts U+FFFD in place of invalid UTF-8, where the
  // default handler would throw.
  return v->dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace ulvek
