#pragma once
// What the start tells the user when the keys, the settings file or the
// local data file could not be used, in the program's language. The texts
// live in the code, not in the translator table: they are needed when the
// local data that holds the translations is itself what failed. The log
// keeps the English reasons.

#include <QString>

#include "data/base/UlvekTypes.h"

namespace ulvek {

struct TStartNotice {
  QString Caption, Text;
};

// keys.json refused: the reason as LoadSecrets gave it
TStartNotice KeysRefusedNotice(const RawUTF8& language, const QString& reason);
// the settings file not read; keptAs empty when it was not kept aside
TStartNotice SettingsNotReadNotice(const RawUTF8& language, const QString& file, const QString& reason,
                                   const QString& keptAs);
// a folder where the local data file belongs
TStartNotice CacheFolderNotice(const RawUTF8& language, const QString& cacheFile);
// the local data file not used: the local settings are the defaults
TStartNotice CacheResetNotice(const RawUTF8& language, const QString& cacheFile, const QString& fault);

// A reason given in English by the layers below, in the language; a reason
// not known is given as it is.
QString StartReasonIn(const RawUTF8& language, const QString& reason);

}  // namespace ulvek
