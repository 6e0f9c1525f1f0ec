/*
 * Gathers the system description, host, user and interface font once, when a TOS is constructed,
 * and keeps a global pointer to the shared instance without owning it. The Windows version lookup
 * is a separate pure function that the constructor does not use.
 */
#include "data/settings/SystemInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <QSysInfo>
#include <atomic>

namespace ulvek {
namespace {
std::atomic<TOS*> gOS{nullptr};
}

// Versions outside 1 to 28 fall through to kind 0; 27, for example, gives kind 4.
TOSFont FontForWindowsVersion(int v) {
  if (v >= 1 && v <= 5) return {0, "Tahoma"};
  if (v >= 6 && v <= 13) return {1, "Segoe UI"};
  if (v >= 14 && v <= 21) return {2, "Segoe WP"};
  if (v >= 22 && v <= 25) return {3, "Segoe UI"};
  if (v >= 26 && v <= 28) return {4, "Segoe UI"};
  return {0, "Tahoma"};
}

TOS::TOS() {
  OSText = QSysInfo::prettyProductName().toStdString() + " (" + QSysInfo::kernelType().toStdString() + " " +
           QSysInfo::kernelVersion().toStdString() + ", " + QSysInfo::currentCpuArchitecture().toStdString() + ")";
  Host = QSysInfo::machineHostName().toStdString();
  // getpwuid returns null when the user id has no account entry; the USER variable then serves
  // instead.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) User = pw->pw_name;
  if (User.empty()) User = qEnvironmentVariable("USER").toStdString();
  Wow64 = false;
  // a current desktop: the kind of the newest Windows table row with a sans-serif font
  FontKind = 3;
  FontName = QString::fromLatin1(DesktopSansSerif);
  FontSize = 8;
}

TOS* GetOS() { return gOS.load(); }
void SetOS(TOS* os) { gOS = os; }

}  // namespace ulvek
