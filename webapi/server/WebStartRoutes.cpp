/*
 * Answers the two requests a browser client starts with: "init" delivers texts, columns, files and
 * hazard statements, and "login" checks a user and opens a session. Init works without a session
 * but then leaves the columns and files empty. Login passes through the throttle, asks the central
 * server, derives the right letters and visible companies, stores them in the session store and
 * sends the token as a cookie. Init later reads that session to decide which files to list. The
 * helpers below build the JSON parts from the registry tables, and stored documents pass through
 * RemoveSecretMembers before login sends them.
 */
#include "webapi/server/WebStartRoutes.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <exception>
#include <set>

#include "data/base/UlvekLog.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/InfoTexts.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "data/settings/UserRights.h"
#include "server/DataModule.h"
#include "server/Login.h"
#include "server/WebLogin.h"
#include "webapi/server/HttpServer.h"
#include "webapi/server/RestServer.h"
#include "webapi/server/WebRouteSupport.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The most times RouteLogin asks the central server for one login; the throttle counts them
// together as a single attempt.
constexpr int kLoginAttempts = 3;

// A file that cannot be opened reads as empty text, which the callers treat like an empty file.
RawUTF8 ReadClientFile(const TUlvekRestServer& server, const char* relative) {
  QFile f(server.WebFolder() + QString::fromLatin1(relative));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// A whole number of a JSON value (numbers and number texts); 0 otherwise.
int64_t StartNumberOf(const json* v) {
  // Lookups of absent members hand in a null pointer, so a missing setting counts as 0.
  if (!v) return 0;
  if (v->is_number_integer()) return v->get<int64_t>();
  // Fractions are cut toward zero: 2.9 gives 2.
  if (v->is_number()) return int64_t(v->get<double>());
  if (v->is_string()) {
    const auto ids = WebSettingIds(v->get<std::string>());
    return ids.empty() ? 0 : ids.front();
  }
  return 0;
}

// The client's own translate.json names the texts to look up. Without a usable list the result is
// an empty array; with one it is an object from name to text, in which names without a row are
// absent.
json TranslationsOf(TUlvekRestServer& server, const RawUTF8& language) {
  const json keys = ParseJson<json>(ReadClientFile(server, "api/json/translate.json"), nullptr, false);
  if (!keys.is_array() || keys.empty()) return json::array();
  TTexts names;
  for (const json& k : keys)
    if (k.is_string()) names.push_back(k.get<std::string>());
  json result = json::object();
  TAllData* all = GetAllData();
  if (!all || names.empty()) return result;
  auto rows = all->GetTranslations(names, 0, language);
  // Result rows count from 1, not 0, and rows may be null when the query gives nothing.
  for (int r = 1; rows && r <= rows->RowCount(); ++r)
    result[RawUTF8(rows->GetU(r, "n"))] = RawUTF8(rows->GetU(r, "t"));
  return result;
}

// The dashes stand only while there is no table or no row; once a first row exists, its three
// values replace them, even empty ones.
json SupportOf() {
  json s = json{{"title", "-"}, {"email", "-"}, {"tel", "-"}};
  auto ds = RegistryDataSet(ldWebTitle);
  if (!ds) return s;
  ds->EnsureTable();
  TSqlStatement st(ds->DB(), "select JsonGet(Data,'title'), JsonGet(Data,'mail'), JsonGet(Data,'tel') from " +
                                 ds->TableName + " order by ROWID limit 1");
  if (!st.Step()) return s;
  std::string title(st.ColumnText(0));
  // The stored title may hold a backslash followed by the letter n as two characters; each such
  // pair becomes one real line break, and the search resumes behind it.
  for (size_t p = title.find("\\n"); p != std::string::npos; p = title.find("\\n", p + 1)) title.replace(p, 2, "\n");
  s["title"] = title;
  s["email"] = std::string(st.ColumnText(1));
  s["tel"] = std::string(st.ColumnText(2));
  return s;
}

// The data documents of every row of a table, each with its "id".
json TableDocuments(LoadData table, std::initializer_list<std::string_view> leaveOut = {}) {
  json list = json::array();
  auto ds = RegistryDataSet(table);
  if (!ds) return list;
  ds->EnsureTable();
  std::set<int64_t> seen;
  TSqlStatement st(ds->DB(), "select ID, Data from " + ds->TableName + " order by ROWID");
  while (st.Step()) {
    const int64_t id = st.ColumnInt64(0);
    json doc = ParseStoredJSON(st.ColumnText(1));
    // The first usable row of an ID wins. The document is checked before the ID is noted, so an
    // empty or broken row does not block a later good one with the same ID.
    if (!doc.is_object() || doc.empty() || !seen.insert(id).second) continue;
    // The table's ID replaces an "id" inside the document; SessionCompanies relies on it being
    // present and whole.
    doc["id"] = id;
    RemoveSecretMembers(doc, leaveOut);
    list.push_back(std::move(doc));
  }
  return list;
}

json SetupOf(TUlvekRestServer& server) {
  json setup = json{{"ServerID", "Test"}, {"Port", "%"},   {"WebColumns", "[%]"}, {"WebCompany", "[%]"},
                    {"WebFile", "%"},     {"EnClass", "%"}, {"Active", true}};
  TUlvekHttpServer& owner = server.Owner();
  // A settings provider marks the server as run by its owner, which then supplies id and port.
  // Otherwise the port comes from the data module's settings and the ServerID stays "Test"; if
  // neither gives a port, "80" is reported.
  const bool service = static_cast<bool>(owner.SettingsProvider);
  RawUTF8 port;
  if (service) {
    setup["ServerID"] = owner.ServerId;
    port = owner.Port();
  } else if (TDataModul* module = DataModul) {
    port = module->AppSetting.HTTPPort;
  }
  setup["WebCompany"] = server.GetWebSetting(ldCompany);
  setup["WebColumns"] = server.GetWebSetting(ldWebColumns);
  setup["WebFile"] = server.GetWebSetting(ldFiles);
  setup["Port"] = port.empty() ? RawUTF8("80") : port;
  setup["EnClass"] = server.GetWebSetting(10);
  return setup;
}

// The user of a login answer as the desktop's login keeps him: what decides
// which companies he may see.
TUser WebLoginUser(const json& user) {
  TUser u;
  // Only the company list is carried over; the other fields keep their defaults.
  u.Companies = UserCompanyIds(user);
  return u;
}

// The companies a new session may see: those of the companies table and of
// the register files that the user may see as on the desktop, and that the
// server exposes.
std::set<int64_t> SessionCompanies(const TUser& user, const TWebExposure& exposure,
                                   const std::vector<TWebFileRow>& files) {
  // Candidates are gathered from three sources first and filtered once afterwards, so a company
  // found only in a register file or in the user's own list passes the same tests as one from the
  // table.
  std::set<int64_t> companies;
  for (const json& c : TableDocuments(ldCompany)) companies.insert(c["id"].get<int64_t>());
  for (const TWebFileRow& f : files) companies.insert(f.Company);
  for (int32_t id : user.Companies) companies.insert(id);
  // A company stays only if its id is positive, the user has access and the server exposes it;
  // this also removes the 0 of files without a company.
  std::erase_if(companies, [&](int64_t id) {
    return id <= 0 || !UserHasAccessTo(user, id) || !exposure.ExposesCompany(id);
  });
  return companies;
}

void RouteInit(TUlvekRestServer& server, TRouteContext& c) {
  FindRequestSession(server, c);
  const bool withSession = c.Session.has_value();
  // The members are preset so that the answer keeps its basic shape when a later step throws; the
  // handler below then sets the status to 400 and sends what was filled in so far.
  json doc = json{{"status", 200}, {"locale", "cs"}, {"translate", json::array()}, {"columns", json::array()},
                  {"files", json::array()}, {"p", json::object()}, {"h", json::object()}, {"copyright", ""},
                  {"timestamp", 0}};
  const std::vector<TWebFileRow> files = ReadWebFileRows();
  const TWebExposure exposure = ReadWebExposure(server, files);
  try {
    tState* state = AppState();
    const json settings = state ? state->GetSettings() : json::object();
    doc["copyright"] = StringToUTF8Text(GetCopyrightText(GetAllData()));
    doc["timestamp"] = QDateTime::currentSecsSinceEpoch();
    doc["locale"] = server.LanguageName(c.Language);
    if (withSession) {
      // what only a logged-in browser reads
      doc["license"] = state ? state->GetCustomerId() : RawUTF8();
      doc["domain"] = WebValueText(FindMemberNoCase(settings, "domain"));
      doc["urlprefix"] = WebValueText(FindMemberNoCase(settings, "urlprefix"));
    }
    doc["translate"] = TranslationsOf(server, c.Language);
    doc["support"] = SupportOf();
    if (withSession) {
      doc["columns"] = WebColumnsJSON(server, c.Language);
      json list = json::array();
      for (const TWebFileRow& f : files) {
        // A file must be exposed by the server and belong to a company this session may see;
        // either test alone would list too much.
        if (!exposure.ExposesFile(f) || !c.Session->MaySee(f.Company)) continue;
        list.push_back(json{{"id", f.Id}, {"name", f.Name}, {"company", CompanyDisplayName(f.Company)}, {"cid", f.Company}});
      }
      doc["files"] = std::move(list);
    }
    doc["ilno"] = true;
    doc["h"] = StatementsJSON("h", c.Language);
    doc["p"] = StatementsJSON("p", c.Language);
    doc["ghs"] = GHSTypesJSON(c.Language);
    doc["verze"] = WebClientVersion(server);
    doc["server"] = "89";
    const json* smtp = FindMemberNoCase(settings, "smtp");
    // Only whether mail is configured is told, not the setting itself. True, 1 and the text "1"
    // give true; false, 0 and a missing member give false.
    doc["smtp"] = smtp && ((smtp->is_boolean() && smtp->get<bool>()) || StartNumberOf(smtp) != 0);
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllWarning, std::string("web route init: ") + e.what());
    doc["status"] = 400;
  }
  // The replace handler puts a substitute character for invalid UTF-8 in stored texts, where the
  // default handling of dump would throw.
  c.AnswerJson(doc.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Each way of failing, from unreadable input to missing rights, gives the same empty answer and
// sets no cookie. The order matters: the attempt is counted before the central server is asked,
// settled after its answer, and the session is opened last.
void RouteLogin(TUlvekRestServer& server, TRouteContext& c) {
  const json value = ParseJson<json>(DecodeBase64Value(c.Param("VALUE")), nullptr, false);
  const RawUTF8 name = WebValueText(FindMemberNoCase(value, "User"));
  const RawUTF8 password = WebValueText(FindMemberNoCase(value, "Password"));
  if (!value.is_object() || name.empty() || password.empty()) return c.AnswerJson({});
  // From here the attempt counts as a refusal until Succeeded or Unanswered is called with it, so
  // a new early return below must consider which of them applies.
  const TLoginThrottle::TAttempt counted = server.LoginThrottle().Begin(name, c.Request.remote_addr);
  if (!counted) return c.AnswerJson({});
  // asked again only when the central server did not answer: a refusal
  // repeated would count against the account's lockout
  TWebLoginAnswer answer;
  for (int attempt = 0; attempt < kLoginAttempts && !answer.Answered; ++attempt)
    answer = RequestWebLoginAnswer(nullptr, name, password);
  json user = ParseJson<json>(answer.User, nullptr, false);
  // No user document means refused or unreachable. A refusal leaves the count standing; silence
  // after the last try takes it back, so an outage does not lock accounts.
  if (!user.is_object() || user.empty()) {
    if (!answer.Answered) server.LoginThrottle().Unanswered(counted);
    return c.AnswerJson({});
  }
  // The password was right, so the throttle is settled before the rights are looked at; a user
  // without web rights is turned away without counting as a failed login.
  server.LoginThrottle().Succeeded(counted);
  const json letters = WebRightLetters(StartNumberOf(FindMemberNoCase(user, "userlevel")));
  if (letters.empty()) return c.AnswerJson({});
  user["typ"] = letters;
  std::string rights;
  for (const json& l : letters) rights += l.get<std::string>();
  const bool administrator = rights.find('A') != std::string::npos;
  // Only administrators receive the configuration tables along with their user document.
  if (administrator) {
    user["webcolumns"] = json::array();
    user["setup"] = json::array();
    user["file"] = json::array();
    user["company"] = json::array();
    user["webcolumns"] = TableDocuments(ldWebColumns);
    user["setup"] = json::array({SetupOf(server)});
    user["file"] = TableDocuments(ldFiles);
    // the portal key and the notification system's password stay here
    user["company"] = TableDocuments(ldCompany, {"s2skey", "chcp"});
  }
  // Runs after the tables are added and before the document is written out, so it covers the
  // central server's user data and the nested setup alike.
  RemoveSecretMembers(user);
  const std::vector<TWebFileRow> files = ReadWebFileRows();
  // The session keeps the letters and companies as they are now; later changes to the user's
  // rights take effect at the next login.
  TWebSession session;
  session.User = name;
  session.Rights = rights;
  session.Companies = SessionCompanies(WebLoginUser(user), ReadWebExposure(server, files), files);
  const std::string token = server.Sessions().Create(std::move(session));
  // The session token travels only in this header; the JSON body does not contain it.
  c.Response.set_header("Set-Cookie", TWebSessionStore::CookieOf(token, c.Secure));
  c.AnswerJson(user.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The listed parts match anywhere in the name and in any ASCII case, so "UserPasswordHash" is
// secret. "pass" and "pwd" must be the whole name, since as parts they would also hit words like
// "compass". Names that fit neither, such as "s2skey", have to be passed to RemoveSecretMembers by
// the caller.
bool SecretName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  for (const char* part : {"password", "passwd", "heslo", "hash", "salt", "token", "secret", "md5key"})
    if (lower.find(part) != std::string::npos) return true;
  return lower == "pass" || lower == "pwd";
}

}  // namespace

// The handlers hold the server by reference, so it has to outlive the routes registered here.
void AddStartRoutes(TUlvekRestServer& server) {
  server.AddRoute("init", [&server](TRouteContext& c) { RouteInit(server, c); });
  server.AddRoute("login", [&server](TRouteContext& c) { RouteLogin(server, c); });
}

// The product name and the data sheet columns come first and are present even when nothing is
// configured; the configured columns follow.
json WebColumnsJSON(TUlvekRestServer& server, const RawUTF8& language) {
  json list = json::array();
  TColumnsInfo columns;
  LoadTableColumns(GetAllData(), columns, "table", language);
  list.push_back(json{{"key", "nazev_prod"},
                      {"title", StringToUTF8Text(ColumnCaption(columns, "nazev_prod"))},
                      {"width", 220},
                      {"sort", true},
                      {"multirow", false},
                      {"typ", "c"}});
  const QString sheet = ColumnCaption(columns, "bl");
  list.push_back(json{{"key", "msds"},
                      {"title", StringToUTF8Text(sheet)},
                      {"width", CaptionWidth(sheet, 110)},
                      {"sort", false},
                      {"multirow", false},
                      {"typ", "c"}});
  const std::vector<int64_t> ids = WebSettingIds(server.GetWebSetting(ldWebColumns));
  auto ds = RegistryDataSet(ldWebColumns);
  if (ids.empty() || !ds) return list;
  ds->EnsureTable();
  // One query per id keeps the columns in the order of the setting, which a single query over the
  // whole list would not promise. Ids without a row or with an unreadable document are skipped.
  for (int64_t id : ids) {
    TSqlStatement st(ds->DB(), "select Data from " + ds->TableName + " where ID=? limit 1");
    st.Bind({id});
    if (!st.Step()) continue;
    const json row = ParseStoredJSON(st.ColumnText(0));
    if (!row.is_object()) continue;
    list.push_back(json{{"key", WebValueText(FindMemberNoCase(row, "n"))},
                        {"title", WebValueText(FindMemberNoCase(row, "t"))},
                        {"width", StartNumberOf(FindMemberNoCase(row, "w"))},
                        {"sort", StartNumberOf(FindMemberNoCase(row, "s")) == 1},
                        {"multirow", StartNumberOf(FindMemberNoCase(row, "m")) == 1},
                        {"typ", WebValueText(FindMemberNoCase(row, "typ"))}});
  }
  return list;
}

json StatementsJSON(const RawUTF8& kind, const RawUTF8& language) {
  json map = json::object();
  auto ds = RegistryDataSet(ldGHSHP);
  if (!ds || kind.empty()) return map;
  std::string upper = kind, lower = kind;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  // The kind is looked up in both cases: "h" selects the rows whose typ is 'h' or 'H'.
  auto rows = ds->SelectInLanguage({"typ"}, false, "", "", language, "", qfIn, {"veta", "t"},
                                   {"('" + lower + "','" + upper + "')"});
  for (int r = 1; rows && r <= rows->RowCount(); ++r) {
    const RawUTF8 code(rows->GetU(r, "veta"));
    // Rows without a code are skipped, and when a code comes twice the later row's text stays.
    if (!code.empty()) map[code] = RawUTF8(rows->GetU(r, "t"));
  }
  return map;
}

json GHSTypesJSON(const RawUTF8& language) {
  json map = json::object();
  auto ds = RegistryDataSet(ldTranslator);
  if (!ds) return map;
  auto rows = ds->SelectByN({"ghstypes"}, language, "v");
  if (!rows || !rows->HasRows()) return map;
  const json captions = ParseStoredJSON(rows->GetU(1, "v"));
  if (!captions.is_array()) return map;
  // Index 0 becomes "GHS01" and index 8 "GHS09". The limit of nine fits the single digit after
  // "GHS0"; a tenth caption would yield "GHS010".
  for (size_t i = 0; i < captions.size() && i < 9; ++i)
    map["GHS0" + std::to_string(i + 1)] = WebValueText(&captions[i]);
  return map;
}

// The file's text is trimmed, so a line break at its end does no harm, and gets the prefix unless
// it already contains it: "12" becomes "v#12", and a missing file gives just "v#".
RawUTF8 WebClientVersion(const TUlvekRestServer& server) {
  const QString text = QString::fromUtf8(ReadClientFile(server, "version")).trimmed();
  RawUTF8 version = StringToUTF8Text(text);
  if (version.find("v#") == std::string::npos) version = "v#" + version;
  return version;
}

// A company named Alfa whose "p" is Brno reads "Alfa (Brno)"; without "p" the brackets are left
// out, and an unknown id gives an empty name.
RawUTF8 CompanyDisplayName(int64_t companyId) {
  auto ds = RegistryDataSet(ldCompany);
  if (!ds) return {};
  ds->EnsureTable();
  TSqlStatement st(ds->DB(),
                   "select JsonGet(Data,'n'), JsonGet(Data,'p') from " + ds->TableName + " where ID=? limit 1");
  st.Bind({companyId});
  if (!st.Step()) return {};
  RawUTF8 name(st.ColumnText(0));
  const std::string_view branch = st.ColumnText(1);
  if (!branch.empty()) name += " (" + std::string(branch) + ")";
  return name;
}

// Only the first word counts, at 7 per character, and leading spaces are ignored. With a minimum
// of 110, a word of 10 letters stays at 110 and one of 20 letters gives 140.
int CaptionWidth(const QString& caption, int minimum) {
  const QString word = caption.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
  return std::max(minimum, 7 * int(word.size()));
}

// The ur constants are bit positions, not masks. The stronger rights are tested first and include
// the weaker letters, so a plain level with only the urWebEdit bit gives just "E". A level of 0
// gives an empty list, on which RouteLogin refuses the session.
json WebRightLetters(int64_t level) {
  auto has = [&](int bit) { return (level >> bit) & 1; };
  if (has(urAdmin)) return json::array({"A", "E", "G"});
  if (has(urAdmUsers)) return json::array({"E", "G"});
  json letters = json::array();
  if (has(urWebEdit)) letters.push_back("E");
  if (has(urWebDownload)) letters.push_back("G");
  return letters;
}

// Works in place through nested objects and arrays. A dropped member goes with everything below
// it, so only kept values are descended into.
void RemoveSecretMembers(json& doc, std::initializer_list<std::string_view> furtherNames) {
  if (doc.is_array()) {
    for (json& v : doc) RemoveSecretMembers(v, furtherNames);
    return;
  }
  if (!doc.is_object()) return;
  for (auto it = doc.begin(); it != doc.end();) {
    const std::string& key = it.key();
    bool drop = SecretName(key);
    // These names must match exactly, case included, unlike those SecretName judges.
    for (std::string_view n : furtherNames) drop = drop || key == n;
    if (drop) {
      // Erasing invalidates the iterator and the key reference, so the loop goes on from the
      // returned position and does not advance again, which would skip the following member.
      it = doc.erase(it);
    } else {
      RemoveSecretMembers(it.value(), furtherNames);
      ++it;
    }
  }
}

}  // namespace ulvek
