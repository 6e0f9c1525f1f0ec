// The legislation register of the sample: its documents in the file store
// (type "legislativa", owner "ulvek", named by row id; the style file "c2"),
// and an "external" web site under "/web/" for pages that the program shows
// from the web. A sample file "legislativa/<name>.<ext>" is a document;
// "legislativa/web-<name>" is a page of the site ("<name>.b64": a picture
// kept as Base64 text).

#include <QByteArray>
#include <string>

#include "tests/peer/PeerImpl.h"
#include "tests/peer/PeerSampleFiles.h"

namespace ulvek::peer {
namespace {

constexpr const char* Prefix = "legislativa/";
constexpr const char* WebPrefix = "legislativa/web-";

bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The page of the site under that name (and its content type); false when none.
bool WebPage(const std::string& name, std::string& content, std::string& type) {
  for (const TSampleFile& f : SampleFiles()) {
    const std::string file = f.Name;
    if (!StartsWith(file, WebPrefix)) continue;
    const std::string page = file.substr(std::string(WebPrefix).size());
    if (page == name) {
      content = f.Text;
      type = name.size() > 5 && name.substr(name.size() - 5) == ".html" ? "text/html; charset=utf-8" : "text/plain";
      return true;
    }
    if (page == name + ".b64") {
      content = QByteArray::fromBase64(QByteArray(f.Text).trimmed()).toStdString();
      type = name.size() > 4 && name.substr(name.size() - 4) == ".png" ? "image/png" : "application/octet-stream";
      return true;
    }
  }
  return false;
}

}  // namespace

std::string LegislationDocumentAsServed(std::string content, const std::string& host) {
  return ReplaceAll(std::move(content), "%PEER%", "http://" + host);
}

void LoadSampleLegislation(TPeerServer& server) {
  for (const TSampleFile& f : SampleFiles()) {
    const std::string file = f.Name;
    if (!StartsWith(file, Prefix) || StartsWith(file, WebPrefix)) continue;
    std::string name = file.substr(std::string(Prefix).size());
    name = name.substr(0, name.find('.'));
    server.PutFile("legislativa", "ulvek", name, f.Text);
  }
}

void RegisterLegislationPages(TPeerServer::Impl& impl) {
  impl.Server.Get(R"(/web/([A-Za-z0-9_.-]+))", [](const httplib::Request& req, httplib::Response& res) {
    std::string content, type;
    if (!WebPage(req.matches[1], content, type)) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.status = 200;
    res.set_content(ReplaceAll(content, "%PEER%", "http://" + req.get_header_value("Host")), type);
  });
}

}  // namespace ulvek::peer
