// The stand-in server's poison-centre dossier job, "dossierpcn". The body
// is kept for the tests and read strictly (sixteen members of their types).
// The central server builds the notification dossier of the first item
// named in "ids" (rows of the register table "file" of the customer "lic"):
//  - without "s2s": the dossier file goes into the file store (type "temp",
//    owner "ulvek") and the answer names it: {"status":"Ok","result":
//    <file name>,"uuid","id":<prod_id>,"date","lang"}; a new notification
//    gets a new uuid, an update keeps its own;
//  - with "s2s" 1: the authority's portal answers the submission, so the
//    answer carries "s2s" true and as "result" the JSON text of
//    {"status","submission","Report","data"} with the status the test chose.
// A test may make it refuse ("status" "Error") or answer with a text that is
// no JSON; as every job it runs under the job plan (Pending polls, then Ok).

#include <ctime>

#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

json PcnRefusal(const TPeerServer::Impl& impl, const std::string& message) { return impl.Failure(400, message); }

bool PcnBodyValid(const json& body) {
  if (!body.is_object() || body.size() != 16) return false;
  for (const char* k : {"lic", "file", "uuid", "newufi", "statusurl", "sn"})
    if (!body.contains(k) || !body[k].is_string()) return false;
  for (const char* k : {"company", "addfile", "s2s", "scip", "majorupdate", "ph"})
    if (!body.contains(k) || !body[k].is_number_integer()) return false;
  for (const char* k : {"ids", "lang", "ur", "urn"})
    if (!body.contains(k) || !body[k].is_array()) return false;
  for (const json& id : body["ids"])
    if (!id.is_string()) return false;
  return !body["ids"].empty();
}

// The product code of an item of a register table; empty when there is no such item.
std::string PcnProductCode(TPeerServer::Impl& impl, const std::string& table, const std::string& lic,
                           const std::string& id) {
  int64_t rowId = 0;
  try {
    rowId = std::stoll(id);
  } catch (const std::exception&) {
    return {};
  }
  std::lock_guard g(impl.DbMutex);
  Stmt s(impl.Db, "select data from rows where tbl=?1 and schema=?2 and id=?3 and state=1 limit 1");
  s.Bind(1, LowerASCII(table)).Bind(2, lic).Bind(3, rowId);
  if (!s.Step()) return {};
  const json item = json::parse(s.Text(0), nullptr, false);
  if (!item.is_object() || !item.contains("prod_id")) return {};
  return item["prod_id"].is_string() ? item["prod_id"].get<std::string>() : item["prod_id"].dump();
}

std::string PcnToday() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

json DossierPcn(TPeerServer::Impl& impl, const json& env) {
  const json body = env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : json();
  TPeerPcnPlan plan;
  size_t number = 0;
  {
    std::lock_guard g(impl.Mutex);
    impl.PcnBodies.push_back(body);
    number = impl.PcnBodies.size();
    plan = impl.PcnPlan;
  }
  if (!PcnBodyValid(body)) return PcnRefusal(impl, "bad notification request");
  if (plan.Kind == TPeerPcnPlan::TKind::NotJson) return impl.Answer("Ok", json("<html>Bad gateway</html>"));
  if (plan.Kind == TPeerPcnPlan::TKind::Refused) {
    json r = json::object();
    r["status"] = "Error";
    r["message"] = "The notification system refused the company";
    return impl.Answer("Ok", std::move(r));
  }
  const std::string lic = body["lic"], file = body["file"];
  const std::string code = PcnProductCode(impl, file, lic, body["ids"][0].get<std::string>());
  if (code.empty()) return PcnRefusal(impl, "no such item");
  std::string uuid = body["uuid"];
  if (uuid.empty()) uuid = "5f1e0c2a-0000-4000-8000-" + std::string(12 - std::to_string(number).size(), '0') +
                           std::to_string(number);
  const std::string lang =
      !body["lang"].empty() && body["lang"][0].is_string() ? body["lang"][0].get<std::string>() : "CZ";
  json r = json::object();
  r["status"] = "Ok";
  if (body["s2s"] == 1) {
    json report = json::object();
    report["status"] = plan.S2SStatus;
    report["submission"] = "SUB-" + code + "-" + std::to_string(number);
    report["Report"] = plan.S2SReport ? "https://portal.example/report/" + std::to_string(number) : "";
    json table = json::object();
    table["h"] = json::array({"S2S", std::to_string(plan.S2SStatus)});
    table["items"] = json::array({json{{"c1", "submission"}, {"c2", report["submission"]}}});
    report["data"] = std::move(table);
    r["s2s"] = true;
    r["result"] = plan.S2SReportNotJson ? std::string("Portal unavailable") : report.dump();
  } else {
    const std::string name = plan.FileName.empty() ? "PCN_" + code + ".i6z" : plan.FileName;
    if (!plan.NoFile) {
      const std::string key = TPeerServer::Impl::FileKey("temp", ReferenceSchema, name);
      std::lock_guard g(impl.FilesMutex);
      impl.Files[key] = "PK dossier " + code + " " + uuid + " " + lang;
      impl.KeepFile(key);
    }
    r["result"] = name;
  }
  r["uuid"] = uuid;
  r["id"] = code;
  r["date"] = PcnToday();
  r["lang"] = lang;
  return impl.Answer("Ok", std::move(r));
}

}  // namespace

void RegisterPcnKind(TPeerServer::Impl& impl) {
  impl.Functions["dossierpcn"] = [&impl](const json& env) { return DossierPcn(impl, env); };
}

void TPeerServer::SetPcnPlan(TPeerPcnPlan plan) {
  std::lock_guard g(impl_->Mutex);
  impl_->PcnPlan = std::move(plan);
}

std::vector<nlohmann::ordered_json> TPeerServer::PcnRequests() const {
  std::lock_guard g(impl_->Mutex);
  return impl_->PcnBodies;
}

}  // namespace ulvek::peer
