/*
 * Finds out whether a service instance of the program runs, by asking systemd for the state of its
 * units and by looking for a live process behind its lock files. SystemServiceProbe fills in the
 * means for the real machine, and IsServiceRunning works through them and stops at the first yes.
 * A probe without a Systemctl or ProcessAlive function skips that half.
 */
#include "shell/ServiceCheck.h"

#include <sys/types.h>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "data/base/LogDropped.h"
#include "platform/ChildProcess.h"

namespace ulvek {

QString ServiceRunningMessage() {
  return QStringLiteral("Na tomto počítači běží Ulvek jako služba. Pro jeho konfiguraci spusťte Ulvek.exe /config");
}

QStringList ServiceUnitNames(int clone) {
  if (clone > 0) return {QStringLiteral("UlvekService%1.service").arg(clone)};
  return {QStringLiteral("ulvek.service"), QStringLiteral("UlvekService.service")};
}

QStringList ServiceLockFiles(int clone) {
  const QString name = clone > 0 ? QStringLiteral("service-%1.pid").arg(clone) : QStringLiteral("service.pid");
  QStringList files{QStringLiteral("/run/ulvek/") + name};
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) files << runtime + QStringLiteral("/ulvek/") + name;
  return files;
}

bool IsRunningUnitState(const QString& state) {
  const QString s = state.trimmed();
  return s == QLatin1String("active") || s == QLatin1String("activating") || s == QLatin1String("reloading");
}

qint64 LockFilePid(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  // Only the first line within 64 bytes counts: "1234\n" gives 1234, while an empty file, "abc" or
  // "-5" ends as 0, which IsServiceRunning takes as no process.
  const QByteArray line = f.read(64).split('\n').value(0).trimmed();
  bool ok = false;
  const qint64 pid = line.toLongLong(&ok);
  return ok && pid > 0 ? pid : 0;
}

bool IsProcessAlive(qint64 pid) {
  // kill reads 0 and negative numbers as process groups, so they must not reach it; the upper
  // bound keeps the cast to pid_t from turning a large number into another one.
  if (pid <= 0 || pid > 0x7FFFFFFF) return false;
  // EPERM: the process exists but belongs to another user (a system service)
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

TServiceProbe SystemServiceProbe(int timeoutMs, int clone) {
  TServiceProbe probe;
  probe.Systemctl = [timeoutMs](const QStringList& args) -> QString {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (program.isEmpty()) return {};
    std::vector<std::string> arguments;
    for (const QString& a : args) arguments.push_back(a.toStdString());
    TChildProcess p;
    p.DiscardErrors = true;
    if (!p.Start(QFile::encodeName(program).toStdString(), arguments)) return {};
    const std::string out = p.ReadRest(timeoutMs);
    if (!p.WaitFinished(0)) return {};  // over time: killed on the way out
    return QString::fromUtf8(out);
  };
  probe.LockFiles = ServiceLockFiles(clone);
  probe.Units = ServiceUnitNames(clone);
  probe.ProcessAlive = IsProcessAlive;
  return probe;
}

bool IsServiceRunning(const TServiceProbe& probe) {
  try {
    if (probe.Systemctl) {
      // The system manager and the user's own manager know different units, so both are asked,
      // each with one call for all the names.
      for (const bool user : {false, true}) {
        QStringList args;
        if (user) args << QStringLiteral("--user");
        args << QStringLiteral("is-active") << (probe.Units.isEmpty() ? ServiceUnitNames() : probe.Units);
        // one state word per unit, in the order asked
        const QStringList states = probe.Systemctl(args).split(QChar('\n'), Qt::SkipEmptyParts);
        for (const QString& s : states)
          if (IsRunningUnitState(s)) return true;
      }
    }
    if (probe.ProcessAlive)
      for (const QString& file : probe.LockFiles)
        if (const qint64 pid = LockFilePid(file); pid > 0 && probe.ProcessAlive(pid)) return true;
  } catch (...) {
    // An exception from the probe ends in the log and counts as not running, so it cannot stop the
    // caller's start.
    LogDroppedException("checking for a running service");
  }
  return false;
}

}  // namespace ulvek
