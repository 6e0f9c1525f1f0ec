#pragma once
// The command-line switches. A switch is written "/name", "-name" or
// "--name"; a value follows as the next parameter or is joined to the name
// by ":" or "=" ("/port:8080", "--port=8080", "port=8080"). Names are
// compared without regard to case; unknown switches are ignored.
//
// The password of the automatic login may also come from the environment
// variable ULVEK_PASS or from a file named by the "passfile" switch that only
// its owner can read; the command line itself is never logged.

#include <QString>
#include <QStringList>

#include "data/base/UlvekTypes.h"

namespace ulvek {

struct TCmdLineRecord {
  bool ServiceSwitch = false;  // "service", "install" or "uninstall"
  bool ConfigSwitch = false;
  bool VerboseSwitch = false;
  bool HtmlSwitch = false;
  RawUTF8 PortSwitch;                                      // only with "html"; a non-zero port number
  QString IniPathSwitch, CachePathSwitch, TempPathSwitch;  // end with "/" when set
  RawUTF8 UserSwitch, PassSwitch;                          // both or neither
};

// The environment variable that may hold the login password.
inline constexpr const char* PassEnvironmentVariable = "ULVEK_PASS";

// Fills the record from parameters (without the program name).
void ParseCmdLine(TCmdLineRecord& record, const QStringList& args);
// The same from the process's command line.
void ParseCmdLine(TCmdLineRecord& record);

// True when a parameter is the switch: its first character is one of
// switchChars ("--" counts as one), the rest is the name.
bool FindCmdLineSwitch(const QStringList& args, const QString& name, const QString& switchChars = QStringLiteral("-/"),
                       bool ignoreCase = true);
// Finds a switch and its value: the text after ":" or "=" joined to it, else
// the next parameter (empty when the switch is the last one). With empty
// switchChars any first character is accepted, and "name=value" needs none.
bool FindSwitchValue(const QStringList& args, const QString& name, QString& value, const QString& switchChars = {},
                     bool ignoreCase = true);
bool FindSwitchValue(const QString& name, QString& value, const QString& switchChars = {}, bool ignoreCase = true);

// The first line of a file that only its owner (the current user) may read
// or write; empty otherwise.
RawUTF8 ReadOwnerOnlySecretFile(const QString& fileName);

}  // namespace ulvek
