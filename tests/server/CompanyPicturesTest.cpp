// The sample company's logo and watermark reach the client as the central
// server's company pictures do, and the texts a report footer reads are in
// the sample: the notice, the web address, the publisher and the words
// "page" and "of" in Czech and English.

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <set>

#include "data/text/InfoTexts.h"
#include "server/ItemFiles.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {
namespace {

constexpr int64_t kSampleCompany = 2000001;

class CompanyPicturesTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    peer->FillSample();
    state->SetCustomerId(peer::SampleCustomerId);
    ASSERT_TRUE(dir.isValid());
    state->TempPath = dir.path().toStdString() + "/data/";
    StartServerServices(false);
  }
  void TearDown() override {
    StopServerServices();
    PeerFixture::TearDown();
  }
  QTemporaryDir dir;
};

TEST_F(CompanyPicturesTest, LogoAndWatermarkAreDownloadedAsPictures) {
  struct TCase {
    int Type;
    std::atomic<bool>* Flag;
    const char* Local;
    QSize Size;
  } cases[] = {
      {5, &state->ReloadLogo, "logo/2000001_logo.png", QSize(240, 80)},
      {4, &state->ReloadWatermark, "watermark/2000001_watermark.png", QSize(300, 205)},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Local);
    *c.Flag = true;
    const QString file = GetCompanyImageFile(nullptr, c.Type, true, kSampleCompany);
    EXPECT_EQ(file, QString::fromStdString(state->TempPath) + c.Local);
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull()) << "not a picture: " << file.toStdString();
    EXPECT_EQ(picture.size(), c.Size);
    EXPECT_TRUE(picture.hasAlphaChannel());
    EXPECT_TRUE(c.Flag->load());
  }
  // Another company of the customer has none: no file, the flag goes off.
  state->ReloadLogo = true;
  EXPECT_EQ(GetCompanyImageFile(nullptr, 5, true, kSampleCompany + 1), "");
  EXPECT_FALSE(state->ReloadLogo.load());
}

TEST_F(CompanyPicturesTest, FooterTextsAreInTheSample) {
  LoadSampleRows({{ldInfo, "info"}});
  EXPECT_EQ(GetCopyrightText(all.get()), QString::fromUtf8("Copyright © 2026 Ulvek – vzorová data"));
  EXPECT_EQ(GetWebAddress(all.get()), "https://www.ulvek.example/");
  EXPECT_EQ(GetCompanyName(all.get()), "Ulvek s.r.o.");

  // "page" and "of" among the translations and the report definitions, in
  // both languages.
  std::set<std::string> found;
  for (const peer::TSampleFile& f : peer::SampleFiles()) {
    const nlohmann::json doc = nlohmann::json::parse(f.Text, nullptr, false);
    if (!doc.is_object() || !doc.contains("table")) continue;
    const std::string table = doc["table"];
    if (table != "translator" && table != "reportdefs") continue;
    for (const nlohmann::json& r : doc["rows"]) {
      const std::string n = r["data"].value("n", std::string());
      if (n == "page" || n == "of")
        // a report definition names its language in "lng"; a translation is a row per language
        found.insert(table + " " + n + " " +
                     (table == "reportdefs" ? r["data"].value("lng", std::string()) : r.value("lang", std::string())) + " " +
                     r["data"].value("t", std::string()));
    }
  }
  EXPECT_EQ(found, (std::set<std::string>{"reportdefs of CZ z", "reportdefs of EN of", "reportdefs page CZ Strana",
                                          "reportdefs page EN Page", "translator of CZ z", "translator of EN of",
                                          "translator page CZ Strana", "translator page EN Page"}));
}

}  // namespace
}  // namespace ulvek::test
