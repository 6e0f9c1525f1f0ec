// Mail through the stand-in server ("api/mail/", function "mail" with
// {"sender","recip","subj","content","confirmation","typ"}): the peer sends
// nothing out; it keeps each mail in its table "mails", so that tests read
// what the program sent (TPeerServer::Mails, or the request kind "peermails").
// A mail without a recipient is not sent: status 511, as the central server
// answers a mail it could not send.

#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

// Takes a mail request, checks it, stores it as one row of an SQLite table and answers with the
// row's id. One reader turns the rows back into mails and serves both the C++ call and the JSON
// listing, so the two cannot differ. Insert and read each hold DbMutex. RegisterMailKinds has to
// run first, because it creates the table that the others use.
const json& Body(const json& env) {
  static const json none;
  if (!env.is_object() || !env.contains("data") || !env["data"].is_array() || env["data"].empty()) return none;
  return env["data"][0];
}

// The search gives npos for an empty string too, so "" and " \t" are blank, while "a " is not.
bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

json MailJson(const TPeerMail& m) {
  json j = json::object();
  j["id"] = m.Id;
  j["lic"] = m.Lic;
  j["user"] = m.User;
  j["sender"] = m.Sender;
  j["recip"] = m.Recipient;
  j["subj"] = m.Subject;
  j["typ"] = m.Kind;
  j["confirmation"] = m.Confirmation;
  j["content"] = m.Content;
  j["received"] = m.Received;
  return j;
}

std::vector<TPeerMail> ReadMails(TPeerServer::Impl& impl) {
  std::vector<TPeerMail> mails;
  std::lock_guard g(impl.DbMutex);
  // The column numbers below follow the order of this select list, so change both together. Ids
  // grow with each insert, so the mails come in order of arrival.
  Stmt s(impl.Db,
         "select id,lic,user,sender,recipient,subject,kind,confirmation,content,received from mails order by id");
  while (s.Step()) {
    TPeerMail m;
    m.Id = s.Int(0);
    m.Lic = s.Text(1);
    m.User = s.Text(2);
    m.Sender = s.Text(3);
    m.Recipient = s.Text(4);
    m.Subject = s.Text(5);
    m.Kind = s.Int(6);
    m.Confirmation = s.Int(7) != 0;
    m.Content = s.Text(8);
    m.Received = s.Int(9);
    mails.push_back(std::move(m));
  }
  return mails;
}

void Mail(TPeerServer::Impl& impl, TPeerServer::Impl::TCall& call) {
  // Parsing without exceptions turns broken text into a value that is no object, which ends in the
  // 400 reply below.
  const json env = json::parse(call.Body, nullptr, false);
  if (env.is_object() && env.contains("function") && env["function"].is_string()) call.Entry.Function = env["function"];
  // This refers into env or to a static null value, so env must outlive it.
  const json& body = Body(env);
  const bool wellFormed = call.Entry.Function == "mail" && body.is_object();
  auto text = [&](const char* k) { return wellFormed && body.contains(k) && body[k].is_string(); };
  // The text checks come first: they fail unless body is an object, and each contains() guards the
  // lookup after it, since a const json must not be indexed with a missing key.
  if (!text("sender") || !text("recip") || !text("subj") || !text("content") || !body.contains("confirmation") ||
      !body["confirmation"].is_boolean() || !body.contains("typ") || !body["typ"].is_number_integer()) {
    impl.Reply(call.Req, call.Res, impl.Failure(400, "bad mail"), 400);
    return;
  }
  // Only the recipient must have content; an empty sender, subject or text is stored as it is.
  if (Blank(body["recip"].get<std::string>())) {
    impl.Reply(call.Req, call.Res, impl.Failure(511, "mail not sent: no recipient"), 511);
    return;
  }
  int64_t id = 0;
  {
    // The lock spans the insert and the id query, because the last row id belongs to the
    // connection and another insert in between would change it.
    std::lock_guard g(impl.DbMutex);
    Stmt put(impl.Db,
             "insert into mails(lic,user,sender,recipient,subject,kind,confirmation,content,received) "
             "values(?1,?2,?3,?4,?5,?6,?7,?8,?9)");
    // A missing customer or user does not refuse the mail; it is stored as empty text.
    put.Bind(1, env.contains("lic") ? LicText(env["lic"]) : std::string())
        .Bind(2, env.contains("user") && env["user"].is_string() ? env["user"].get<std::string>() : std::string())
        .Bind(3, body["sender"].get<std::string>())
        .Bind(4, body["recip"].get<std::string>())
        .Bind(5, body["subj"].get<std::string>())
        .Bind(6, body["typ"].get<int64_t>())
        .Bind(7, int64_t(body["confirmation"].get<bool>() ? 1 : 0))
        .Bind(8, body["content"].get<std::string>())
        .Bind(9, UnixMillisNow());
    put.Step();
    id = sqlite3_last_insert_rowid(impl.Db);
  }
  json answer = json::object();
  answer["id"] = id;
  impl.Reply(call.Req, call.Res, impl.Answer("Ok", answer));
}

}  // namespace

void RegisterMailKinds(TPeerServer::Impl& impl) {
  impl.Exec(
      "create table if not exists mails(id integer primary key autoincrement, lic text, user text, sender text, "
      "recipient text, subject text, kind integer, confirmation integer, content text, received integer);");
  // Both handlers keep a reference to impl, so it must outlive them.
  impl.Kinds["mail"] = [&impl](TPeerServer::Impl::TCall& call) { Mail(impl, call); };
  // The mails received so far, for tests that reach the peer only through
  // its address (the program "ulvek-peer"): the function "mails".
  impl.Kinds["peermails"] = [&impl](TPeerServer::Impl::TCall& call) {
    const json env = json::parse(call.Body, nullptr, false);
    if (env.is_object() && env.contains("function") && env["function"].is_string())
      call.Entry.Function = env["function"];
    if (call.Entry.Function != "mails") {
      impl.Reply(call.Req, call.Res, impl.Failure(400, "no request"), 400);
      return;
    }
    // Starting from an array makes the answer [] rather than null when there are no mails.
    json list = json::array();
    for (const TPeerMail& m : ReadMails(impl)) list.push_back(MailJson(m));
    impl.Reply(call.Req, call.Res, impl.Answer("Ok", std::move(list)));
  };
}

std::vector<TPeerMail> TPeerServer::Mails() const { return ReadMails(*impl_); }

}  // namespace ulvek::peer
