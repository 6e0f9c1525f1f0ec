#include "tests/support/HangReport.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <cstdio>

namespace ulvek::test {
namespace {

QString Describe(QWidget* w) {
  QString s = QString::fromUtf8(w->metaObject()->className());
  if (!w->objectName().isEmpty()) s += " \"" + w->objectName() + '"';
  if (!w->windowTitle().isEmpty()) s += " titled \"" + w->windowTitle() + '"';
  if (w->isModal()) s += " (modal)";
  QStringList texts;
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->isVisible() && !l->text().isEmpty() && texts.size() < 4) texts << l->text().left(80);
  if (!texts.isEmpty()) s += " saying \"" + texts.join("\" \"") + '"';
  return s;
}

// Runs on the main thread: it gets there when the test waits in an event
// loop (a modal window's, or a wait on a condition).
void WriteWindows() {
  QStringList lines;
  if (QWidget* modal = QApplication::activeModalWidget()) lines << "  modal: " + Describe(modal);
  if (QWidget* popup = QApplication::activePopupWidget()) lines << "  popup: " + Describe(popup);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) lines << "  shown: " + Describe(w);
  if (lines.isEmpty()) lines << "  no window shown";
  std::fprintf(stderr, "%s\n", lines.join('\n').toUtf8().constData());
  std::fflush(stderr);
}

}  // namespace

THangReportListener::THangReportListener() {
  bool ok = false;
  const int s = qEnvironmentVariableIntValue("ULVEK_HANG_REPORT_S", &ok);
  // half of the usual test timeout: the report comes while there is time to write it
  after_ = std::chrono::seconds(ok ? s : 150);
  if (after_.count() > 0) watcher_ = std::thread([this] { Watch(); });
}

THangReportListener::~THangReportListener() {
  {
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

void THangReportListener::OnTestStart(const ::testing::TestInfo& info) {
  {
    std::lock_guard lock(m_);
    test_ = std::string(info.test_suite_name()) + "." + info.name();
    started_ = std::chrono::steady_clock::now();
    reported_ = false;
  }
  changed_.notify_all();
}

void THangReportListener::OnTestEnd(const ::testing::TestInfo&) {
  {
    std::lock_guard lock(m_);
    test_.clear();
  }
  changed_.notify_all();
}

void THangReportListener::Watch() {
  std::unique_lock lock(m_);
  for (;;) {
    if (stopping_) return;
    if (test_.empty() || reported_) {
      changed_.wait(lock);
      continue;
    }
    const auto due = started_ + after_;
    if (changed_.wait_until(lock, due) == std::cv_status::timeout && !test_.empty() && !reported_ &&
        std::chrono::steady_clock::now() >= due) {
      reported_ = true;
      const std::string test = test_;
      lock.unlock();
      Report(test, static_cast<int>(after_.count()));
      lock.lock();
    }
  }
}

void THangReportListener::Report(const std::string& test, int seconds) {
  std::fprintf(stderr, "\n*** %s has run for %d s; its windows and threads follow.\n", test.c_str(), seconds);
  std::fflush(stderr);
  if (qApp) QMetaObject::invokeMethod(qApp, [] { WriteWindows(); }, Qt::QueuedConnection);
  const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
  if (gdb.isEmpty()) {
    std::fprintf(stderr, "(gdb is not installed: no stacks)\n");
    return;
  }
  // where the kernel lets only a parent trace its child, let gdb trace us
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  // gdb writes straight into our outputs: while it holds every thread of
  // this process stopped, none of them could read a pipe it filled
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(gdb, {"-p", QString::number(getpid()), "-batch", "-nx", "-ex", "set debuginfod enabled off", "-ex",
                "thread apply all bt 40"});
  p.waitForFinished(120000);
}

}  // namespace ulvek::test
