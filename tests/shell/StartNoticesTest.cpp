// What goes wrong at the start is said: a refused keys.json and a cache file
// that cannot be used are logged and shown to the user, and nothing written
// then outlives the fault; an automatic login that failed because the
// central server was down is repeated once it is back.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <nlohmann/json.hpp>

#include "data/codec/Scrambler.h"
#include "data/codec/Secrets.h"
#include "data/settings/State.h"
#include "server/DataModule.h"
#include "shell/MainForm.h"
#include "shell/ProgramBlock.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/Artefacts.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Rekeyed(QByteArray data) {
  TXorKeyTable table;
  BuildXorKeyTable(DefaultSecrets().SettingsKey, table);
  XorWithKeyTable(data.data(), 0, static_cast<size_t>(data.size()), table);
  return data;
}

// A user who reads every message dialog shown while this object lives,
// keeps a picture of it and confirms it with its first button.
class TMessageReader {
 public:
  explicit TMessageReader(QString picturePrefix) : prefix_(std::move(picturePrefix)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      TUlvekQuery* d = test::ShownDialog();
      if (!d || d->Buttons.empty()) return;
      if (d == last_) {
        // a click that came before the button could take it (a busy
        // machine) is given again once the dialog is still there
        if (++ticksShown_ % 10 == 0) test::Click(d->Buttons.front(), QPoint(3, 3));
        return;
      }
      last_ = d;
      ticksShown_ = 0;
      const QString header = d->HeaderLabel ? d->HeaderLabel->text() : QString();
      Shown << header + " | " + (d->TextLabel ? d->TextLabel->text() : QString());
      test::SaveScreenshot(d, prefix_ + QString::number(Shown.size()));
      test::Click(d->Buttons.front(), QPoint(3, 3));
    });
    timer_.start(20);
  }
  // The texts shown that contain a part.
  QStringList With(const QString& part) const { return Shown.filter(part); }
  QStringList Shown;

 private:
  QString prefix_;
  QPointer<TUlvekQuery> last_;
  int ticksShown_ = 0;
  QTimer timer_;
};

class StartNoticesTest : public test::DesktopFixture {
 protected:
  // Everything the program logged so far.
  QString Log() const {
    QString all;
    for (const QString& f : QDir(data + "log/").entryList(QDir::Files))
      all += QString::fromUtf8(ReadAll(data + "log/" + f));
    return all;
  }
  // A first start against the stand-in: the settings file and the cache are
  // written, the guest logged in.
  void FirstStart() {
    bool loggedIn = false;
    ASSERT_TRUE(
        RunWithMainWindow([&](TMainForm&, TDataModul& module) { loggedIn = module.State()->GetActiveUser().Active; }));
    ASSERT_TRUE(loggedIn) << "the guest login of the sample customer";
    ASSERT_TRUE(QFileInfo::exists(ini + "ulvek.ini"));
    ASSERT_TRUE(QFileInfo::exists(CacheFile()));
  }
  // Changes members of the settings file as the settings screen would.
  void ChangeSettings(const json& members) {
    const QString file = ini + "ulvek.ini";
    json doc = json::parse(Rekeyed(ReadAll(file)).toStdString());
    for (auto it = members.begin(); it != members.end(); ++it) doc[it.key()] = it.value();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Rekeyed(QByteArray::fromStdString(doc.dump())));
  }
};

TEST_F(StartNoticesTest, ARefusedKeysJsonIsLoggedShownAndLeavesTheSettingsFileAlone) {
  FirstStart();
  const QByteArray settings = ReadAll(ini + "ulvek.ini");
  // the file of the installation's keys becomes readable by others
  ASSERT_TRUE(QFile::setPermissions(ini + "keys.json", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ReadGroup | QFileDevice::ReadOther));
  {
    TMessageReader user("start-keys-refused-");
    ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul&) {}));
    // in the language of the program (Czech); the log keeps the English reason
    const QStringList told = user.With("keys.json se nepoužije: jiní uživatelé jej mohou číst nebo měnit");
    ASSERT_EQ(told.size(), 1) << user.Shown.join('\n').toStdString();
    EXPECT_TRUE(told.front().contains("vestavěné klíče")) << told.front().toStdString();
  }
  EXPECT_TRUE(
      Log().contains("keys.json is ignored: other users may read or change it (use mode 600); the built-in "
                     "keys and central server are used"))
      << Log().toStdString();
  EXPECT_EQ(ReadAll(ini + "ulvek.ini"), settings) << "the settings file was written while keys.json was refused";

  // mended: the installation's customer again, and nothing to tell
  ASSERT_TRUE(QFile::setPermissions(ini + "keys.json", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  TMessageReader user("start-keys-mended-");
  RawUTF8 customer;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul& module) { customer = module.State()->GetCustomerId(); }));
  EXPECT_EQ(customer, peer::SampleCustomerId);
  EXPECT_TRUE(user.Shown.isEmpty()) << user.Shown.join('\n').toStdString();
}

TEST_F(StartNoticesTest, HtmlModeOnABusyPortSaysWhyBeforeItCloses) {
  // another program holds the port
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const QString port = QString::number(ntohs(a.sin_port));
  args << "/html"
       << "/port" << port;
  bool running = true;
  {
    TMessageReader user("start-html-port-busy-");
    TDesktopOptions o = Options();
    o.MainFormReady = [&](TMainForm&, TDataModul& module) {
      running = module.WebServer() && module.WebServer()->Running();
      QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    };
    RunDesktop(args, o);
    ASSERT_EQ(user.Shown.size(), 1) << user.Shown.join('\n').toStdString();
    // the text of the message, after its caption
    EXPECT_TRUE(user.Shown.front().section(" | ", 1).contains("web", Qt::CaseInsensitive))
        << user.Shown.front().toStdString();
  }
  close(holder);
  EXPECT_FALSE(running);
  EXPECT_TRUE(Log().contains("Err_admin_http")) << Log().toStdString();
  EXPECT_TRUE(Log().contains("the local web server could not start on port " + port)) << Log().toStdString();
}

TEST_F(StartNoticesTest, ADamagedCacheIsLoggedAndTheUserToldTheirSettingsWereReset) {
  FirstStart();
  {
    QFile f(CacheFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(5000, 'x'));
  }
  TMessageReader user("start-cache-damaged-");
  bool created = false, ready = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm&, TDataModul& module) {
    created = module.AppSettingCreated;
    ready = module.DBReady;
  }));
  EXPECT_TRUE(ready) << "the reference packages serve instead";
  EXPECT_TRUE(created);
  EXPECT_TRUE(Log().contains("the cache file " + CacheFile() + " is not used: its compressed content is damaged"))
      << Log().toStdString();
  EXPECT_TRUE(Log().contains("used instead: the reference packages")) << Log().toStdString();
  const QStringList told = user.With("byla vrácena na výchozí hodnoty");
  ASSERT_EQ(told.size(), 1) << user.Shown.join('\n').toStdString();
  EXPECT_TRUE(told.front().contains(CacheFile())) << told.front().toStdString();
  EXPECT_TRUE(told.front().contains("komprimovaný obsah je poškozený")) << told.front().toStdString();
}

TEST_F(StartNoticesTest, ASettingsFileThatFailsItsCheckIsShownAndKeptAside) {
  ASSERT_TRUE(QDir().mkpath(ini));
  {
    QFile f(ini + "ulvek.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Rekeyed(QByteArray::fromStdString(json{{"url", peer->URL()}, {"spin", 10}}.dump())));
  }
  TMessageReader user("start-settings-invalid-");
  ASSERT_TRUE(RunWithMainWindow([](TMainForm&, TDataModul&) {}));
  const QStringList told = user.With("nelze přečíst: neobsahuje přístupový řetězec");
  ASSERT_EQ(told.size(), 1) << user.Shown.join('\n').toStdString();
  EXPECT_TRUE(told.front().contains("Byl uschován jako " + ini + "ulvek.ini.invalid")) << told.front().toStdString();
  EXPECT_TRUE(QFileInfo::exists(ini + "ulvek.ini.invalid"));
  EXPECT_TRUE(Log().contains("could not be read (it holds no access string")) << Log().toStdString();
}

TEST_F(StartNoticesTest, AFolderInTheCacheFilesPlaceIsShownAndItsSaveLogged) {
  ASSERT_TRUE(QDir().mkpath(CacheFile()));
  TMessageReader user("start-cache-folder-");
  ASSERT_TRUE(RunWithMainWindow([](TMainForm&, TDataModul&) {}));
  const QStringList told = user.With("kde program uchovává svůj soubor místních dat, leží složka");
  ASSERT_EQ(told.size(), 1) << user.Shown.join('\n').toStdString();
  EXPECT_TRUE(told.front().contains(CacheFile())) << told.front().toStdString();
  EXPECT_TRUE(QFileInfo(CacheFile()).isDir());
  EXPECT_TRUE(Log().contains("the cache file " + CacheFile() + " is not used: a folder lies in its place"))
      << Log().toStdString();
  EXPECT_TRUE(Log().contains("SaveCache: the cache file " + CacheFile() + " was not saved")) << Log().toStdString();
}

TEST_F(StartNoticesTest, TheGuestLoginIsRepeatedWhenTheServerIsBack) {
  FirstStart();
  // the update thread asks every other second
  ChangeSettings({{"spin", 1}});
  const int port = peer->Port();
  peer.reset();
  TMessageReader user("start-server-down-");
  bool loggedOutAtFirst = false, loggedInLater = false;
  TDesktopOptions o = Options();
  o.MainFormReady = [&](TMainForm&, TDataModul& module) {
    loggedOutAtFirst = !module.State()->GetActiveUser().Active;
    // the central server comes back
    peer::TPeerOptions again;
    again.SampleData = true;
    peer = std::make_unique<peer::TPeerServer>(again);
    ASSERT_EQ(peer->Start(port), port);
    auto* poll = new QTimer(qApp);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, [&module, &loggedInLater, poll, waited] {
      loggedInLater = module.State()->GetActiveUser().Active;
      if (!loggedInLater && waited.elapsed() < 30000) return;
      poll->deleteLater();
      QCoreApplication::exit(0);
    });
    poll->start(50);
  };
  EXPECT_EQ(RunDesktop(args, o), 0);
  EXPECT_TRUE(loggedOutAtFirst);
  EXPECT_FALSE(user.Shown.isEmpty()) << "the failed login said that the server cannot be reached";
  EXPECT_TRUE(loggedInLater) << "the guest is still logged out after the server came back";
  EXPECT_TRUE(Log().contains("the automatic login is tried again when it can")) << Log().toStdString();
  EXPECT_TRUE(Log().contains("the automatic login is repeated")) << Log().toStdString();
}

}  // namespace
}  // namespace ulvek
