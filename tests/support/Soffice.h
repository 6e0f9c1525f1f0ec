#pragma once
// LibreOffice as an independent reader of our files (the tests labelled
// "reference"). One soffice run converts many files at once; its profile,
// temporary files and outputs stay in a folder of the build. Every program
// started here runs in a process group of its own, which is ended on every
// way out: a time-out, a failed assertion, and the test program's own death
// (the kernel's parent-death signal reaches the process doing the work).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

namespace ulvek::test {

// A program the build found, else the first of the fallbacks installed;
// empty when there is none.
inline QString InstalledTool(const QString& built, std::initializer_list<const char*> fallbacks) {
  if (!built.isEmpty() && QFileInfo(built).isExecutable()) return built;
  for (const char* p : fallbacks)
    if (QFileInfo(p).isExecutable()) return QString::fromUtf8(p);
  return {};
}

// soffice.bin beside the soffice launcher, started directly: the launcher
// restarts it in a child of its own, which a killed launcher would leave
// running. Empty when LibreOffice is not installed.
inline QString SofficeProgram(const QString& built) {
  const QString launcher = InstalledTool(built, {"/usr/bin/soffice", "/usr/bin/libreoffice"});
  if (launcher.isEmpty()) return {};
  const QString bin = QFileInfo(QFileInfo(launcher).canonicalFilePath()).absolutePath() + "/soffice.bin";
  return QFileInfo(bin).isExecutable() ? bin : launcher;
}

// A fresh folder for one test program's reference files inside the build:
// <the program's folder>/reference/<name>.
inline QString ReferenceWorkDir(const QString& name) {
  const QString dir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("reference/" + name);
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  return dir;
}

// What a program started in its own process group answered.
struct TGroupRun {
  bool Finished = false;  // false: it did not start or was ended at the time-out
  int Code = -1;
  QByteArray Err;
};

// Runs a program in a process group of its own with the given environment,
// waits at most timeoutMs, then ends the whole group whatever happened.
inline TGroupRun RunInOwnGroup(const QString& program, const QStringList& args, int timeoutMs,
                               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  TGroupRun run;
  QProcess p;
  p.setProcessEnvironment(env);
  const pid_t parent = ::getpid();
  p.setChildProcessModifier([parent] {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the test program is already gone
  });
  // the group goes, leader and children, on every way out of this scope
  struct TGroupEnd {
    QProcess& Process;
    ~TGroupEnd() {
      const qint64 pid = Process.processId();
      if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
      if (Process.state() != QProcess::NotRunning) Process.waitForFinished(10000);
    }
  } end{p};
  p.start(program, args);
  if (!p.waitForStarted(30000)) {
    run.Err = p.errorString().toUtf8();
    return run;
  }
  run.Finished = p.waitForFinished(timeoutMs);
  if (run.Finished) run.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  else run.Err = program.toUtf8() + " did not finish within " + QByteArray::number(timeoutMs / 1000) + " s; ";
  run.Err += p.readAllStandardError();
  return run;
}

// LibreOffice converting files with a private profile in a folder of the build.
class TSoffice {
 public:
  TSoffice(QString program, QString workDir) : program_(std::move(program)), work_(std::move(workDir)) {}

  // Converts the files (distinct base names) with one soffice run to the
  // filter `to` ("csv", "pdf", "xlsx:Calc MS Excel 2007 XML", options
  // after the filter name) into the folder `out` under the work folder.
  // The converted files' paths in the order of `files`; a test failure
  // names what went wrong.
  QStringList Convert(const QStringList& files, const QString& to, const QString& out, int timeoutMs = 180000) {
    const QString outDir = work_ + "/" + out;
    QDir().mkpath(outDir);
    const QString ext = to.section(':', 0, 0);
    QStringList args = {"-env:UserInstallation=" + QUrl::fromLocalFile(work_ + "/profile").toString(QUrl::FullyEncoded),
                        "--headless",
                        "--invisible",
                        "--norestore",
                        "--nolockcheck",
                        "--nodefault",
                        "--convert-to",
                        to,
                        "--outdir",
                        outDir};
    args += files;
    QElapsedTimer clock;
    clock.start();
    TGroupRun run;
    // a new profile is made on the first start, after which soffice.bin
    // asks its launcher for a restart (exit code 81)
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int left = int(std::max<qint64>(1000, timeoutMs - clock.elapsed()));
      run = RunInOwnGroup(program_, args, left, Environment());
      if (!run.Finished || run.Code != 81) break;
    }
    Elapsed = clock.elapsed();
    QStringList outputs;
    for (const QString& f : files) {
      const QString converted = outDir + "/" + QFileInfo(f).completeBaseName() + "." + ext;
      if (!QFileInfo::exists(converted))
        ADD_FAILURE() << "soffice made no " << converted.toStdString() << " (exit " << run.Code
                      << "): " << run.Err.toStdString();
      outputs << converted;
    }
    return outputs;
  }
  qint64 Elapsed = 0;  // milliseconds of the last conversion

 private:
  // Its home, caches and temporary files in the work folder, one language.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
      const QString dir = work_ + "/env/" + QString::fromLatin1(var).toLower();
      QDir().mkpath(dir);
      env.insert(var, dir);
    }
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("LANG", "C.UTF-8");
    env.remove("LANGUAGE");
    env.insert("SAL_USE_VCLPLUGIN", "svp");
    return env;
  }
  QString program_, work_;
};

}  // namespace ulvek::test
