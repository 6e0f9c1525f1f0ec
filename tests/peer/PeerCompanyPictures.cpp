// The sample company's pictures in the file store: its logo and watermark
// (file types "logo" and "watermark", owner the sample customer, named
// "<company id>_logo.png" and "<company id>_watermark.png"), kept as Base64
// in sample/company_pictures.json (written by make_company_pictures.py).

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/peer/PeerImpl.h"
#include "tests/peer/PeerSampleFiles.h"

namespace ulvek::peer {

void LoadSampleCompanyPictures(TPeerServer& server) {
  for (const TSampleFile& f : SampleFiles()) {
    if (std::string(f.Name) != "company_pictures.json") continue;
    const nlohmann::json doc = nlohmann::json::parse(f.Text, nullptr, false);
    if (!doc.is_object() || !doc.contains("company_pictures")) return;
    for (const nlohmann::json& p : doc["company_pictures"]) {
      const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(p.value("png", std::string())));
      server.PutFile(p.value("kind", std::string()), p.value("lic", std::string()), p.value("file", std::string()),
                     png.toStdString());
    }
  }
}

}  // namespace ulvek::peer
