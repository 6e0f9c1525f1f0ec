// "searchfiles": the items of the customer's register files whose column
// holds the value, as rows "n" (company), "name" (register file), "prod_id"
// and "nazev_prod" into the client's temporary table. The value is a JSON
// array of statement codes or ids (any one of them matches, for lists such
// as "h" or the first member of each "items" entry too), the text "0" for
// the yes/no column "bkneed" (items without the flag), or a text matched
// exactly (case ignored) or, with "styp" 1, found inside the item's text.
// Left out: the files named in "fbdfiles" and, whatever the body says,
// every file of a company the calling user may not see (the user the token
// names, else the request's user, with the companies the accounts keep for
// him; an unknown caller sees nothing).

#include <algorithm>
#include <set>

#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

const json& SearchBody(const json& env) {
  static const json none;
  return env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : none;
}

bool SafeSearchKey(const std::string& key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

std::string ScalarText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (d == static_cast<double>(static_cast<int64_t>(d))) return std::to_string(static_cast<int64_t>(d));
    return v.dump();
  }
  if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
  return {};
}

// The texts an item's field holds: a list's members (of a list of lists
// the first member of each), else the one value.
std::vector<std::string> FieldTexts(const json& v) {
  std::vector<std::string> out;
  if (v.is_array()) {
    for (const json& part : v) {
      if (part.is_array()) {
        if (!part.empty()) out.push_back(ScalarText(part[0]));
      } else {
        out.push_back(ScalarText(part));
      }
    }
  } else if (v.is_string()) {
    // a list stored as its JSON text
    const json inner = json::parse(v.get<std::string>(), nullptr, false);
    if (inner.is_array()) return FieldTexts(inner);
    out.push_back(v.get<std::string>());
  } else if (!v.is_null()) {
    out.push_back(ScalarText(v));
  }
  return out;
}

bool Truthy(const json& row, const std::string& field) {
  if (!row.contains(field)) return false;
  const std::string t = ScalarText(row[field]);
  return !t.empty() && t != "0" && t != "false";
}

struct TSearch {
  std::string Column;
  std::string Value;
  bool TextSearch = false;
  std::set<std::string> Wanted;  // lower-cased texts
  bool IsList = false;

  bool Matches(const json& row) const {
    if (!row.is_object()) return false;
    if (Column == "bkneed") return Value == "0" ? !Truthy(row, Column) : Truthy(row, Column);
    if (!row.contains(Column)) return false;
    const std::vector<std::string> texts = FieldTexts(row[Column]);
    for (const std::string& t : texts) {
      const std::string lower = LowerASCII(t);
      if (TextSearch) {
        if (!Value.empty() && lower.find(LowerASCII(Value)) != std::string::npos) return true;
      } else if (Wanted.count(lower)) {
        return true;
      }
    }
    return false;
  }
};

// The companies the caller may see; none for an unknown caller, every one
// for a caller whose list is empty (nullopt).
std::optional<std::set<int64_t>> CallerCompanies(TPeerServer::Impl& impl, const std::string& lic,
                                                 const std::string& user, bool& known) {
  known = false;
  Stmt account(impl.Db, "select row from accounts where lic=?1 and user=?2");
  account.Bind(1, lic).Bind(2, user);
  if (!account.Step()) return std::set<int64_t>{};
  known = true;
  const json r = json::parse(account.Text(0), nullptr, false);
  const json* firmy = r.is_object() && r.contains("data") && r["data"].is_object() && r["data"].contains("firmy")
                          ? &r["data"]["firmy"]
                          : nullptr;
  if (!firmy || !firmy->is_array() || firmy->empty()) return std::nullopt;
  std::set<int64_t> companies;
  for (const json& c : *firmy)
    if (c.is_number_integer()) companies.insert(c.get<int64_t>());
  return companies;
}

json PeerSearchFiles(TPeerServer::Impl& impl, const json& env) {
  const json& body = SearchBody(env);
  auto text = [&](const char* k) { return body.is_object() && body.contains(k) && body[k].is_string(); };
  auto integer = [&](const char* k) { return body.is_object() && body.contains(k) && body[k].is_number_integer(); };
  if (!text("column") || !text("value") || !text("lic") || !integer("typ") || !integer("styp") ||
      !body.contains("fbdfiles"))
    return impl.Failure(400, "bad search");
  TSearch search;
  search.Column = body["column"];
  search.Value = body["value"];
  search.TextSearch = body["styp"].get<int64_t>() == 1;
  if (!SafeSearchKey(search.Column)) return impl.Failure(400, "bad column");
  const json parsed = json::parse(search.Value, nullptr, false);
  if (parsed.is_array()) {
    for (const json& v : parsed) search.Wanted.insert(LowerASCII(ScalarText(v)));
  } else {
    search.Wanted.insert(LowerASCII(search.Value));
  }
  std::set<std::string> forbidden;
  if (body["fbdfiles"].is_array()) {
    for (const json& f : body["fbdfiles"]) {
      if (!f.is_string()) return impl.Failure(400, "bad file");
      forbidden.insert(LowerASCII(f.get<std::string>()));
    }
  }
  const std::string lic = body["lic"];
  // another customer's files are never searched for this one
  if (env.contains("$callerlic") && env["$callerlic"].is_string() && env["$callerlic"] != lic)
    return impl.Failure(403, "other customer");
  // the token's user where the server checks tokens, else the envelope's
  std::string caller = env.contains("$caller") && env["$caller"].is_string() ? env["$caller"].get<std::string>() : "";
  if (caller.empty() && env.contains("user") && env["user"].is_string()) caller = env["user"];

  json rows = json::array();
  {
    std::lock_guard g(impl.DbMutex);
    bool known = false;
    const auto companies = CallerCompanies(impl, lic, caller, known);
    std::map<int64_t, std::string> companyNames;
    Stmt names(impl.Db, "select id,data from rows where tbl='company' and schema=?1 and state<>0");
    names.Bind(1, lic);
    while (names.Step()) {
      const json c = json::parse(names.Text(1), nullptr, false);
      if (c.is_object() && c.contains("n") && c["n"].is_string()) companyNames[names.Int(0)] = c["n"];
    }
    struct TRegister {
      std::string Table, Name;
      int64_t Company;
    };
    std::vector<TRegister> registers;
    Stmt files(impl.Db, "select data from rows where tbl='files' and schema=?1 and state<>0 order by id");
    files.Bind(1, lic);
    while (files.Step()) {
      const json f = json::parse(files.Text(0), nullptr, false);
      if (!f.is_object() || !f.contains("filename") || !f["filename"].is_string()) continue;
      const int64_t company = f.contains("no") && f["no"].is_number_integer() ? f["no"].get<int64_t>() : 0;
      const std::string table = LowerASCII(f["filename"]);
      if (forbidden.count(table)) continue;
      if (companies && !companies->count(company)) continue;
      registers.push_back({table, f.value("name", std::string()), company});
    }
    int64_t id = 0;
    for (const TRegister& reg : registers) {
      Stmt items(impl.Db, "select data from rows where tbl=?1 and schema=?2 and state<>0 order by id");
      items.Bind(1, reg.Table).Bind(2, lic);
      while (items.Step()) {
        const json item = json::parse(items.Text(0), nullptr, false);
        if (!search.Matches(item)) continue;
        json data = json::object();
        data["n"] = companyNames.count(reg.Company) ? companyNames[reg.Company] : std::string();
        data["name"] = reg.Name;
        data["prod_id"] = item.contains("prod_id") ? json(ScalarText(item["prod_id"])) : json("");
        data["nazev_prod"] = item.contains("nazev_prod") ? json(ScalarText(item["nazev_prod"])) : json("");
        json row = json::object();
        row["id"] = ++id;
        row["data"] = data.dump();
        row["lang"] = "A";
        row["state"] = 1;
        row["lastmodifieddate"] = 1;
        row["indexchar"] = "";
        row["indexint"] = 0;
        rows.push_back(std::move(row));
      }
    }
  }
  return impl.Answer("Ok", json::array({json{{"table", "temp"}, {"schema", "ulvek"}, {"rows", rows}}}));
}

}  // namespace

void RegisterSearchFilesKind(TPeerServer::Impl& impl) {
  impl.Functions["searchfiles"] = [&impl](const json& env) { return PeerSearchFiles(impl, env); };
}

}  // namespace ulvek::peer
