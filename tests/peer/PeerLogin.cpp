// The stand-in server's logins ("api/login/"): the signed login token is
// checked against the peer's own account table, which holds the salted
// password hash and a salted digest of the password's MD5, never the
// password. The synchronised "users" table carries no password data.

#include <openssl/evp.h>

#include <QString>

#include "data/codec/Digests.h"
#include "data/text/CodePage1250.h"
#include "tests/peer/PeerImpl.h"
#include "tests/peer/PeerSampleFiles.h"

namespace ulvek::peer {
namespace {

// The hash the client sends: PBKDF2-HMAC-SHA256 over the UTF-8 password with
// the program's salt, 20,000 rounds, lower-case hex.
std::string PeerPasswordHash(const std::string& password) {
  // The salt must be the one the client uses, because login compares this result directly with the
  // hash in the token.
  const std::string salt = CurrentSecrets()->PasswordHashSalt;
  unsigned char out[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 20000,
                        EVP_sha256(), sizeof out, out) != 1)
    throw std::runtime_error("peer: password hash failed");
  // 32 bytes give 64 hex digits.
  return HexLower(out, sizeof out);
}

// The code page matters for letters outside ASCII: a "c" with caron is two bytes in UTF-8 but one
// in Windows-1250, so the MD5 differs. The upper case matters too, since PeerMd5Key digests the
// hex text itself.
std::string PeerPasswordMd5(const std::string& password) {
  const std::string bytes = ToWindows1250(QString::fromUtf8(password.data(), static_cast<qsizetype>(password.size())));
  return HexUpper(Md5({bytes}));
}

std::string ClaimText(const json& claims, const char* name) {
  const auto it = claims.find(name);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The two stored digests are only compared with; Row is what a successful login hands back to the
// client.
struct TAccount {
  std::string Hash, Md5Key;
  json Row;
};

// Gives nothing when there is no such account or when its stored row is not a JSON object. The
// lock ends with this call, which lets the handler take DbMutex again later for the lost password
// entry.
std::optional<TAccount> FindAccount(TPeerServer::Impl& impl, const std::string& lic, const std::string& user) {
  std::lock_guard g(impl.DbMutex);
  Stmt s(impl.Db, "select hash,md5key,row from accounts where lic=?1 and user=?2");
  s.Bind(1, lic).Bind(2, user);
  if (!s.Step()) return std::nullopt;
  TAccount a{s.Text(0), s.Text(1), json::parse(s.Text(2), nullptr, false)};
  if (!a.Row.is_object()) return std::nullopt;
  return a;
}

}  // namespace

// The MD5 claim of a password (upper-case hex over its Windows-1250 text),
// kept only as a salted digest.
std::string PeerMd5Key(const std::string& md5) {
  // The salt and the "md5:" label are part of the digested text, so a change to either makes the
  // stored keys of existing accounts stop matching.
  return HexLower(Sha256({CurrentSecrets()->PasswordHashSalt, "md5:", md5}));
}

// An account with the same customer and user is replaced as a whole, hashes and row together. The
// slow hashing is done before the lock, so other database work does not wait for its 20,000
// rounds.
void TPeerServer::PutAccount(const std::string& lic, const std::string& user, const std::string& password,
                             const nlohmann::ordered_json& row) {
  const std::string hash = PeerPasswordHash(password);
  const std::string md5Key = PeerMd5Key(PeerPasswordMd5(password));
  std::lock_guard g(impl_->DbMutex);
  Stmt put(impl_->Db, "insert or replace into accounts(lic,user,hash,md5key,row) values(?1,?2,?3,?4,?5)");
  put.Bind(1, lic).Bind(2, user).Bind(3, hash).Bind(4, md5Key).Bind(5, row.dump());
  put.Step();
}

// Creates the accounts table that PutAccount writes to, so it has to run before accounts are
// loaded. Tables that exist already keep their rows.
void RegisterLoginKinds(TPeerServer::Impl& impl) {
  impl.Exec(
      "create table if not exists accounts(lic text not null, user text not null, hash text not null, "
      "md5key text not null, row text not null, primary key(lic, user));"
      "create table if not exists lostpasswords(id integer primary key, lic text, user text, mail text, "
      "granted integer);");
  // login tokens are signed with the login secret (the bearer token with the transport's)
  struct TLoginVerifier {
    // Guards the one verifier that all login calls share; the decoded content is local to each
    // call.
    std::mutex Mutex;
    TJwtS3512 Verifier{CurrentSecrets()->LoginSigningSecret, 20000,
                       TJwtClaims{jrcIssuer, jrcSubject, jrcAudience, jrcExpirationTime, jrcJwtID},
                       std::vector<std::string>{}, 120 * 60};
  };
  // Shared because the handler outlives this function, and because a mutex cannot be copied into a
  // handler that must itself be copyable.
  auto verifier = std::make_shared<TLoginVerifier>();
  impl.Kinds["login"] = [&impl, verifier](TPeerServer::Impl::TCall& call) {
    const json env = json::parse(call.Body, nullptr, false);
    // Recorded before any check, so refused calls also show their function name in the entry.
    call.Entry.Function = env.is_object() && env.contains("function") && env["function"].is_string()
                              ? env["function"].get<std::string>()
                              : std::string();
    const json data = env.is_object() && env.contains("data") && env["data"].is_array() && !env["data"].empty()
                          ? env["data"][0]
                          : json();
    const std::string value =
        data.is_object() && data.contains("value") && data["value"].is_string() ? data["value"].get<std::string>() : "";
    TJwtContent content;
    // A body that is not JSON ends here as well: its function name and value are both empty, which
    // leads to the 401 below.
    bool valid = call.Entry.Function == "login" && !value.empty();
    if (valid) {
      std::lock_guard g(verifier->Mutex);
      // The value arrives without the token's header, which is put in front before the signature
      // is checked: a value "payload.signature" is verified as "header.payload.signature".
      valid = verifier->Verifier.Verify(TJwtS3512::HeaderBase64Dot() + value, &content) == TJwtResult::Valid;
    }
    if (!valid) {
      impl.Reply(call.Req, call.Res, impl.Failure(401, "no valid login token"), 401);
      return;
    }
    const json& claims = content.Payload;
    const std::string subject = ClaimText(claims, "sub");
    // Customer and user come from the signed claims, not from the envelope around them, so the
    // lookup rests on what the signature covers.
    const auto account = FindAccount(impl, ClaimLic(claims), ClaimText(claims, "user"));
    if (subject == "login") {
      // an account whose password was changed with hashes alone has no MD5 to compare
      const bool ok = account && ConstantTimeEqual(account->Hash, ClaimText(claims, "password")) &&
                      (account->Md5Key.empty() || ConstantTimeEqual(account->Md5Key, PeerMd5Key(ClaimText(claims, "md5"))));
      // A failed login is still an "Ok" answer, with an empty list instead of the account's row.
      // An unknown user and a wrong password look the same to the client.
      impl.Reply(call.Req, call.Res, impl.Answer("Ok", ok ? json::array({account->Row}) : json::array()));
      return;
    }
    if (subject == "lostpassword") {
      const json* mail = nullptr;
      if (account && account->Row.contains("data") && account->Row["data"].is_object() &&
          account->Row["data"].contains("mail"))
        mail = &account->Row["data"]["mail"];
      // Upper and lower case of ASCII letters do not matter. An account without a mail is never
      // granted, even if the claim is empty too.
      const bool ok = mail && mail->is_string() && !mail->get<std::string>().empty() &&
                      LowerASCII(mail->get<std::string>()) == LowerASCII(ClaimText(claims, "mail"));
      {
        // Refused requests are written down as well, with "granted" 0, so LostPasswordRequests
        // lists every attempt that reaches this branch.
        std::lock_guard g(impl.DbMutex);
        Stmt put(impl.Db, "insert into lostpasswords(lic,user,mail,granted) values(?1,?2,?3,?4)");
        put.Bind(1, ClaimLic(claims)).Bind(2, ClaimText(claims, "user")).Bind(3, ClaimText(claims, "mail"));
        put.Bind(4, static_cast<int64_t>(ok ? 1 : 0));
        put.Step();
      }
      // One message covers an unknown user, an account without a mail and a mail that does not
      // match.
      impl.Reply(call.Req, call.Res, ok ? impl.Answer("Ok", json::array()) : impl.Failure(404, "unknown user or mail"));
      return;
    }
    impl.Reply(call.Req, call.Res, impl.Failure(400, "unknown subject"));
  };
}

// Ordering by id gives the requests in the order they were inserted.
std::vector<TPeerLostPassword> TPeerServer::LostPasswordRequests() const {
  std::vector<TPeerLostPassword> list;
  std::lock_guard g(impl_->DbMutex);
  Stmt s(impl_->Db, "select lic,user,mail,granted from lostpasswords order by id");
  while (s.Step()) list.push_back({s.Text(0), s.Text(1), s.Text(2), s.Int(3) != 0});
  return list;
}

// Unlike the request handlers, this lets errors through: a missing file, broken JSON or a missing
// member throws, so bad sample data shows up at once.
void LoadSampleAccounts(TPeerServer& peer) {
  const TSampleFile* file = nullptr;
  for (const TSampleFile& f : SampleFiles())
    if (std::string_view(f.Name) == "accounts.json") file = &f;
  if (!file) throw std::runtime_error("peer: sample accounts missing");
  const json doc = json::parse(file->Text);
  const auto secrets = CurrentSecrets();
  for (const json& a : doc.at("accounts")) {
    // the guest account is the secrets module's, never written here
    const bool guest = a.value("guest", false);
    // For the guest entry the file needs neither "user" nor "password"; both come from the
    // secrets.
    const std::string user = guest ? secrets->GuestUser : a.at("user").get<std::string>();
    const std::string password = guest ? secrets->GuestPassword : a.at("password").get<std::string>();
    json row = a.at("row");
    // The row from the file cannot know the guest's name, so it is filled in here to agree with
    // the account's key.
    if (guest) row["data"]["username"] = user;
    peer.PutAccount(a.at("lic").get<std::string>(), user, password, row);
  }
}

}  // namespace ulvek::peer
