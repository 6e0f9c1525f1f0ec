// "requestdata" of {"t": table, "s": schema, "where": condition}: the rows of
// one table and schema that meet the condition, in the request's language
// (rows of language "A" belong to every language; "ALL" asks for every
// language), deleted rows left out. The client sends it to read rows in a
// language other than its own. The condition is read by the peer's own
// grammar (PeerCondition.h) and evaluated with bound values only; a
// condition outside it is refused (ER400).

#include "tests/peer/PeerCondition.h"
#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

json RequestData(TPeerServer::Impl& impl, const json& env) {
  const json body = env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : json();
  if (!body.is_object() || !body.contains("t") || !body["t"].is_string() || !body.contains("s") ||
      !body["s"].is_string() || (body.contains("where") && !body["where"].is_string()))
    return impl.Failure(400, "bad data request");
  const std::string table = body["t"], schema = body["s"];
  const std::string where = body.value("where", std::string());
  const std::string language = env.value("lang", std::string());
  const std::string lang = language == "ALL" ? std::string() : language;
  TCondition cond;
  try {
    cond = CompileCondition(where);
  } catch (const ECondition& e) {
    return impl.Failure(400, std::string("bad condition: ") + e.what());
  }
  std::string sql =
      "select id,data,lang,state,lmd,indexchar,indexint from rows where tbl=? and schema=? and state<>0 "
      "and (?='' or lang=? or lang='A')";
  if (!cond.Sql.empty()) sql += " and (" + cond.Sql + ")";
  sql += " order by id,lang";
  json rows = json::array();
  {
    std::lock_guard g(impl.DbMutex);
    Stmt s(impl.Db, sql.c_str());
    s.Bind(1, LowerASCII(table)).Bind(2, schema).Bind(3, lang).Bind(4, lang);
    int i = 5;
    for (const TConditionValue& v : cond.Params) {
      if (const auto* n = std::get_if<int64_t>(&v)) s.Bind(i, *n);
      else if (const auto* d = std::get_if<double>(&v)) s.Bind(i, *d);
      else if (const auto* t = std::get_if<std::string>(&v)) s.Bind(i, *t);
      else s.BindNull(i);
      ++i;
    }
    while (s.Step()) rows.push_back(impl.RowJson(s));
  }
  json out = json::array();
  if (!rows.empty()) {
    json obj = json::object();
    obj["table"] = table;
    obj["schema"] = schema;
    obj["rows"] = std::move(rows);
    out.push_back(std::move(obj));
  }
  return impl.Answer("Ok", std::move(out));
}

}  // namespace

void RegisterDataKinds(TPeerServer::Impl& impl) {
  impl.Functions["requestdata"] = [&impl](const json& env) { return RequestData(impl, env); };
}

}  // namespace ulvek::peer
