// The reference packages fetched from the stand-in server: the first start
// without a cache, and the switch of the data language.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/store/VTFormList.h"
#include "server/ReferenceCache.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/FakeVTForm.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Each test works in a temporary directory of its own, so a package fetched by one test cannot be
// found by another. The server holds one legislation row in language A and three ECCS rows, one CZ
// and two EN, so plain row counts tell which language was imported.
class PackageDownloadTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    state->TempPath = (dir.path() + "/").toStdString();
    state->CachePath = state->TempPath + "cache/";
    QDir().mkpath(QString::fromStdString(state->CachePath));
    // The store made by the base SetUp is replaced, so that this one is built with both paths
    // already set. CreateTables was switched on for the old object only, so here it keeps its
    // default.
    all = std::make_unique<TAllData>(nullptr, state.get());
    // Has to follow the replacement above, because the services keep the raw pointer of the store.
    // No update thread is made here; a test that wants one calls WithUpdateThread.
    StartServerServices(false);

    peer->PutRow("legislativa", "ulvek", 1, json{{"n", "law"}}, "A");
    peer->PutRow("eccs", "ulvek", 1, json{{"n", "látka"}}, "CZ");
    peer->PutRow("eccs", "ulvek", 2, json{{"n", "substance"}}, "EN");
    peer->PutRow("eccs", "ulvek", 3, json{{"n", "another substance"}}, "EN");
    // Only CZ and EN get a package, which leaves DE and FR as languages that cannot be fetched.
    peer->PublishPackages({"CZ", "EN"});
  }
  void TearDown() override {
    // The services point at the store, the pool and the thread, so they are cleared first. The
    // thread was given the store, so it is ended and released before the base class destroys that.
    SetServerServices({});
    if (thread) thread->Terminate();
    thread.reset();
    pool.reset();
    PeerFixture::TearDown();
  }
  QString Template(const QString& name) const { return QString::fromStdString(state->TempPath) + "template/" + name; }
  // A query without a value gives -1, so it cannot pass for an empty table.
  int64_t Count(const std::string& table, const std::string& where = "1=1") {
    return std::stoll(state->Database()->Scalar("select count(*) from " + table + " where " + where).value_or("-1"));
  }
  // Reads the current services, adds the thread and sets them again, so the store and the pool
  // stay registered. Tests call it after OpenDBConnection, so their first start runs without the
  // thread.
  void WithUpdateThread() {
    thread = std::make_shared<THTTPUpdateThread>(all.get(), 30000, -1);
    thread->SetClaims(R"({"lic":"CUST1"})");
    auto s = ServerServices();
    s.UpdateThread = thread;
    SetServerServices(s);
  }

  QTemporaryDir dir;
  std::shared_ptr<THTTPUpdateThread> thread;
};

TEST_F(PackageDownloadTest, BlankLanguageFetchesTheCzechPackages) {
  // The language is two blanks, not an empty text, and still counts as not given.
  ASSERT_TRUE(OpenDBConnection(*all, "  ", true));
  EXPECT_TRUE(QFileInfo::exists(Template("cache_base.synlz")));
  EXPECT_TRUE(QFileInfo::exists(Template("cache_CZ.synlz")));
  EXPECT_FALSE(QFileInfo::exists(Template("cache_EN.synlz")));
  EXPECT_EQ(Count("LEGISLATIVA"), 1);
  EXPECT_EQ(Count("ECCS"), 1);
  EXPECT_EQ(Count("ECCS", "Lang='CZ'"), 1);
}

TEST_F(PackageDownloadTest, PackagesAreFetchedAfreshAndAMissingOneFails) {
  // a stale local copy is deleted first, so the server's file is imported
  QDir().mkpath(Template(""));
  {
    // The inner scope closes the file, so the stale bytes are on disk before the download starts.
    QFile f(Template("cache_EN.synlz"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("stale");
  }
  ASSERT_TRUE(OpenDBConnection(*all, "EN", true));
  EXPECT_EQ(Count("ECCS", "Lang='EN'"), 2);
  // An empty language is refused here, while OpenDBConnection takes Czech for a blank one.
  EXPECT_FALSE(DownloadPackages(*all, ""));
  EXPECT_FALSE(DownloadPackages(*all, "DE")) << "no package for the language";
}

TEST_F(PackageDownloadTest, SwitchLanguageReplacesTheLanguageTables) {
  ASSERT_TRUE(OpenDBConnection(*all, "CZ", true));
  state->SetLanguage("CZ");
  EXPECT_FALSE(SwitchDataLanguage(*all, "CZ")) << "the current language";
  ASSERT_TRUE(SwitchDataLanguage(*all, "EN"));
  EXPECT_EQ(state->GetLanguage(), "EN");
  // The total equals the EN count below, so no Czech row was left behind.
  EXPECT_EQ(Count("ECCS"), 2);
  EXPECT_EQ(Count("ECCS", "Lang='EN'"), 2);
  EXPECT_EQ(Count("LEGISLATIVA"), 1) << "other tables stay";
  // with the update thread: paused during the switch, enabled again, and a
  // synchronisation follows
  WithUpdateThread();
  // Forgets the earlier downloads, so that only requests caused by this switch are counted.
  peer->ClearRequests();
  ASSERT_TRUE(SwitchDataLanguage(*all, "CZ"));
  EXPECT_EQ(state->GetLanguage(), "CZ");
  EXPECT_EQ(Count("ECCS", "Lang='CZ'"), 1);
  EXPECT_TRUE(thread->IsEnabled());
  int syncs = 0;
  for (const auto& r : peer->Requests()) syncs += r.Function == "requestupdate";
  // The log is read without waiting, so both requests must have reached the server before
  // SwitchDataLanguage returns.
  EXPECT_EQ(syncs, 2);
}

TEST_F(PackageDownloadTest, FailedSwitchKeepsThePreviousLanguage) {
  ASSERT_TRUE(OpenDBConnection(*all, "CZ", true));
  state->SetLanguage("CZ");
  WithUpdateThread();
  // a package that is not readable under the package key
  peer->PutFile("template", "ulvek", "cache_DE.synlz", std::string(5000, 'x'));
  // The two failures come at different points: DE has a file that arrives but cannot be read, FR
  // has no file. Both must leave the language, the rows and the thread as they were.
  EXPECT_FALSE(SwitchDataLanguage(*all, "DE"));
  EXPECT_FALSE(SwitchDataLanguage(*all, "FR")) << "no package at all";
  EXPECT_EQ(state->GetLanguage(), "CZ");
  EXPECT_EQ(Count("ECCS", "Lang='CZ'"), 1);
  EXPECT_TRUE(thread->IsEnabled());
}

// The open table views show the rows of the old language: they are saved
// and closed by a switch, and kept when the switch fails.
TEST_F(PackageDownloadTest, SwitchSavesAndClosesTheOpenViews) {
  // Counts into variables of the test, because the views themselves are gone by the time the
  // numbers are checked.
  struct TView : test::TFakeVTForm {
    TView(int table, int* alive, int* saved) : TFakeVTForm(table), alive_(alive), saved_(saved) { ++*alive_; }
    ~TView() override { --*alive_; }
    void SaveView() override { ++*saved_; }
    int *alive_, *saved_;
  };
  // Declared before the list, so the counters outlive any view the list still holds when it is
  // destroyed.
  int alive = 0, saved = 0;
  TVTFormList views(
      [&](TBasicData* ds, int, int, const RawUTF8&) { return std::make_unique<TView>(ds->Table, &alive, &saved); });
  auto s = ServerServices();
  s.VTFormList = &views;
  SetServerServices(s);
  ASSERT_TRUE(OpenDBConnection(*all, "CZ", true));
  state->SetLanguage("CZ");
  ASSERT_NE(views.GetForm(all->GetObject(ldEccs), true, 0, 0, ""), nullptr);
  ASSERT_NE(views.GetForm(all->GetObject(ldLegislativa), true, 0, 0, ""), nullptr);
  ASSERT_EQ(alive, 2);
  EXPECT_FALSE(SwitchDataLanguage(*all, "FR")) << "no package";
  EXPECT_EQ(alive, 2);
  EXPECT_EQ(saved, 0);
  ASSERT_TRUE(SwitchDataLanguage(*all, "EN"));
  // The legislation view is saved and closed too, although a switch leaves the rows of its table
  // in place.
  EXPECT_EQ(saved, 2);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(views.Count(), 0);
}

}  // namespace
}  // namespace ulvek::test
