// Saves of users with a password change (the file operation "user" of an
// "updatedata"): the old password's MD5 and hash in "uf" are checked against
// the account of the saved row, a mismatch is answered with HTTP 401 and
// stores nothing; once the row is stored the account takes the new hash of
// "nf", so that the next login with the new password succeeds. A new user
// ("a") gets an account under its stored row. Only hashes arrive here.

#include <optional>

#include "data/codec/Digests.h"
#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

struct TUserOp {
  std::string Cmd;
  int64_t Comp = 0;
  std::vector<std::string> Old, New;
};

std::vector<std::string> Texts(const json& v) {
  std::vector<std::string> out;
  if (v.is_array())
    for (const json& t : v)
      if (t.is_string()) out.push_back(t.get<std::string>());
  return out;
}

std::vector<TUserOp> UserOps(const json& env) {
  std::vector<TUserOp> ops;
  if (!env.contains("upload") || !env["upload"].is_array()) return ops;
  for (const json& o : env["upload"]) {
    if (!o.is_object() || o.value("typ", std::string()) != "user") continue;
    TUserOp op;
    op.Cmd = o.value("cmd", std::string());
    op.Comp = o.contains("comp") && o["comp"].is_number_integer() ? o["comp"].get<int64_t>() : 0;
    op.Old = Texts(o.contains("uf") ? o["uf"] : json());
    op.New = Texts(o.contains("nf") ? o["nf"] : json());
    ops.push_back(std::move(op));
  }
  return ops;
}

// The account (user, hash, md5 key) of a stored user row of the customer.
struct TRowAccount {
  std::string User, Hash, Md5Key;
};
std::optional<TRowAccount> AccountOfRow(TPeerServer::Impl& impl, const std::string& lic, int64_t lowId) {
  Stmt s(impl.Db,
         "select user,hash,md5key from accounts where lic=?1 and (json_extract(row,'$.id') & 4294967295)=?2");
  s.Bind(1, lic).Bind(2, lowId & 0xFFFFFFFF);
  if (!s.Step()) return std::nullopt;
  return TRowAccount{s.Text(0), s.Text(1), s.Text(2)};
}

}  // namespace

int CheckUserPasswordOperations(TPeerServer::Impl& impl, const json& env, std::string& why) {
  const std::string lic = env.contains("lic") ? LicText(env["lic"]) : std::string();
  std::lock_guard g(impl.DbMutex);
  for (const TUserOp& op : UserOps(env)) {
    if (op.New.size() != 1 || op.New[0].size() != 64) {
      why = "a password change without the new hash";
      return 403;
    }
    if (op.Cmd != "r") continue;
    const auto account = AccountOfRow(impl, lic, op.Comp);
    // the MD5 is known only until the first change made with hashes alone
    const bool ok = account && op.Old.size() == 2 && ConstantTimeEqual(account->Hash, op.Old[1]) &&
                    (account->Md5Key.empty() || ConstantTimeEqual(account->Md5Key, PeerMd5Key(op.Old[0])));
    if (!ok) {
      why = "the old password does not match";
      return 401;
    }
  }
  return 0;
}

void ApplyUserAccounts(TPeerServer::Impl& impl, const json& env, const json& tables) {
  const std::string lic = env.contains("lic") ? LicText(env["lic"]) : std::string();
  const std::vector<TUserOp> ops = UserOps(env);
  std::lock_guard g(impl.DbMutex);
  for (const json& t : tables) {
    if (!t.is_object() || LowerASCII(t.value("table", std::string())) != "users" || !t.contains("rows")) continue;
    for (const json& row : t["rows"]) {
      const int64_t id = row.value("id", int64_t(0));
      json data = row.contains("data") && row["data"].is_string()
                      ? json::parse(row["data"].get<std::string>(), nullptr, false)
                      : json::object();
      if (!data.is_object() || row.value("state", int64_t(1)) == 0) continue;
      const std::string user = data.value("username", std::string());
      const json accountRow = json{{"id", id}, {"data", data}};
      const auto account = AccountOfRow(impl, lic, id);
      const TUserOp* change = nullptr;
      for (const TUserOp& op : ops)
        if ((op.Cmd == "r" && account && (op.Comp & 0xFFFFFFFF) == (id & 0xFFFFFFFF)) || (op.Cmd == "a" && !account))
          change = &op;
      if (account) {
        Stmt up(impl.Db,
                "update accounts set user=?3, row=?4, hash=coalesce(?5,hash), md5key=case when ?5 is null then "
                "md5key else '' end where lic=?1 and user=?2");
        up.Bind(1, lic).Bind(2, account->User).Bind(3, user).Bind(4, accountRow.dump());
        if (change) up.Bind(5, change->New[0]);
        else up.BindNull(5);
        up.Step();
      } else if (change) {
        Stmt put(impl.Db, "insert or replace into accounts(lic,user,hash,md5key,row) values(?1,?2,?3,'',?4)");
        put.Bind(1, lic).Bind(2, user).Bind(3, change->New[0]).Bind(4, accountRow.dump());
        put.Step();
      }
    }
  }
}

}  // namespace ulvek::peer
