// The report templates of the sample data set, as the central server's
// template table offers them: the files in the file store under their owner,
// the rows ("n", "lic", "lng", "hash") in the table "template".

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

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
  // the sample safety card the settings window previews: a one-page PDF
  const std::string card = SampleSafetyCardPdf();
  PutFile("template", "ulvek", "safetycardpreview.pdf", card);
  PutRow("template", ReferenceSchema, 3895200,
         json{{"n", "safetycardpreview.pdf"}, {"lic", "ulvek"}, {"lng", "A"}, {"hash", HexUpper(Md5({card}))}});
  // the packing instructions of the transport windows, one small PDF each
  const struct {
    int64_t Id;
    const char* Name;
    const char* Title;
  } instructions[] = {{3910200, "pokyny_baleni_adr.pdf", "Pokyny pro baleni ADR - vzor"},
                      {3910201, "pokyny_baleni_iata.pdf", "Pokyny pro baleni IATA - vzor"},
                      {3910202, "pokyny_baleni_imdg.pdf", "Pokyny pro baleni IMDG - vzor"}};
  for (const auto& file : instructions) {
    const std::string pdf = SamplePdf(file.Title);
    PutFile("template", "ulvek", file.Name, pdf);
    PutRow("template", ReferenceSchema, file.Id,
           json{{"n", file.Name}, {"lic", "ulvek"}, {"lng", "A"}, {"hash", HexUpper(Md5({pdf}))}});
  }
}

std::string SampleSafetyCardPdf() { return SamplePdf("Bezpecnostni karta - vzor"); }

std::string SamplePdf(const std::string& title) {
  // objects with their byte offsets, so that readers find them through the table
  const std::string text = "BT /F1 18 Tf 60 760 Td (" + title + ") Tj ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace ulvek::peer
