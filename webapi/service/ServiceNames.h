#pragma once
// The names of a service instance. Several instances (clones) may run side
// by side; clone N appends its number to the unit, the display name and the
// control channel, clone 0 is the main instance.

#include <QString>
#include <QStringList>

namespace ulvek {

enum class TServiceNameKind { snService = 0, snDisplay = 1, snChannel = 2 };

QString ServiceNameOf(int clone, TServiceNameKind kind);
// "UlvekService.service", "UlvekService2.service", ...
QString ServiceUnitFileName(int clone);

// The index of a parameter that begins with "-" or "/" and is the switch
// name (case-insensitive), or with contains the lower-cased parameter holds
// the lower-cased name; -1 when none.
int FindServiceSwitch(const QStringList& args, const QString& name, bool contains = false);
// The number after the "clone" switch; 0 without one or when it is no number.
int CloneOf(const QStringList& args);

// The folder of the running service's pid file and control channel: systemd's
// RUNTIME_DIRECTORY when set, else "/run/ulvek" for the system's service and
// "$XDG_RUNTIME_DIR/ulvek" for a user's. Ends with "/".
QString ServiceRuntimeFolder(bool system);
// The folders a client looks for the channel in, most likely first.
QStringList ServiceRuntimeFolders();
// The pid file of an instance in a runtime folder.
QString ServicePidFileName(const QString& folder, int clone);

// The account the system service runs under.
inline constexpr const char* kServiceAccount = "ulvek";

}  // namespace ulvek
