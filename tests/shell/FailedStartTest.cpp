// A desktop start that finds no usable cache and cannot reach the central
// server (its TLS handshake refused, or nothing listening) must not write a
// cache at its end, whether a termination signal or the window ends it: the
// next start would import the empty tables and never fetch the packages.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <memory>
#include <nlohmann/json.hpp>

#include "data/base/UlvekLog.h"
#include "data/codec/Secrets.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "server/DataModule.h"
#include "shell/MainForm.h"
#include "shell/ProgramBlock.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"

namespace ulvek {
namespace {

enum class TServerKind { TlsRefused, NothingListening };
enum class TEnding { Sigterm, WindowClosedAfterFirstSync };

struct TFailedStartCase {
  const char* Name;
  TServerKind Server;
  TEnding Ending;
  bool OldCache;  // a cache file that cannot be read lies in the cache folder
};
void PrintTo(const TFailedStartCase& c, std::ostream* os) { *os << c.Name; }

class FailedStartTest : public test::DesktopFixture, public ::testing::WithParamInterface<TFailedStartCase> {
 protected:
  // The stand-in speaks plain HTTP: a client that asks for TLS gets its handshake refused.
  std::string TlsRefusedUrl() const {
    std::string url = peer->URL();
    return "https" + url.substr(url.find(':'));
  }
  // The address of a stand-in that has stopped: nothing listens there.
  std::string NothingListeningUrl() {
    auto gone = std::make_unique<peer::TPeerServer>(peer::TPeerOptions{});
    EXPECT_GT(gone->Start(), 0);
    const std::string url = gone->URL();
    gone->Stop();
    return url;
  }

  // the user confirms the messages of the failed start
  test::TDialogConfirmer user;
};

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_P(FailedStartTest, WritesNoCache) {
  const TFailedStartCase& c = GetParam();
  UseServer(c.Server == TServerKind::TlsRefused ? TlsRefusedUrl() : NothingListeningUrl());
  const QByteArray old = "not a cache file, and nothing the program can read";
  if (c.OldCache) {
    ASSERT_TRUE(QDir().mkpath(data + "cache"));
    QFile f(CacheFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(old);
  }
  TDesktopOptions o = Options();
  bool ready = false, answered = false;
  o.MainFormReady = [&](TMainForm& form, TDataModul& module) {
    ready = true;
    EXPECT_FALSE(module.DBReady);
    QPointer<TMainForm> window(&form);
    if (c.Ending == TEnding::Sigterm) {
      QTimer::singleShot(50, [] { ::raise(SIGTERM); });
      return;
    }
    // the window's first activation asks the server once; the program ends
    // after that answer came
    auto* poll = new QTimer(&form);
    QObject::connect(poll, &QTimer::timeout, [&answered, window, poll] {
      if (!window || window->FirstActivation() || window->AwaitingFirstSync()) return;
      poll->stop();
      answered = true;
      QCoreApplication::exit(0);
    });
    poll->start(20);
  };
  EXPECT_EQ(RunDesktop(args, o), 0);
  ASSERT_TRUE(ready);
  if (c.Ending == TEnding::WindowClosedAfterFirstSync) {
    EXPECT_TRUE(answered);
  }
  EXPECT_EQ(DataModul, nullptr);
  // the automatic login told the user that the central server cannot be reached
  EXPECT_FALSE(user.Shown.isEmpty());
  if (c.OldCache) {
    EXPECT_TRUE(ReadAll(CacheFile()) == old) << "the old cache file was replaced";
  } else {
    EXPECT_FALSE(QFileInfo::exists(CacheFile()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    StartWithoutServer, FailedStartTest,
    ::testing::Values(TFailedStartCase{"TlsRefusedThenSigterm", TServerKind::TlsRefused, TEnding::Sigterm, false},
                      TFailedStartCase{"TlsRefusedThenClosedWithAnOldCache", TServerKind::TlsRefused,
                                       TEnding::WindowClosedAfterFirstSync, true},
                      TFailedStartCase{"NothingListeningThenSigtermWithAnOldCache", TServerKind::NothingListening,
                                       TEnding::Sigterm, true},
                      TFailedStartCase{"NothingListeningThenClosed", TServerKind::NothingListening,
                                       TEnding::WindowClosedAfterFirstSync, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The start after a refused one still fetches the reference packages.
TEST_F(FailedStartTest, TheNextStartFetchesThePackages) {
  UseServer(TlsRefusedUrl());
  TDesktopOptions o = Options();
  o.MainFormReady = [](TMainForm&, TDataModul&) { QTimer::singleShot(50, [] { ::raise(SIGTERM); }); };
  ASSERT_EQ(RunDesktop(args, o), 0);

  // the settings file keeps the server address of its first start
  ASSERT_TRUE(QFile::remove(ini + "ulvek.ini"));
  UseServer(peer->URL());
  bool ready = false;
  int64_t languages = 0;
  o.MainFormReady = [&](TMainForm&, TDataModul& module) {
    ready = true;
    EXPECT_TRUE(module.DBReady);
    if (TBasicData* lang = module.AllData()->GetObject(ldLang)) languages = lang->UpdateRowCount();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  };
  ASSERT_EQ(RunDesktop(args, o), 0);
  EXPECT_TRUE(ready);
  EXPECT_GT(languages, 0);
  // fetched, not a cache of empty tables imported
  EXPECT_TRUE(QFileInfo::exists(data + "template/cache_base.synlz"));
  EXPECT_TRUE(QFileInfo::exists(data + "template/cache_CZ.synlz"));
  EXPECT_TRUE(QFileInfo::exists(CacheFile()));
}

// Saving switched off by the program (a cache to be built anew, a failed
// language switch) stays off when a signal ends it.
TEST_F(FailedStartTest, ASignalKeepsSavingSwitchedOff) {
  UseServer(peer->URL());
  TDesktopOptions o = Options();
  o.MainFormReady = [](TMainForm&, TDataModul&) { QTimer::singleShot(0, [] { QCoreApplication::exit(0); }); };
  ASSERT_EQ(RunDesktop(args, o), 0);
  struct stat before {};
  ASSERT_EQ(::stat(CacheFile().toLocal8Bit().constData(), &before), 0);

  o.MainFormReady = [](TMainForm&, TDataModul& module) {
    module.AllData()->Modified = true;
    module.SaveCacheOnExit = false;
    QTimer::singleShot(50, [] { ::raise(SIGTERM); });
  };
  ASSERT_EQ(RunDesktop(args, o), 0);
  struct stat after {};
  ASSERT_EQ(::stat(CacheFile().toLocal8Bit().constData(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the cache file was replaced";
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

}  // namespace
}  // namespace ulvek
