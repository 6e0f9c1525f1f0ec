// The browser client of HTML mode as the template table offers it.

#include "data/codec/Digests.h"
#include "tests/peer/PeerSampleFiles.h"
#include "tests/peer/PeerServer.h"

namespace ulvek::peer {

namespace {
// Row ids of the client's template rows.
constexpr int64_t kWebClientRow = 30001;
constexpr int64_t kWebClientEnglishRow = 30002;
}  // namespace

std::string TPeerServer::PublishWebClient(std::string archive) {
  if (archive.empty()) archive = SampleWebClientArchive();
  const std::string md5 = HexUpper(Md5({archive}));
  PutFile("template", "ulvek", "webapi2.zip", archive);
  PutFile("template", "ulvek", "webapi2_EN.zip", archive);
  PutRow("template", ReferenceSchema, kWebClientRow,
         nlohmann::ordered_json{{"n", "webapi2.zip"}, {"lic", "ulvek"}, {"lng", "A"}, {"hash", md5}});
  PutRow("template", ReferenceSchema, kWebClientEnglishRow,
         nlohmann::ordered_json{{"n", "webapi2_EN.zip"}, {"lic", "ulvek"}, {"lng", "EN"}, {"hash", md5}});
  return md5;
}

}  // namespace ulvek::peer
