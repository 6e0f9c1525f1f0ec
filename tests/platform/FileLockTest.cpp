// The exclusive file lock: one holder at a time, across processes of any
// name, and free again once the holder is gone.

#include "platform/FileLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

extern char** environ;

namespace ulvek {
namespace {

TEST(FileLock, OneHolderAtATime) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("data.lock");
  TFileLock first(path), second(path);
  EXPECT_FALSE(first.IsLocked());
  ASSERT_TRUE(first.TryLock());
  EXPECT_TRUE(first.TryLock());  // held already
  EXPECT_FALSE(second.TryLock());
  EXPECT_FALSE(second.IsLocked());
  first.Unlock();
  EXPECT_TRUE(QFileInfo::exists(path));  // the file stays, only the lock goes
  EXPECT_TRUE(second.TryLock());
  {
    TFileLock third(path);
    EXPECT_FALSE(third.TryLock());
  }
  second.Unlock();
  {
    TFileLock scoped(path);
    EXPECT_TRUE(scoped.TryLock());
  }  // freed with the object
  EXPECT_TRUE(first.TryLock());
}

TEST(FileLock, UnusableFileIsNoLock) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TFileLock missingFolder(dir.filePath("no/such/folder/data.lock"));
  EXPECT_FALSE(missingFolder.TryLock());
  TFileLock folder(dir.path());  // a folder cannot be opened for writing
  EXPECT_FALSE(folder.TryLock());
}

// Another program (of another name than ours) holds the lock until it is killed.
TEST(FileLock, HeldByAnotherProcessUntilItIsGone) {
  const QString flockTool = QStandardPaths::findExecutable("flock");
  if (flockTool.isEmpty()) GTEST_SKIP() << "the flock tool is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray lock = dir.filePath("data.lock").toLocal8Bit();
  const QByteArray marker = dir.filePath("taken").toLocal8Bit();
  const QByteArray tool = flockTool.toLocal8Bit();
  const QByteArray script = "touch '" + marker + "'; exec sleep 60";
  const char* argv[] = {tool.constData(), "-o", lock.constData(), "/bin/sh", "-c", script.constData(), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);  // its own group, so that the sleep goes with it
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, &attributes, const_cast<char**>(argv), environ), 0);
  posix_spawnattr_destroy(&attributes);

  QElapsedTimer clock;
  clock.start();
  while (!QFileInfo::exists(QString::fromLocal8Bit(marker)) && clock.elapsed() < 10000) QThread::msleep(10);
  TFileLock ours(QString::fromLocal8Bit(lock));
  const bool takenWhileHeld = ours.TryLock();
  ::kill(-pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(marker)));
  EXPECT_FALSE(takenWhileHeld);
  clock.restart();
  bool taken = false;
  while (!(taken = ours.TryLock()) && clock.elapsed() < 5000) QThread::msleep(10);
  EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace ulvek
