// One desktop copy per user and data folder, between real processes: this
// test program starts copies of itself that act as the first or the second
// copy of the program (chosen by ULVEK_SI_ROLE before the tests run).

#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/ChildProcess.h"
#include "shell/SingleInstance.h"

namespace ulvek {
namespace {

// --- the copies: run instead of the tests when ULVEK_SI_ROLE is set ----------------

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

const char* ClaimName(TSingleInstance::TClaim c) {
  switch (c) {
    case TSingleInstance::siFirst: return "first";
    case TSingleInstance::siHandedOver: return "handed-over";
    case TSingleInstance::siNoAnswer: return "no-answer";
  }
  return "?";
}

// Roles: "second" claims and says how it went; "first" answers the first
// request and ends; "late" has its main window only after ULVEK_SI_LATE_MS;
// "mute" never has a main window and ends after ULVEK_SI_LATE_MS; "asking"
// answers the request only after a question to the user that stays open for
// ULVEK_SI_LATE_MS (an event loop of its own, as a modal dialog runs).
int RunCopy(const QByteArray& role) {
  int argc = 1;
  char name[] = "copy";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const QString folder = qEnvironmentVariable("ULVEK_SI_FOLDER");
  const int answerMs = qEnvironmentVariableIntValue("ULVEK_SI_ANSWER_MS");
  const int lateMs = qEnvironmentVariableIntValue("ULVEK_SI_LATE_MS");
  TSingleInstance instance(InstanceName(folder), folder);
  const TSingleInstance::TClaim claim = instance.Claim(answerMs);
  Say(ClaimName(claim));
  if (role == "second" || claim != TSingleInstance::siFirst) return 0;
  bool window = role == "first" || role == "asking";
  instance.OnRequest = [&] {
    if (!window) return false;
    if (role == "asking") {
      QEventLoop question;
      QTimer::singleShot(lateMs, &question, &QEventLoop::quit);
      question.exec();
    }
    Say("restored");
    QTimer::singleShot(200, &app, [] { QCoreApplication::exit(0); });
    return true;
  };
  if (role == "late")
    QTimer::singleShot(lateMs, &app, [&] {
      window = true;
      instance.AnswerWaiting();
    });
  if (role == "mute") QTimer::singleShot(lateMs, &app, [] { QCoreApplication::exit(0); });
  QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(3); });
  return app.exec();
}

[[maybe_unused]] const int kCopyExit = [] {
  const QByteArray role = qgetenv("ULVEK_SI_ROLE");
  if (role.isEmpty()) return 0;
  const int code = RunCopy(role);
  std::fflush(stdout);
  ::_exit(code);
}();

// --- the tests -------------------------------------------------------------------------

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  void TearDown() override {
    for (auto& p : started) p->WaitFinished(10000);
  }

  // Starts a copy in a role; it has claimed when it said so.
  std::shared_ptr<TChildProcess> Start(const char* role, int answerMs = 5000, int lateMs = 0) {
    auto p = std::make_shared<TChildProcess>();
    started.push_back(p);
    EXPECT_TRUE(p->Start(QCoreApplication::applicationFilePath().toStdString(), {},
                         {{"ULVEK_SI_ROLE", role},
                          {"ULVEK_SI_FOLDER", dir.path().toStdString()},
                          {"ULVEK_SI_ANSWER_MS", std::to_string(answerMs)},
                          {"ULVEK_SI_LATE_MS", std::to_string(lateMs)}}));
    return p;
  }
  // The first line a copy says.
  static QByteArray FirstLine(TChildProcess& p, int ms = 10000) {
    return QByteArray::fromStdString(p.ReadLine(ms)).trimmed();
  }
  static QByteArray Rest(TChildProcess& p) { return QByteArray::fromStdString(p.ReadRest(10000)); }

  QTemporaryDir dir;
  std::vector<std::shared_ptr<TChildProcess>> started;
};

TEST_F(SingleInstanceTest, NameFollowsTheUserAndTheDataFolder) {
  const QString a = InstanceName(dir.path());
  EXPECT_EQ(a, InstanceName(dir.path() + "/"));
  EXPECT_EQ(a, InstanceName(dir.path() + "/sub/.."));
  EXPECT_NE(a, InstanceName(dir.path() + "/other"));
  // a folder not made yet names the same copy as after it was made, also behind a link
  ASSERT_TRUE(QFile::link(dir.path(), dir.path() + "/link"));
  const QString before = InstanceName(dir.path() + "/link/new/data");
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/new/data"));
  EXPECT_EQ(before, InstanceName(dir.path() + "/link/new/data"));
  EXPECT_EQ(before, InstanceName(dir.path() + "/new/data/"));
  EXPECT_TRUE(a.startsWith(QString("ulvek-%1-").arg(::getuid())));
  EXPECT_EQ(a.size(), QString("ulvek-%1-").arg(::getuid()).size() + 16);
}

TEST_F(SingleInstanceTest, SecondCopyHandsOverToTheFirstAndEnds) {
  auto first = Start("first");
  ASSERT_EQ(FirstLine(*first), "first");
  QElapsedTimer t;
  t.start();
  auto second = Start("second");
  EXPECT_EQ(FirstLine(*second), "handed-over");
  EXPECT_TRUE(second->WaitFinished(5000));
  EXPECT_LT(t.elapsed(), 4000);
  // the first copy restored its window and goes on (here: ends by itself)
  EXPECT_EQ(Rest(*first).trimmed(), "restored");
  EXPECT_EQ(first->ExitCode(), 0);
}

TEST_F(SingleInstanceTest, FirstCopyAnswersOnceItsMainWindowExists) {
  auto first = Start("late", 5000, 800);
  ASSERT_EQ(FirstLine(*first), "first");
  QElapsedTimer t;
  t.start();
  auto second = Start("second", 5000);
  EXPECT_EQ(FirstLine(*second), "handed-over");
  EXPECT_GE(t.elapsed(), 500);
  EXPECT_EQ(Rest(*first).trimmed(), "restored");
}

TEST_F(SingleInstanceTest, SecondCopyGivesUpWhenTheFirstDoesNotAnswer) {
  // the first copy stays mute long past the second's wait: the second's own
  // start may take seconds on a loaded machine and still end well before it
  auto first = Start("mute", 5000, 8000);
  ASSERT_EQ(FirstLine(*first), "first");
  QElapsedTimer t;
  t.start();
  auto second = Start("second", 1000);
  EXPECT_EQ(FirstLine(*second), "no-answer");
  EXPECT_GE(t.elapsed(), 1000);
  EXPECT_LT(t.elapsed(), 7000);
  // nothing was restored, and once the first copy has ended the next one runs
  EXPECT_EQ(Rest(*first).trimmed(), "");
  auto third = Start("second", 1000);
  EXPECT_EQ(FirstLine(*third), "first");
}

TEST_F(SingleInstanceTest, AnOpenQuestionOutlastingTheSecondCopyEndsWell) {
  auto first = Start("asking", 5000, 1500);
  ASSERT_EQ(FirstLine(*first), "first");
  auto second = Start("second", 400);
  EXPECT_EQ(FirstLine(*second), "no-answer");
  EXPECT_TRUE(second->WaitFinished(5000));
  // the second copy's connection went while the question was open: the
  // first copy goes on and ends in order
  EXPECT_EQ(Rest(*first).trimmed(), "restored");
  EXPECT_TRUE(first->WaitFinished(10000));
  EXPECT_EQ(first->ExitCode(), 0);
}

TEST_F(SingleInstanceTest, LockOfAKilledCopyIsFree) {
  auto first = Start("first");
  ASSERT_EQ(FirstLine(*first), "first");
  const QString socket = TSingleInstance(InstanceName(dir.path()), dir.path()).SocketPath();
  EXPECT_TRUE(QFileInfo::exists(socket));
  first->Kill();
  EXPECT_TRUE(first->WaitFinished(5000));
  // its socket file is still there; the next copy runs and listens anew
  EXPECT_TRUE(QFileInfo::exists(socket));
  QElapsedTimer t;
  t.start();
  TSingleInstance next(InstanceName(dir.path()), dir.path());
  EXPECT_EQ(next.Claim(3000), TSingleInstance::siFirst);
  EXPECT_LT(t.elapsed(), 1500);
  EXPECT_TRUE(next.Listening());
}

// In the data folder, and in a folder so deep that the socket's path is
// longer than a socket's address holds (reached through the folder's
// descriptor).
TEST_F(SingleInstanceTest, InProcessHandOverAndCleanUp) {
  QString deep = dir.path() + "/deep";
  while (QFile::encodeName(deep).size() < 120) deep += "/a-deeper-folder";
  ASSERT_TRUE(QDir().mkpath(deep));
  for (const QString& folder : {dir.path(), deep}) {
    SCOPED_TRACE(folder.toStdString());
    QString socket;
    {
      TSingleInstance first(InstanceName(folder), folder);
      ASSERT_EQ(first.Claim(1000), TSingleInstance::siFirst);
      ASSERT_TRUE(first.Listening());
      socket = first.SocketPath();
      EXPECT_TRUE(QFileInfo::exists(socket));
      int requests = 0;
      first.OnRequest = [&] {
        ++requests;
        return true;
      };
      // a second copy in another thread while this one keeps its event loop going
      TSingleInstance::TClaim claim = TSingleInstance::siFirst;
      bool done = false;
      std::thread other([&] {
        TSingleInstance second(InstanceName(folder), folder);
        claim = second.Claim(3000);
        done = true;
      });
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (requests > 0 && t.elapsed() > 300) break;
      }
      other.join();
      EXPECT_TRUE(done);
      EXPECT_EQ(claim, TSingleInstance::siHandedOver);
      EXPECT_EQ(requests, 1);
    }
    // the first copy's end removes its socket and frees the lock
    EXPECT_FALSE(QFileInfo::exists(socket));
    TSingleInstance again(InstanceName(folder), folder);
    EXPECT_EQ(again.Claim(500), TSingleInstance::siFirst);
  }
}

TEST(SingleInstanceFolderTest, PrivateFolderOfTheUser) {
  const QString folder = InstanceFolder();
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_TRUE(folder.endsWith('/'));
  const QFileInfo fi(folder);
  EXPECT_TRUE(fi.isDir());
  EXPECT_EQ(fi.ownerId(), ::getuid());
  EXPECT_FALSE(fi.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

}  // namespace
}  // namespace ulvek
