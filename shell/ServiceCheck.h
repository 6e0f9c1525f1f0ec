#pragma once
// Whether the program runs on this machine as a service. The desktop program
// does not start beside it: both would work on the same data.
//
// The service counts as running when systemd reports one of its units
// ("ulvek.service", "UlvekService.service"), as a system or a user unit,
// active, activating or reloading, or when one of its lock files names a
// process that is alive. Every failure (no systemctl, no answer in time, no
// such unit, an unreadable lock file) counts as a service that is not running.

#include <QString>
#include <QStringList>
#include <functional>

namespace ulvek {

// The message shown when the desktop program is started beside the service.
QString ServiceRunningMessage();

// The unit names of the service; clone N (installed with "/clone N"):
// "UlvekServiceN.service".
QStringList ServiceUnitNames(int clone = 0);
// The lock files the running service keeps (its process id as text):
// "/run/ulvek/service.pid" for the system service and
// "$XDG_RUNTIME_DIR/ulvek/service.pid" for a user service.
// Clone N keeps "service-N.pid" there.
QStringList ServiceLockFiles(int clone = 0);

// How the check looks at the machine; tests give their own.
struct TServiceProbe {
  // Runs systemctl with the arguments; its standard output, empty when it
  // could not run or did not end in time.
  std::function<QString(const QStringList& args)> Systemctl;
  QStringList LockFiles;
  // The units asked for; empty: ServiceUnitNames().
  QStringList Units;
  std::function<bool(qint64 pid)> ProcessAlive;
};

// The real machine: systemctl found on the PATH, run as a child program (an
// argument vector, at most timeoutMs per call), the lock files above, kill(pid, 0).
TServiceProbe SystemServiceProbe(int timeoutMs = 1500, int clone = 0);

// True for a state word of "systemctl is-active" that counts as running.
bool IsRunningUnitState(const QString& state);
// The process id a lock file names; 0 when there is none.
qint64 LockFilePid(const QString& fileName);
bool IsProcessAlive(qint64 pid);

bool IsServiceRunning(const TServiceProbe& probe);

}  // namespace ulvek
