// The remote service command "ufi": the stand-in accepts the codes held in
// its table "ufi" (any schema) and answers "Invalid" for any other. Other
// service commands keep the plain answer: "result" is the command's "p1".

#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {

void RegisterUfiKinds(TPeerServer::Impl& impl) {
  impl.Functions["service"] = [&impl](const json& env) {
    const json data = env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : json();
    json r = json::object();
    r["status"] = "Ok";
    r["result"] = data.is_object() && data.contains("p1") ? data["p1"] : json("");
    if (data.is_object() && data.value("cmd", std::string()) == "ufi" && data["p1"].is_string()) {
      const std::string code = data["p1"];
      bool known = false;
      {
        std::lock_guard g(impl.DbMutex);
        Stmt s(impl.Db, "select data from rows where tbl='ufi' and state<>0");
        while (!known && s.Step()) {
          const json row = json::parse(s.Text(0), nullptr, false);
          known = row.is_object() && row.contains("ufi") && row["ufi"] == code;
        }
      }
      r["result"] = known ? "Ok" : "Invalid";
    }
    return impl.Answer("Ok", r);
  };
}

}  // namespace ulvek::peer
