// The stand-in server's classification of a mixture ("classification", a
// job on "api/script/"). It reads the request as the central server does:
// each component's rows for the calculation ("classforcalculation"), its
// upper concentration ("hmotnost"), and the mixture's pH; it answers from the
// rule table of the sample data (classification_rules.json), so that the
// answer is the same for the same request:
//  - "class": per rule a class object, typ 0 when the mixture reaches it,
//    typ 1 when a component carries the code but the mixture stays below;
//    its texts (class, statements, signal word) in the request's language,
//    from the stand-in's class and statement tables, as the central server
//    names them (the rule table's own English texts where a table has none);
//  - "label", "euh" (offered, "o" 1) and "plist" (the P codes of the
//    classes reached, chosen, "o" 0);
//  - "items": the components as sent, with their codes and classes filled
//    and, as the central server does, named from its catalogue in the
//    request's language (name, CAS, EC and index numbers);
//  - "npk": the exposure limits as sent; "adr": the transport text of the
//    first class reached that has one.
// A request that is not an object with an "items" list is refused.

#include <algorithm>
#include <set>

#include "tests/peer/PeerImpl.h"
#include "tests/peer/PeerSampleFiles.h"

namespace ulvek::peer {
namespace {

const json& Rules() {
  static const json rules = [] {
    for (const TSampleFile& f : SampleFiles())
      if (std::string(f.Name) == "classification_rules.json") return json::parse(f.Text);
    throw std::runtime_error("classification_rules.json is missing from the sample data");
  }();
  return rules;
}

double Num(const json& v, double fallback = 0) { return v.is_number() ? v.get<double>() : fallback; }

std::string Text(const json& texts, const std::string& code) {
  return texts.contains(code) && texts[code].is_string() ? texts[code].get<std::string>() : std::string();
}

json TextsOf(const json& texts, const json& codes) {
  json out = json::array();
  for (const json& c : codes) out.push_back(Text(texts, c.get<std::string>()));
  return out;
}

// The member of every row of a table in a language, by the row's key member.
json TableTexts(TPeerServer::Impl& impl, const char* table, const std::string& lang, const char* key,
                const char* member) {
  json out = json::object();
  std::lock_guard g(impl.DbMutex);
  Stmt q(impl.Db, "select data from rows where tbl=?1 and lang=?2 and state<>0");
  q.Bind(1, std::string(table)).Bind(2, lang);
  while (q.Step()) {
    const json row = json::parse(q.Text(0), nullptr, false);
    if (row.is_object() && row.contains(key) && row.contains(member) && row[member].is_string())
      out[row[key].is_string() ? row[key].get<std::string>() : row[key].dump()] = row[member];
  }
  return out;
}

// The texts an answer is written with: the statements, class names and
// signal words of the language over the rule table's own.
struct TAnswerTexts {
  json Statements, Classes, Words;
};

TAnswerTexts AnswerTexts(TPeerServer::Impl& impl, const json& rules, const std::string& lang) {
  TAnswerTexts t;
  t.Statements = rules["texts"];
  t.Statements.update(TableTexts(impl, "ghshp", lang, "veta", "t"));
  t.Classes = json::object();
  {
    // class rows carry their id as the class code
    std::lock_guard g(impl.DbMutex);
    Stmt q(impl.Db, "select id,data from rows where tbl='class' and lang=?1 and state<>0");
    q.Bind(1, lang);
    while (q.Step()) {
      const json row = json::parse(q.Text(1), nullptr, false);
      if (row.is_object() && row.contains("t") && row["t"].is_string())
        t.Classes[std::to_string(q.Int(0))] = row["t"];
    }
  }
  t.Words = rules.contains("words") && rules["words"].contains(lang) ? rules["words"][lang] : json::object();
  return t;
}

std::string TextOr(const json& texts, const std::string& key, const json& fallback) {
  const std::string t = Text(texts, key);
  return !t.empty() ? t : fallback.is_string() ? fallback.get<std::string>() : std::string();
}

// The share of one component in a rule: concentration times M-factor over
// the limit (the row's specific limit where it has one). 0 when none of its
// rows carries the code.
double Share(const json& item, const std::string& code, double ruleLimit) {
  const json& rows = item.contains("classforcalculation") ? item["classforcalculation"] : json::array();
  if (!rows.is_array()) return 0;
  const double c = Num(item.value("hmotnost", json(0)));
  double best = 0;
  for (const json& row : rows) {
    if (!row.is_array() || row.size() < 6 || !row[1].is_string() || row[1] != code) continue;
    const double m = std::max(1.0, Num(row[2], 1));
    const bool scl = Num(row[5]) == 1 && Num(row[3]) > 0;
    const double limit = scl ? Num(row[3]) : ruleLimit;
    best = std::max(best, c * m / limit);
  }
  return best;
}

bool Carries(const json& item, const std::string& code) {
  const json& rows = item.contains("classforcalculation") ? item["classforcalculation"] : json::array();
  if (!rows.is_array()) return false;
  return std::any_of(rows.begin(), rows.end(),
                     [&](const json& r) { return r.is_array() && r.size() > 1 && r[1].is_string() && r[1] == code; });
}

json ClassObject(const json& rule, const TAnswerTexts& texts, int typ) {
  const json& statements = texts.Statements;
  json c = json::object();
  c["code"] = rule["code"];
  c["ctext"] = TextOr(texts.Classes, rule["code"].dump(), rule["ctext"]);
  c["cltyp"] = rule["cltyp"];
  c["h"] = json::array({rule["h"]});
  c["htext"] = json::array({Text(statements, rule["h"])});
  c["pdur"] = rule["pdur"];
  c["pdurtext"] = TextsOf(statements, rule["pdur"]);
  c["post"] = rule["post"];
  c["posttext"] = TextsOf(statements, rule["post"]);
  c["pdop"] = rule["pdop"];
  c["pdoptext"] = TextsOf(statements, rule["pdop"]);
  c["typ"] = typ;
  c["et"] = TextOr(statements, rule["h"], rule["et"]);
  c["ed"] = rule["ed"];
  c["ec"] = TextOr(texts.Words, rule["ec"], rule["ec"]);
  return c;
}

// The catalogue row of a substance in a language (or of every language); null without one.
json CatalogueRow(TPeerServer::Impl& impl, int64_t id, const std::string& lang) {
  std::lock_guard g(impl.DbMutex);
  Stmt q(impl.Db,
         "select data from rows where tbl='eccs' and id=?1 and state<>0 and (lang=?2 or lang='A') "
         "order by lang=?2 desc limit 1");
  q.Bind(1, id).Bind(2, lang);
  if (!q.Step()) return nullptr;
  return json::parse(q.Text(0), nullptr, false);
}

void NameItem(TPeerServer::Impl& impl, json& item, const std::string& lang) {
  if (!item.contains("id") || !item["id"].is_number_integer()) return;
  const json row = CatalogueRow(impl, item["id"].get<int64_t>(), lang);
  if (!row.is_object()) return;
  const std::pair<const char*, const char*> fields[] = {{"text", "t"}, {"cas", "c"}, {"einec", "e"}, {"index", "i"}};
  for (const auto& [member, column] : fields)
    if (row.contains(column) && row[column].is_string()) item[member] = row[column];
}

json Classify(TPeerServer::Impl& impl, const json& env) {
  const json body = env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : json();
  if (!body.is_object() || !body.contains("items") || !body["items"].is_array())
    return impl.Failure(400, "bad classification request");
  const json& rules = Rules();
  const std::string lang = body.contains("lang") && body["lang"].is_string() ? body["lang"].get<std::string>() : "CZ";
  const TAnswerTexts texts = AnswerTexts(impl, rules, lang);
  const json& items = body["items"];
  const double ph = Num(body.value("ph", json(-1000)), -1000);

  std::set<std::string> byPh;
  for (const json& p : rules["ph"])
    if (ph != -1000 && (ph <= Num(p["below"]) || ph >= Num(p["above"]))) byPh.insert(p["h"].get<std::string>());

  json classes = json::array(), plist = json::array(), euh = json::array();
  std::set<std::string> reached, pcodes;
  std::string adr;
  for (const json& rule : rules["rules"]) {
    const std::string code = rule["h"];
    double total = 0;
    bool carried = false;
    for (const json& item : items) {
      if (!item.is_object()) continue;
      total += Share(item, code, Num(rule["from"], 100));
      carried = carried || Carries(item, code);
    }
    const bool reaches = total >= 1 - 1e-9 || byPh.count(code);
    if (!reaches && !carried) continue;
    classes.push_back(ClassObject(rule, texts, reaches ? 0 : 1));
    if (!reaches) continue;
    reached.insert(code);
    if (adr.empty() && rule.contains("adr")) adr = rule["adr"];
    for (const char* k : {"pdur", "post", "pdop"})
      for (const json& p : rule[k])
        if (pcodes.insert(p.get<std::string>()).second)
          plist.push_back(json{{"veta", p}, {"t", Text(texts.Statements, p)}, {"o", 0}});
  }
  for (const json& e : rules["euh"])
    if (reached.count(e["when"].get<std::string>()))
      euh.push_back(json{{"veta", e["veta"]}, {"t", TextOr(texts.Statements, e["veta"], e["t"])}, {"o", e["o"]}});

  json returned = json::array();
  for (json item : items) {
    if (!item.is_object()) continue;
    NameItem(impl, item, lang);
    json h = json::array(), cl = json::array();
    for (const json& rule : rules["rules"])
      if (Carries(item, rule["h"])) {
        h.push_back(rule["h"]);
        cl.push_back(rule["cltyp"]);
      }
    std::string hd, cd;
    for (const json& x : h) hd += (hd.empty() ? "" : ", ") + x.get<std::string>();
    for (const json& x : cl) cd += (cd.empty() ? "" : ", ") + x.get<std::string>();
    item["h"] = h;
    item["cl"] = cl;
    item["hdisplay"] = hd;
    item["classdisplay"] = cd;
    returned.push_back(std::move(item));
  }

  json answer = json::object();
  answer["status"] = "Ok";
  answer["class"] = std::move(classes);
  json label = json::object();
  label["euh"] = json::array();
  label["other"] = json::array();
  label["removed"] = json::array();
  label["cl16"] = json::array();
  answer["label"] = std::move(label);
  answer["euh"] = std::move(euh);
  answer["items"] = std::move(returned);
  answer["npk"] = body.contains("npk") && body["npk"].is_object() ? body["npk"] : json::object();
  answer["adr"] = adr;
  answer["plist"] = std::move(plist);
  return impl.Answer("Ok", std::move(answer));
}

}  // namespace

void RegisterClassification(TPeerServer::Impl& impl) {
  impl.Functions["classification"] = [&impl](const json& env) { return Classify(impl, env); };
}

}  // namespace ulvek::peer
