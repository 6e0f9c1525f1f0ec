// The runner of the reference checks' programs (tests/support/Soffice.h):
// a program that does not finish in time is ended with every process it
// started, none left running after the test.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include "tests/support/Soffice.h"

namespace ulvek {
namespace {

// Whether a process is gone (or only a zombie waiting for its parent).
bool Gone(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray s = stat.readAll();
  const int close = s.lastIndexOf(')');
  return close > 0 && s.size() > close + 2 && s[close + 2] == 'Z';
}

TEST(SofficeRun, AProgramPastItsTimeIsEndedWithTheProcessesItStarted) {
  const QString dir = test::ReferenceWorkDir("runner");
  const QString pidFile = dir + "/child.pid";
  // a shell that starts a long child and waits for it, as the launcher of
  // LibreOffice waits for soffice.bin
  const test::TGroupRun run = test::RunInOwnGroup(
      "/bin/sh", {"-c", QStringLiteral("sleep 600 & echo $! > '%1'; wait").arg(pidFile)}, 1000);
  EXPECT_FALSE(run.Finished);
  QFile f(pidFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the shell wrote no child";
  const qint64 child = f.readAll().trimmed().toLongLong();
  ASSERT_GT(child, 0);
  QDeadlineTimer deadline(10000);
  while (!Gone(child) && !deadline.hasExpired()) QThread::yieldCurrentThread();
  EXPECT_TRUE(Gone(child)) << "the child " << child << " still runs";
  if (!Gone(child)) ::kill(pid_t(child), SIGKILL);
}

TEST(SofficeRun, AProgramThatFinishesGivesItsExitCode) {
  const test::TGroupRun run = test::RunInOwnGroup("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, 30000);
  EXPECT_TRUE(run.Finished);
  EXPECT_EQ(run.Code, 3);
  EXPECT_EQ(run.Err.trimmed(), "err");
}

}  // namespace
}  // namespace ulvek
