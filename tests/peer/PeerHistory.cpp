// The change history ("history" of {"t": table, "s": schema, "row": id}):
// the stand-in server keeps its change-log entries as rows of its table
// "updatelog" (members "o" the table, "ido" the row, "log", "user") and
// answers those of the table (of one row when "row" is above 0) as rows of
// UPDATELOG in the schema asked for.

#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

json History(TPeerServer::Impl& impl, const json& env) {
  const json body = env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : json();
  if (!body.is_object() || !body.contains("t") || !body["t"].is_string() || !body.contains("s") ||
      !body["s"].is_string() || !body.contains("row") || !body["row"].is_number_integer())
    return impl.Failure(400, "bad history request");
  const std::string table = LowerASCII(body["t"].get<std::string>());
  const std::string schema = body["s"];
  const int64_t row = body["row"].get<int64_t>();
  json rows = json::array();
  {
    std::lock_guard g(impl.DbMutex);
    Stmt s(impl.Db,
           "select id,data,lang,state,lmd,indexchar,indexint from rows where tbl='updatelog' and schema=?1 "
           "and state<>0 and lower(json_extract(data,'$.o'))=?2 and (?3<=0 or json_extract(data,'$.ido')=?3) "
           "order by id");
    s.Bind(1, schema).Bind(2, table).Bind(3, row);
    while (s.Step()) rows.push_back(impl.RowJson(s));
  }
  json out = json::array();
  if (!rows.empty()) {
    json obj = json::object();
    obj["table"] = "updatelog";
    obj["schema"] = schema;
    obj["rows"] = std::move(rows);
    out.push_back(std::move(obj));
  }
  return impl.Answer("Ok", std::move(out));
}

}  // namespace

void RegisterHistoryKinds(TPeerServer::Impl& impl) {
  impl.Functions["history"] = [&impl](const json& env) { return History(impl, env); };
}

}  // namespace ulvek::peer
