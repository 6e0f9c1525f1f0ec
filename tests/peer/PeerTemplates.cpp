// The report templates of the sample data set, as the central server's
// template table offers them: the files in the file store under their owner,
// the rows ("n", "lic", "lng", "hash") in the table "template".

#include <stdexcept>

#include "data/codec/Digests.h"
#include "tests/peer/PeerSampleFiles.h"
#include "tests/peer/PeerServer.h"

namespace ulvek::peer {

void TPeerServer::PublishTemplates() {
  using json = nlohmann::ordered_json;
  const json list = json::parse(SampleTemplateList(), nullptr, false);
  if (!list.is_object() || !list.contains("templates") || !list["templates"].is_array())
    throw std::runtime_error("peer templates: templates.json holds no list");
  for (const json& t : list["templates"]) {
    const std::string file = t.at("file").get<std::string>();
    const std::string* bytes = nullptr;
    for (const TSampleTemplateFile& f : SampleTemplateFiles())
      if (file == f.Path) bytes = &f.Bytes;
    // a row without its file would send the client after a file nobody has
    if (!bytes) throw std::runtime_error("peer templates: no file " + file);
    const std::string name = t.at("n").get<std::string>(), owner = t.at("lic").get<std::string>();
    PutFile("template", owner, name, *bytes);
    PutRow(
        "template", ReferenceSchema, t.at("id").get<int64_t>(),
        json{{"n", name}, {"lic", owner}, {"lng", t.at("lng").get<std::string>()}, {"hash", HexUpper(Md5({*bytes}))}});
  }
}

}  // namespace ulvek::peer
