// "ilno" (on "api/script/"): the hazardous-waste identification sheet as the
// central server computes it, from the customer's sample register files.
// The body is read strictly: an object with the texts "lic", "company",
// "file", "id", "lang", "cmd" and the number "code"; anything else is
// refused (ER400), as is another customer's "lic" (ER403).
//  - "list": "result" an array of {"company", "code", "file", "Items"}: per
//    waste code and register file the products that give it. An item gives
//    the packaging waste (Waste "150110") when it has hazard statements, and
//    the solvent waste ("070604") when it is a flammable liquid too.
//  - "" (the product "id" of "file"), "all" (no product) and "listitems"
//    (the products of the code and file): "result" an object with "okod",
//    "okoddescription", "companyid", "Language" and the product's keys
//    ("name", "skupenstvi", "skupenstvitxt", "un", "slozeni", "company",
//    "color", "hplist", "ghs") or "items".
// An unknown code or product answers the status "NA".

#include <algorithm>
#include <charconv>

#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

// Compared as text with the "code" member of the waste rows, so a waste row has to spell the code
// exactly like this to be given any products.
constexpr const char* kIlnoPackaging = "150110";
constexpr const char* kIlnoSolvents = "070604";

// File keeps the spelling of the files row's "filename" and is compared with the request's "file"
// case-sensitively. Company is that row's "no", later used as the id of a company row.
struct TIlnoItem {
  std::string File;
  int64_t Company = 0;
  json Data;
};

// Takes an array, or a text that itself holds a JSON array. Null, a text that does not parse and
// any other type give an empty list, and elements that are not texts are skipped.
std::vector<std::string> IlnoTexts(const json& v) {
  std::vector<std::string> out;
  json list = v.is_string() ? json::parse(v.get<std::string>(), nullptr, false) : v;
  if (!list.is_array()) return out;
  for (const json& x : list)
    if (x.is_string()) out.push_back(x.get<std::string>());
  return out;
}

// The whole text must be a decimal number: "12" gives 12, while "", "12a", "+5" and an overflowing
// number give 0.
int64_t IlnoInt(const std::string& text) {
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

// Lets a value stored as the number 17 and one stored as the text "17" compare equal. Null gives
// an empty text, and a fraction or a structure its JSON form.
std::string IlnoScalar(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  if (v.is_null()) return {};
  return v.dump();
}

// The waste codes ("code" texts of the Waste table) an item gives.
std::vector<std::string> IlnoWastesOf(const json& item) {
  std::vector<std::string> codes;
  const auto h = IlnoTexts(item.value("h", json()));
  if (h.empty()) return codes;
  codes.push_back(kIlnoPackaging);
  const bool flammable = std::any_of(h.begin(), h.end(), [](const std::string& c) {
    return c == "H224" || c == "H225" || c == "H226";
  });
  // With "h" ["H225","H319"] and "jn" "l" both codes are given; with another "jn" text only the
  // packaging code is.
  if (flammable && item.value("jn", std::string()) == "l") codes.push_back(kIlnoSolvents);
  return codes;
}

// The pictograms of the statements (a simple table of the sample).
json IlnoPictograms(const std::vector<std::string>& h) {
  json ghs = json::array();
  auto add = [&ghs](const char* code) {
    if (std::find(ghs.begin(), ghs.end(), json(code)) == ghs.end()) ghs.push_back(code);
  };
  // Each statement gives at most one pictogram, so the order of the tests matters: the listed H3xx
  // codes must be tried before the general "H3" prefix, which would otherwise claim H301 or H350.
  // H225, H319, H336 give GHS02 and a single GHS07, since add drops repeats.
  for (const std::string& c : h) {
    if (c.rfind("H22", 0) == 0 || c.rfind("H24", 0) == 0 || c == "H261") add("GHS02");
    else if (c == "H271" || c == "H272") add("GHS03");
    else if (c == "H280") add("GHS04");
    else if (c == "H290" || c == "H314" || c == "H318") add("GHS05");
    else if (c == "H300" || c == "H301" || c == "H310" || c == "H311" || c == "H330" || c == "H331") add("GHS06");
    else if (c == "H350" || c == "H360" || c == "H370" || c == "H372" || c == "H304") add("GHS08");
    else if (c.rfind("H4", 0) == 0) add("GHS09");
    else if (c.rfind("H3", 0) == 0) add("GHS07");
  }
  return ghs;
}

// A snapshot of the customer's products and the waste rows, taken once by the constructor; Items
// and Wastes then read it without a lock. CompanyName and Lookup go back to the database and take
// DbMutex on each call, so a caller must not hold that mutex.
class TIlnoData {
 public:
  TIlnoData(TPeerServer::Impl& impl, const std::string& lic, const std::string& lang) : impl_(impl), lang_(lang) {
    std::lock_guard g(impl.DbMutex);
    Stmt files(impl.Db, "select data from rows where tbl='files' and schema=?1 and state<>0 order by id");
    files.Bind(1, lic);
    std::vector<std::pair<std::string, int64_t>> names;
    while (files.Step()) {
      const json f = json::parse(files.Text(0), nullptr, false);
      if (f.is_object() && f.contains("filename") && f["filename"].is_string())
        names.emplace_back(f["filename"].get<std::string>(), f.value("no", int64_t{0}));
    }
    Stmt items(impl.Db, "select data from rows where tbl=?1 and schema=?2 and state<>0 order by id");
    // One statement serves all files. Reset also clears the bindings, so both parameters are bound
    // again each time; the name is lowered because StoreRow keeps table names in lower case.
    for (const auto& [file, company] : names) {
      items.Reset();
      items.Bind(1, LowerASCII(file)).Bind(2, lic);
      while (items.Step()) {
        json d = json::parse(items.Text(0), nullptr, false);
        // Documents that are not objects are dropped here, which lets the later code call value
        // and contains on Data without checking.
        if (d.is_object()) items_.push_back({file, company, std::move(d)});
      }
    }
    Stmt waste(impl.Db, "select id,data,lang from rows where tbl='waste' and state<>0 order by id");
    while (waste.Step()) {
      const json w = json::parse(waste.Text(1), nullptr, false);
      const std::string l = waste.Text(2);
      // A row in the wanted language or in "A" replaces what is held for its id, while a row in
      // another language is taken only when the id is still empty. With lang "EN", a "CZ" row read
      // first is replaced by the "EN" one, and one read later is skipped.
      if (!w.is_object() || (l != lang_ && l != "A" && wastes_.count(waste.Int(0)))) continue;
      wastes_[waste.Int(0)] = w;
    }
  }

  const std::vector<TIlnoItem>& Items() const { return items_; }
  const std::map<int64_t, json>& Wastes() const { return wastes_; }

  int64_t WasteId(const std::string& code) const {
    for (const auto& [id, w] : wastes_)
      if (w.value("code", std::string()) == code) return id;
    return 0;
  }

  std::string CompanyName(int64_t id) const {
    std::lock_guard g(impl_.DbMutex);
    Stmt s(impl_.Db, "select data from rows where tbl='company' and id=?1 and state<>0");
    s.Bind(1, id);
    if (!s.Step()) return {};
    const json c = json::parse(s.Text(0), nullptr, false);
    return c.is_object() ? IlnoScalar(c.value("n", json())) : std::string();
  }

  // The table name is used as given, so it must be in lower case. An empty text stands for no live
  // row in the language or "A", a broken document or an absent field.
  std::string Lookup(const char* table, int64_t id, const char* field) const {
    std::lock_guard g(impl_.DbMutex);
    Stmt s(impl_.Db, "select data from rows where tbl=?1 and id=?2 and (lang=?3 or lang='A') and state<>0");
    s.Bind(1, std::string(table)).Bind(2, id).Bind(3, lang_);
    if (!s.Step()) return {};
    const json d = json::parse(s.Text(0), nullptr, false);
    return d.is_object() && d.contains(field) ? IlnoScalar(d[field]) : std::string();
  }

 private:
  TPeerServer::Impl& impl_;
  std::string lang_;
  std::vector<TIlnoItem> items_;
  std::map<int64_t, json> wastes_;
};

// Groups by waste row and register file; "code" in the result is the waste row's id, and the code
// text serves only for matching. A product that gives two wastes appears under both.
json IlnoList(const TIlnoData& data) {
  json result = json::array();
  for (const auto& [wasteId, waste] : data.Wastes()) {
    const std::string code = waste.value("code", std::string());
    std::vector<std::string> files;
    for (const TIlnoItem& i : data.Items()) {
      const auto codes = IlnoWastesOf(i.Data);
      if (std::find(codes.begin(), codes.end(), code) == codes.end()) continue;
      auto entry = std::find_if(result.begin(), result.end(), [&](const json& e) {
        return e["code"] == wasteId && e["file"] == i.File;
      });
      if (entry == result.end()) {
        result.push_back(json{{"company", i.Company}, {"code", wasteId}, {"file", i.File}, {"Items", json::array()}});
        // push_back may move the array's elements and invalidate entry, so it is set again to the
        // new last element.
        entry = result.end() - 1;
      }
      (*entry)["Items"].push_back(
          json{{"prod_id", IlnoScalar(i.Data.value("prod_id", json()))}, {"name", i.Data.value("nazev_prod", "")}});
    }
  }
  return result;
}

json Ilno(TPeerServer::Impl& impl, const json& env) {
  const json body = env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : json();
  auto text = [&body](const char* k) { return body.is_object() && body.contains(k) && body[k].is_string(); };
  // The first failing text check also covers a body that is no object, before body is indexed.
  // Seven members required and a size of exactly 7 together rule out any extra member.
  if (!text("lic") || !text("company") || !text("file") || !text("id") || !text("lang") || !text("cmd") ||
      !body.contains("code") || !body["code"].is_number_integer() || body.size() != 7)
    return impl.Failure(400, "bad ilno request");
  const std::string lic = body["lic"], cmd = body["cmd"], lang = body["lang"], file = body["file"], id = body["id"];
  // Handle erases a "$callerlic" sent by the client and sets it from the token's claims; without
  // such a claim this comparison is skipped.
  if (env.contains("$callerlic") && env["$callerlic"].is_string() && env["$callerlic"] != lic)
    return impl.Failure(403, "other customer");
  const TIlnoData data(impl, lic, lang);
  json r = json::object();
  if (cmd == "list") {
    r["status"] = "Ok";
    r["result"] = IlnoList(data);
    return impl.Answer("Ok", r);
  }
  if (cmd != "" && cmd != "all" && cmd != "listitems") return impl.Failure(400, "unknown ilno command");
  // This is the id of a waste row, as "list" returns it, not the code text.
  const int64_t code = body["code"];
  const auto waste = data.Wastes().find(code);
  if (waste == data.Wastes().end()) return impl.Answer("NA", json{{"status", "NA"}});
  const std::string wasteCode = waste->second.value("code", std::string());
  json result = json::object();
  result["okod"] = wasteCode;
  result["okoddescription"] = waste->second.value("t", std::string());
  result["companyid"] = IlnoInt(body["company"].get<std::string>());
  result["Language"] = lang;
  if (cmd == "listitems") {
    json items = json::array();
    for (const TIlnoItem& i : data.Items()) {
      const auto codes = IlnoWastesOf(i.Data);
      // An empty "file" means the products of every register file.
      if ((file.empty() || i.File == file) && std::find(codes.begin(), codes.end(), wasteCode) != codes.end())
        items.push_back(json{{"prod_id", IlnoScalar(i.Data.value("prod_id", json()))},
                             {"name", i.Data.value("nazev_prod", "")}});
    }
    result["items"] = std::move(items);
  } else {
    // Points into data's own list, which stays unchanged until the function returns. It remains
    // null for "all".
    const TIlnoItem* item = nullptr;
    if (cmd.empty()) {
      // "id" is matched against the product code, not the row id; if several products share it,
      // the last one is taken.
      for (const TIlnoItem& i : data.Items())
        if (i.File == file && IlnoScalar(i.Data.value("prod_id", json())) == id) item = &i;
      if (!item) return impl.Answer("NA", json{{"status", "NA"}});
    }
    // For "all" an empty object stands in, so the product's keys come out as empty texts, 0 or an
    // empty list.
    const json d = item ? item->Data : json::object();
    const auto h = IlnoTexts(d.value("h", json()));
    const int64_t state = d.contains("skupenstvi") && d["skupenstvi"].is_number_integer() ? d["skupenstvi"].get<int64_t>() : 0;
    std::string hplist;
    for (const std::string& c : h) hplist += (hplist.empty() ? "" : ", ") + c;
    std::string composition;
    if (d.contains("items") && d["items"].is_array())
      for (const json& c : d["items"])
        if (c.is_array() && !c.empty() && c[0].is_number_integer()) {
          const std::string name = data.Lookup("eccs", c[0].get<int64_t>(), "t");
          // The separator is added only before a further name, so a substance that is not found
          // leaves no stray comma.
          if (!name.empty()) composition += (composition.empty() ? "" : ", ") + name;
        }
    const int64_t adr = d.contains("adr") && d["adr"].is_number_integer() ? d["adr"].get<int64_t>() : 0;
    result["name"] = d.value("nazev_prod", "");
    result["skupenstvi"] = state;
    result["skupenstvitxt"] = state > 0 ? data.Lookup("state", state, "t") : std::string();
    result["un"] = adr > 0 ? data.Lookup("adr", adr, "un") : std::string();
    result["slozeni"] = composition;
    // A found product's company comes from its register file: with "no" 3 and a request for "7",
    // the name is that of company 3 while "companyid" stays 7.
    result["company"] = data.CompanyName(item ? item->Company : IlnoInt(body["company"].get<std::string>()));
    result["color"] = "";
    result["hplist"] = hplist;
    result["ghs"] = IlnoPictograms(h);
  }
  r["status"] = "Ok";
  r["result"] = std::move(result);
  return impl.Answer("Ok", r);
}

}  // namespace

// Run looks in Functions before its built-in names, and calls the handler without holding DbMutex,
// as TIlnoData needs. The handler keeps a reference to impl.
void RegisterIlnoKind(TPeerServer::Impl& impl) {
  impl.Functions["ilno"] = [&impl](const json& env) { return Ilno(impl, env); };
}

}  // namespace ulvek::peer
