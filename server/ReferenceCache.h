#pragma once
// The reference tables of the in-memory database: creating the data sets,
// importing the local cache file or the reference packages, switching the
// data language and saving the cache at shutdown.
//
// Cache and package files are SQLite database images in the SynLZ file
// layout (magic 0xABA5A5AB), scrambled with the settings-and-cache key (the
// cache) or the package key (the packages). An import copies the tables the
// registry marks as reference tables in one transaction: it either copies all
// of them or leaves every table as it was.
//
// The cache is saved crash-safely: the new file is written under a temporary
// name, read back and checked, and then replaces "cache" atomically; the
// previous file is kept as "cache.bak" until the new one is in place. A start
// that cannot read "cache" imports "cache.bak".

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "data/base/UlvekTypes.h"
#include "platform/Seams.h"

namespace ulvek {

class TAllData;

// What the import of the start found of the cache file.
struct TCacheOpening {
  QString CacheFile;           // the cache file's path
  QString Fault;               // why it was not used; empty when it was used or did not exist
  QString UsedInstead;         // its backup copy's path, the packages, or nothing; empty when the cache was used
  bool FolderInPlace = false;  // a folder lies where the cache file belongs: no save can succeed
};

// Creates every data set and, with import, imports the cache (else its
// backup copy, else the packages of language, "CZ" when blank). A cache file
// that exists and is not used is logged (which file, why, what was used
// instead) and described in *opening.
bool OpenDBConnection(TAllData& all, const RawUTF8& language, bool import, TCacheOpening* opening = nullptr);
// Imports a cache or package file (a bare name is taken in the cache folder);
// key: none = the settings-and-cache key.
bool ImportCacheFile(TAllData& all, const QString& fileName, const std::optional<std::string>& key = std::nullopt);
bool DownloadPackages(TAllData& all, const RawUTF8& language);
bool SwitchDataLanguage(TAllData& all, const RawUTF8& language);
// The save at shutdown; saveCacheFlag is the data module's save-cache flag.
// Frees the database afterwards; never throws.
void SaveCache(TAllData& all, bool saveCacheFlag);

// The steps of a cache save, in order, as reported to the step hook.
enum TCacheSaveStep : int {
  cssTablesPrepared = 1,  // non-reference tables dropped, local rows removed
  cssTempPartly = 2,      // half of the new file written under the temporary name
  cssTempWritten = 3,     // the new file written and flushed
  cssTempChecked = 4,     // the new file read back and found equal to the database image
  cssBackupKept = 5,      // "cache.bak" holds the previous cache
  cssReplaced = 6,        // "cache" is the new file
  cssDone = 7,            // "cache.bak" removed
};
// Test seam: told after each step of a save (tests stop a save there); the
// program connects nothing.
class ICacheSaveSteps {
 public:
  static constexpr const char* kSeamName = "CacheSaveSteps";
  class TNull;
  virtual ~ICacheSaveSteps() = default;
  virtual void StepDone(int step) = 0;
};
class ICacheSaveSteps::TNull final : public ICacheSaveSteps {
 public:
  void StepDone(int) override {}
};

// The temporary name of a cache being written, and its backup copy.
QString CacheTempSuffix();    // ".new"
QString CacheBackupSuffix();  // ".bak"

}  // namespace ulvek
