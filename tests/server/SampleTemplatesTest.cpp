// The report templates of the stand-in server reach the client as the
// central server's do: their rows through the template table's
// synchronisation, their files through GetItemFile, the customer's own
// variant where the own-template rules ask for it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/codec/Digests.h"
#include "data/files/FileUtils.h"
#include "server/ItemFiles.h"
#include "server/UpdateThread.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// A template file as the repository holds it (tests/peer/templates/).
std::string CommittedTemplate(const std::string& path) {
  const QString file = QString::fromStdString(SourceDir() + "/tests/peer/templates/" + path);
  const auto bytes = ReadWholeFile(file);
  EXPECT_TRUE(bytes.has_value()) << "missing fixture " << file.toStdString()
                                 << " (made by tests/peer/templates/make_templates.py)";
  return bytes.value_or("");
}

class SampleTemplatesTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    peer->PublishTemplates();
    ASSERT_TRUE(dir.isValid());
    state->TempPath = dir.path().toStdString() + "/data/";
    data = QString::fromStdString(state->TempPath);
    pool = std::make_unique<TThreadPool>();
    SetServerServices(TServerServices{all.get(), pool.get(), nullptr, {}});
    templates = Open(ldTemplate);
    all->MarkForUpdate();
  }
  void TearDown() override {
    SetServerServices({});
    pool.reset();
    PeerFixture::TearDown();
  }
  // The template table brought in step as the update thread does it.
  void Synchronise() {
    THTTPUpdateThread t(all.get(), 30000, -1);
    t.SetClaims(R"({"lic":"10001"})");
    ASSERT_EQ(t.TriggerAndWait(true, 10000), rsOk);
  }
  std::string Read(const QString& path) { return ReadWholeFile(path).value_or("<missing>"); }

  QTemporaryDir dir;
  QString data;
  TBasicData* templates = nullptr;
};

TEST_F(SampleTemplatesTest, TheListTemplateArrivesThroughTheTemplateTable) {
  Synchronise();
  const std::string common = CommittedTemplate("report.xlsx"), own = CommittedTemplate("10001/report.xlsx");
  ASSERT_FALSE(common.empty());
  ASSERT_NE(common, own);  // the variant is a file of its own
  const nlohmann::json row = nlohmann::json::parse(LocalData(templates, 3820001));
  EXPECT_EQ(row,
            (nlohmann::json{{"n", "report.xlsx"}, {"lic", "ulvek"}, {"lng", "A"}, {"hash", HexUpper(Md5({common}))}}));
  EXPECT_EQ(json::parse(LocalData(templates, 3820002))["lic"], "10001");

  // one file for every language: the same local file, fetched once
  const QString path = data + "template/report.xlsx";
  EXPECT_EQ(GetItemFile(nullptr, "report.xlsx", "CZ", CommonFileOwner, nullptr, 1), path);
  EXPECT_EQ(Read(path), common);
  peer->ClearRequests();
  EXPECT_EQ(GetItemFile(nullptr, "report.xlsx", "EN", CommonFileOwner, nullptr, 1), path);
  EXPECT_EQ(peer->RequestCount(), 0);
  EXPECT_TRUE(IsTemplateCurrent(path, "report.xlsx", "report.xlsx", {}, CommonFileOwner, "EN"));

  // a local copy that no longer matches the table's hash is fetched again
  ASSERT_TRUE(WriteFileAtomic(path, "an older template"));
  EXPECT_EQ(GetItemFile(nullptr, "report.xlsx", "CZ", CommonFileOwner, nullptr, 1), path);
  EXPECT_EQ(Read(path), common);
  EXPECT_EQ(peer->RequestCount(), 1);
}

TEST_F(SampleTemplatesTest, TheSampleCustomerGetsItsOwnVariant) {
  Synchronise();
  const std::string common = CommittedTemplate("report.xlsx"), own = CommittedTemplate("10001/report.xlsx");
  // The rule of the template lookups: the customer's own template when the
  // installation has one, else the common one.
  auto resolve = [&](const QString& name) {
    const RawUTF8 customer = state->GetCustomerId();
    QString path;
    if (HasOwnTemplate(name)) path = GetItemFile(nullptr, name, "CZ", customer, nullptr, 1);
    if (path.isEmpty()) path = GetItemFile(nullptr, name, "CZ", CommonFileOwner, nullptr, 1);
    return path;
  };

  state->SetCustomerId(peer::SampleCustomerId);
  EXPECT_TRUE(HasOwnTemplate("report.xlsx"));
  EXPECT_EQ(TemplateOwner("report.xlsx", "", peer::SampleCustomerId), peer::SampleCustomerId);
  const QString ownPath = resolve("report.xlsx");
  EXPECT_EQ(ownPath, data + "template/10001/report.xlsx");
  EXPECT_EQ(Read(ownPath), own);
  EXPECT_TRUE(IsTemplateCurrent(ownPath, "report.xlsx", "report.xlsx", {}, peer::SampleCustomerId, "CZ"));

  // another customer has no own list template and gets the common one
  state->SetCustomerId("CUST1");
  EXPECT_FALSE(HasOwnTemplate("report.xlsx"));
  EXPECT_EQ(TemplateOwner("report.xlsx", "", "CUST1"), CommonFileOwner);
  const QString commonPath = resolve("report.xlsx");
  EXPECT_EQ(commonPath, data + "template/report.xlsx");
  EXPECT_EQ(Read(commonPath), common);
  // the two copies live side by side
  EXPECT_EQ(Read(ownPath), own);
}

}  // namespace
}  // namespace ulvek::test
