// The stand-in server as the run command starts it: the program ulvek-peer
// with a data file. What a user saved through the protocol is still there
// when the program is started again on the same file, files included; the
// reset switch brings back the sample data set.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/peer/tests/PeerClient.h"

namespace ulvek::peer::test {
namespace {

constexpr int64_t kSampleSheet = 3890001;  // a library sheet of the sample, with files

// ulvek-peer running until the object goes.
class TPeerProgram {
 public:
  explicit TPeerProgram(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QCoreApplication::applicationDirPath() + "/ulvek-peer", QStringList{"--port", "0"} + arguments);
    if (!process_.waitForStarted(10000)) return;
    // the first line is the address, printed once the server listens
    while (!process_.canReadLine() && process_.state() == QProcess::Running) process_.waitForReadyRead(30000);
    const QString url = QString::fromUtf8(process_.readLine()).trimmed();
    const int colon = url.lastIndexOf(':');
    if (colon > 0) port_ = url.mid(colon + 1).section('/', 0, 0).toInt();
  }
  ~TPeerProgram() {
    process_.terminate();
    if (!process_.waitForFinished(30000)) process_.kill();
    process_.waitForFinished();
  }
  int Port() const { return port_; }
  bool EndedWell() {
    process_.terminate();
    return process_.waitForFinished(30000) && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
  }

 private:
  QProcess process_;
  int port_ = 0;
};

class PeerDataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    file_ = folder_.filePath("peer.db");
  }
  QStringList Arguments(bool reset = false) const {
    QStringList a{"--db", file_};
    if (reset) a << "--reset";
    return a;
  }
  // A new library sheet saved by the sample's administrator: its id.
  static int64_t SaveSheet(TPeerClient& client, const std::string& name) {
    json doc = {{"nazev_prod", name}, {"producer_id", 3840080}, {"lng", "CZ"}};
    json row = {{"t", "msds"},  {"s", SampleCustomerId}, {"id", 0},           {"state", 1},
                {"data", json::array({doc})}, {"lang", "A"}, {"indexchar", name}, {"indexint", 0}};
    const TPeerAnswer a = client.Post("/api/db/", TPeerClient::Envelope("updatedata", row));
    EXPECT_EQ(a.Status, 200) << a.Raw;
    const json rows = RowsOfAnswer(a);
    return rows.empty() ? 0 : rows[0].value("id", int64_t(0));
  }
  // The names of the live library sheets, by id, as a synchronisation from scratch answers them.
  static std::map<int64_t, std::string> Sheets(TPeerClient& client) {
    const TPeerAnswer a =
        client.Post("/api/db/", TPeerClient::Envelope("requestupdate", json::array({SampleCustomerId, "msds", 0})));
    EXPECT_EQ(a.Status, 200) << a.Raw;
    std::map<int64_t, std::string> names;
    for (const json& r : RowsOfAnswer(a)) {
      if (r.value("state", 0) == 0) continue;
      const json doc = json::parse(r.value("data", std::string()), nullptr, false);
      names[r["id"].get<int64_t>()] = doc.is_object() ? doc.value("nazev_prod", std::string()) : std::string();
    }
    return names;
  }
  // The HTTP status of the download of one of the sample sheet's files.
  static int DownloadSheetFile(TPeerClient& client) {
    const TPeerAnswer a = client.Post(
        "/api/download/",
        TPeerClient::Envelope("downloadfile",
                              json::array({{{"typ", "msds"}, {"lic", SampleCustomerId}, {"file", kSheetFile}}})));
    return a.Status;
  }
  static constexpr const char* kSheetFile = "odmastovac_b_2025.pdf";

  QTemporaryDir folder_{QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("peer-data-XXXXXX")};
  QString file_;
};

TEST_F(PeerDataFileTest, SavedWorkOutlivesARestartAndTheResetBringsBackTheSample) {
  int64_t saved = 0;
  {
    TPeerProgram peer(Arguments());
    ASSERT_GT(peer.Port(), 0);
    TPeerClient client(peer.Port());
    ASSERT_EQ(Sheets(client).count(kSampleSheet), 1u) << "a new data file starts with the sample";
    saved = SaveSheet(client, "Kept sheet");
    ASSERT_GT(saved, 0);
    EXPECT_TRUE(peer.EndedWell());
  }
  {
    TPeerProgram peer(Arguments());
    ASSERT_GT(peer.Port(), 0);
    TPeerClient client(peer.Port());
    const auto sheets = Sheets(client);
    ASSERT_EQ(sheets.count(saved), 1u) << "the saved sheet is gone after a restart";
    EXPECT_EQ(sheets.at(saved), "Kept sheet");
    EXPECT_EQ(sheets.count(kSampleSheet), 1u);
    // the sample's files are kept with the rows
    EXPECT_EQ(DownloadSheetFile(client), 200);
    // a second save gets an id of its own, not one the first run gave
    const int64_t next = SaveSheet(client, "Second sheet");
    EXPECT_GT(next, saved);
  }
  {
    TPeerProgram peer(Arguments(true));
    ASSERT_GT(peer.Port(), 0);
    TPeerClient client(peer.Port());
    const auto sheets = Sheets(client);
    EXPECT_EQ(sheets.count(saved), 0u) << "the reset keeps the saved sheet";
    EXPECT_EQ(sheets.count(kSampleSheet), 1u);
    EXPECT_EQ(DownloadSheetFile(client), 200);
  }
}

}  // namespace
}  // namespace ulvek::peer::test
