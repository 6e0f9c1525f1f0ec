#pragma once
// The reference tables of the in-memory database: creating the data sets,
// importing the local cache file or the reference packages, switching the
// data language and saving the cache at shutdown.

#include <QString>
#include <optional>
#include <string>

#include "data/UlvekTypes.h"

namespace ulvek {

class TAllData;

// Creates every data set and, with import, imports the cache or else the
// packages of language ("CZ" when blank).
bool OpenDBConnection(TAllData& all, const RawUTF8& language, bool import);
// Imports a cache or package file (a bare name is taken in the cache folder);
// key: none = the settings-and-cache key.
bool ImportCacheFile(TAllData& all, const QString& fileName, const std::optional<std::string>& key = std::nullopt);
bool DownloadPackages(TAllData& all, const RawUTF8& language);
bool SwitchDataLanguage(TAllData& all, const RawUTF8& language);
// The save at shutdown; saveCacheFlag is the data module's save-cache flag.
// Frees the database afterwards; never throws.
void SaveCache(TAllData& all, bool saveCacheFlag);

}  // namespace ulvek
