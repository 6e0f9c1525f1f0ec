// The data foundation end to end, against the stand-in central server with
// its sample data: a first start on an empty machine downloads and imports
// the reference packages, synchronises and logs the guest in; a record saved
// through its request thread is merged back; the shutdown saves the cache,
// and the next start imports it without downloading and finds everything as
// it was.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "data/base/UlvekLog.h"
#include "data/codec/Secrets.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "server/DataModule.h"
#include "server/RecordDocuments.h"
#include "tests/peer/PeerServer.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qunsetenv("ULVEK_PASS");
    ASSERT_TRUE(dir.isValid());
    ini = dir.path() + "/settings/";
    data = dir.path() + "/data/";
    ASSERT_TRUE(QDir().mkpath(ini));
    peer::TPeerOptions options;
    options.SampleData = true;
    peer = std::make_unique<peer::TPeerServer>(options);
    peer->PublishPackages({"CZ", "EN"});
    ASSERT_GT(peer->Start(), 0);
    // the installation: the stand-in's address and its sample customer
    QFile keys(ini + "keys.json");
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
    keys.write(json{{"CentralServerUrl", peer->URL()}, {"CustomerId", peer::SampleCustomerId}}.dump().c_str());
    keys.close();
    ASSERT_TRUE(keys.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  }
  void TearDown() override {
    module.reset();
    ResetSecrets();
    TUlvekLog::Family().Close();
    peer.reset();
  }

  TDataModul& Start() {
    module = std::make_unique<TDataModul>(QStringList{"--inipath", ini, "--temppath", data});
    module->DataModuleCreate();
    return *module;
  }

  int64_t Count(TDataModul& m, LoadData table) {
    TBasicData* ds = m.AllData()->GetObject(table);
    if (!ds) return -1;
    return std::stoll(m.State()->Database()->Scalar("select count(*) from " + ds->TableName).value_or("-1"));
  }
  json LocalDocument(TDataModul& m, LoadData table, int64_t id) {
    TBasicData* ds = m.AllData()->GetObject(table);
    if (!ds) return {};
    const auto text = m.State()->Database()->Scalar("select Data from " + ds->TableName + " where ID=?", {id});
    return text ? json::parse(*text, nullptr, false) : json();
  }
  int Downloads() {
    int n = 0;
    for (const auto& r : peer->Requests()) n += r.Function == "downloadfile";
    return n;
  }

  QTemporaryDir dir;
  QString ini, data;
  std::unique_ptr<peer::TPeerServer> peer;
  std::unique_ptr<TDataModul> module;
};

TEST_F(EndToEndTest, FirstStartSaveAndRestartFromTheCache) {
  const int64_t company = 2000001;
  {
    TDataModul& m = Start();
    ASSERT_TRUE(m.DBReady);
    // the packages came down: reference rows of the data language
    EXPECT_EQ(Downloads(), 2);
    EXPECT_EQ(Count(m, ldEccs), 13);  // six of the catalogue, the customer's five substances and two mixture entries
    EXPECT_GT(Count(m, ldGHSHP), 20);
    // the first synchronisation brought the customer's rows, the guest is in
    EXPECT_TRUE(m.FirstSyncDone);
    EXPECT_EQ(Count(m, ldCompany), 2);  // the sample's two companies
    const TUser user = m.State()->GetActiveUser();
    EXPECT_TRUE(user.Active);
    EXPECT_EQ(user.UserName, "guest");
    EXPECT_EQ(m.State()->ActiveCompany.load(), company);

    // an editor changes the company and saves it through the set's thread
    TBasicData* companies = m.AllData()->GetObject(ldCompany);
    ASSERT_NE(companies, nullptr);
    TJSONData record(nullptr, {}, nullptr, false, company, companies);
    ASSERT_TRUE(record.Valid);
    EXPECT_EQ(record.GetObject(0).value("city", std::string()), "Brno");
    record.SetValue(0, "city", "Olomouc");
    ASSERT_TRUE(record.Update(true));
    // merged back into the local table, and stored by the server
    EXPECT_EQ(LocalDocument(m, ldCompany, company).value("city", std::string()), "Olomouc");
    const json stored = peer->GetRow("company", peer::SampleCustomerId, company);
    ASSERT_FALSE(stored.is_null());
    EXPECT_EQ(json::parse(stored["data"].get<std::string>()).value("city", std::string()), "Olomouc");
    module.reset();  // the shutdown saves the cache
  }
  EXPECT_TRUE(QFileInfo::exists(data + "cache/cache"));
  EXPECT_FALSE(QFileInfo::exists(data + "cache/cache.bak"));

  peer->ClearRequests();
  {
    TDataModul& m = Start();
    ASSERT_TRUE(m.DBReady);
    EXPECT_EQ(Downloads(), 0);       // the cache was enough
    EXPECT_EQ(Count(m, ldEccs), 13);  // six of the catalogue, the customer's five substances and two mixture entries
    EXPECT_GT(Count(m, ldGHSHP), 20);
    EXPECT_EQ(m.State()->GetActiveUser().UserName, "guest");
    EXPECT_EQ(LocalDocument(m, ldCompany, company).value("city", std::string()), "Olomouc");
    // a statement text reads as it was stored, accents included
    TBasicData* hp = m.AllData()->GetObject(ldGHSHP);
    ASSERT_NE(hp, nullptr);
    const auto text = m.State()->Database()->Scalar(
        "select JsonGet(Data,'t') from " + hp->TableName + " where JsonGet(Data,'veta')=?", {std::string("H314")});
    EXPECT_EQ(text.value_or(""), "Způsobuje těžké poleptání kůže a poškození očí.");
  }
}

}  // namespace
}  // namespace ulvek::test
