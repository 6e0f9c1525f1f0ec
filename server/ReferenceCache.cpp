// PLACEHOLDER: replaced by the reference-cache work; must not land as it is.
#include "server/ReferenceCache.h"

namespace ulvek {

bool OpenDBConnection(TAllData&, const RawUTF8&, bool) { return false; }
bool ImportCacheFile(TAllData&, const QString&, const std::optional<std::string>&) { return false; }
bool DownloadPackages(TAllData&, const RawUTF8&) { return false; }
bool SwitchDataLanguage(TAllData&, const RawUTF8&) { return false; }
void SaveCache(TAllData&, bool) {}

}  // namespace ulvek
