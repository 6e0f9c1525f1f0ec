// The sample data set of the stand-in server: a few substances and mixtures
// with their CLP statements (Czech and English), classes, pictograms and
// signal words, interface texts, a company with its users and a register
// file with items and workplaces, so that the program runs on a fresh
// machine. The rows live in tests/peer/sample/*.json, one file per table.

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "tests/peer/PeerImpl.h"
#include "tests/peer/PeerSampleFiles.h"
#include "tests/peer/PeerServer.h"

namespace ulvek::peer {

void TPeerServer::FillSample() {
  using json = nlohmann::ordered_json;
  for (const TSampleFile& file : SampleFiles()) {
    const json doc = json::parse(file.Text, nullptr, false);
    if (!doc.is_object() || !doc.contains("table") || !doc.contains("rows")) continue;  // other kinds of fixture
    const std::string table = doc.at("table").get<std::string>();
    const std::string schema = doc.at("schema").get<std::string>();
    for (const json& r : doc.at("rows")) {
      PutRow(table, schema, r.at("id").get<int64_t>(), r.at("data"), r.value("lang", std::string("A")),
             r.value("indexchar", std::string()), r.value("indexint", int64_t(0)));
    }
  }
  LoadSampleAccounts(*this);
}

}  // namespace ulvek::peer
