/*
 * Turns the clone number and the command line into the names and folders that a service and its
 * clients must agree on. CloneOf reads the number through FindServiceSwitch, and the name
 * functions add it only when it is above 0. Nothing is stored: the folder functions read the
 * environment on each call, so a process started by systemd and one started by hand can get
 * different results.
 */
#include "webapi/service/ServiceNames.h"

#include <unistd.h>

namespace ulvek {

QString ServiceNameOf(int clone, TServiceNameKind kind) {
  switch (kind) {
    case TServiceNameKind::snService:
      return clone > 0 ? QStringLiteral("UlvekService%1").arg(clone) : QStringLiteral("UlvekService");
    case TServiceNameKind::snDisplay:
      return clone > 0 ? QStringLiteral("Ulvek Intranet Service [%1]").arg(clone)
                       : QStringLiteral("Ulvek Intranet Service");
    case TServiceNameKind::snChannel: {
      const QString name = QStringLiteral("LwjmqElvknxqbEhmqbbg-i515-78qi-w46g-70296-ZEW");
      return clone > 0 ? name + QStringLiteral("-%1").arg(clone) : name;
    }
  }
  return {};
}

QString ServiceUnitFileName(int clone) {
  return ServiceNameOf(clone, TServiceNameKind::snService) + QStringLiteral(".service");
}

// The prefix is not part of the comparison, so "/clone" and "-CLONE" both match "clone". Without
// contains the whole rest must be equal: "/clone:2" is no match.
int FindServiceSwitch(const QStringList& args, const QString& name, bool contains) {
  for (int i = 0; i < args.size(); ++i) {
    const QString& p = args[i];
    if (p.isEmpty() || (p[0] != QChar('-') && p[0] != QChar('/'))) continue;
    if (contains ? p.toLower().contains(name.toLower()) : p.mid(1).compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// The number is the next parameter: "/clone 2" gives 2, while a last "/clone", "/clone x" and
// "/clone -1" give 0, the main instance.
int CloneOf(const QStringList& args) {
  const int i = FindServiceSwitch(args, QStringLiteral("clone"));
  if (i < 0 || i + 1 >= args.size()) return 0;
  bool ok = false;
  const int n = args[i + 1].trimmed().toInt(&ok);
  return ok && n > 0 ? n : 0;
}

QString ServiceRuntimeFolder(bool system) {
  QString folder = qEnvironmentVariable("RUNTIME_DIRECTORY");
  // systemd may name several folders, separated by colons
  folder = folder.section(QChar(':'), 0, 0);
  if (folder.isEmpty()) {
    if (system) folder = QStringLiteral("/run/ulvek");
    else {
      const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
      folder = (runtime.isEmpty() ? QStringLiteral("/tmp") : runtime) + QStringLiteral("/ulvek");
    }
  }
  return folder.endsWith(QChar('/')) ? folder : folder + QChar('/');
}

QStringList ServiceRuntimeFolders() {
  QStringList folders;
  if (!qEnvironmentVariableIsEmpty("RUNTIME_DIRECTORY")) folders << ServiceRuntimeFolder(false);
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    folders << qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/ulvek/");
  folders << QStringLiteral("/run/ulvek/");
  // The entries are built with a closing "/", so the same folder from two variables is the same
  // string and is tried once.
  folders.removeDuplicates();
  return folders;
}

QString ServicePidFileName(const QString& folder, int clone) {
  return folder + (clone > 0 ? QStringLiteral("service-%1.pid").arg(clone) : QStringLiteral("service.pid"));
}

}  // namespace ulvek
