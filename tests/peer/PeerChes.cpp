// "chlap": the national notification export of the checked items of a
// register file. The answer's "result" is the notification XML: the root
// "chlap" names the request (lic, company, addfile, file and the ids asked
// for, joined by ","), then one "nel"
// per item found in the register file with its code and name and, when
// the documents are asked for ("addfile" 1) and the item names a safety
// data sheet in "bl", a "dokumentace" whose "soubornazev" is that sheet's
// id, as the client embeds the downloaded sheet under it.

#include <charconv>

#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

std::string ChesXmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ChesMemberText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  return {};
}

// The sheet id of an item's "bl": a number, or a text of one in brackets.
int64_t ChesSheetId(const json& item) {
  if (!item.contains("bl")) return 0;
  std::string text = ChesMemberText(item["bl"]);
  std::erase_if(text, [](char c) { return c == '[' || c == ']' || c == '"' || c == ' '; });
  int64_t id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  return ec == std::errc() && end == text.data() + text.size() && id > 0 ? id : 0;
}

json ChesExport(TPeerServer::Impl& impl, const json& env) {
  const json& body =
      env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : json();
  if (!body.is_object()) return impl.Failure(400, "no body");
  for (const char* k : {"lic", "file"})
    if (!body.contains(k) || !body[k].is_string()) return impl.Failure(400, std::string("bad member ") + k);
  for (const char* k : {"company", "addfile"})
    if (!body.contains(k) || !body[k].is_number_integer()) return impl.Failure(400, std::string("bad member ") + k);
  if (!body.contains("ids") || !body["ids"].is_array()) return impl.Failure(400, "bad member ids");
  for (const json& id : body["ids"])
    if (!id.is_string()) return impl.Failure(400, "an id that is no text");
  const std::string lic = body["lic"], file = LowerASCII(body["file"]);
  const bool addFile = body["addfile"].get<int64_t>() == 1;
  std::string ids;
  for (const json& id : body["ids"]) ids += (ids.empty() ? "" : ",") + id.get<std::string>();
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<chlap lic=\"" + ChesXmlText(lic) + "\" company=\"" +
                    std::to_string(body["company"].get<int64_t>()) + "\" addfile=\"" + (addFile ? "1" : "0") +
                    "\" file=\"" + ChesXmlText(body["file"].get<std::string>()) + "\" ids=\"" +
                    ChesXmlText(ids) + "\">\n";
  {
    std::lock_guard g(impl.DbMutex);
    Stmt s(impl.Db, "select data from rows where tbl=?1 and schema=?2 and id=?3 and state=1 limit 1");
    for (const json& idText : body["ids"]) {
      int64_t id = 0;
      const std::string& t = idText.get_ref<const std::string&>();
      if (std::from_chars(t.data(), t.data() + t.size(), id).ec != std::errc()) continue;
      s.Reset();
      s.Bind(1, file).Bind(2, lic).Bind(3, id);
      if (!s.Step()) continue;
      const json item = json::parse(s.Text(0), nullptr, false);
      if (!item.is_object()) continue;
      xml += "  <nel id=\"" + std::to_string(id) + "\">\n    <kod>" +
             ChesXmlText(item.contains("prod_id") ? ChesMemberText(item["prod_id"]) : std::string()) +
             "</kod>\n    <nazev>" +
             ChesXmlText(item.contains("nazev_prod") ? ChesMemberText(item["nazev_prod"]) : std::string()) +
             "</nazev>\n";
      if (const int64_t sheet = ChesSheetId(item); addFile && sheet > 0)
        xml += "    <dokumentace>\n      <typ>BL</typ>\n      <soubornazev>" + std::to_string(sheet) +
               "</soubornazev>\n    </dokumentace>\n";
      xml += "  </nel>\n";
    }
  }
  xml += "</chlap>\n";
  json r = json::object();
  r["status"] = "Ok";
  r["result"] = xml;
  return impl.Answer("Ok", std::move(r));
}

}  // namespace

void RegisterChesKind(TPeerServer::Impl& impl) {
  impl.Functions["chlap"] = [&impl](const json& env) { return ChesExport(impl, env); };
}

}  // namespace ulvek::peer
