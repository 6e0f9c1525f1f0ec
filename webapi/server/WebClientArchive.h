#pragma once
// The browser client's zip archive: read and checked as a whole before
// anything is written, then unpacked into the data folder.

#include <QString>
#include <string>
#include <vector>

namespace ulvek {

struct TZipEntry {
  std::string Name;
  bool Folder = false;
  bool Link = false;   // a symbolic link (Unix mode in the external attributes)
  std::string Data;    // the content, inflated
};

struct TArchiveLimits {
  size_t MaxEntries = 10000;
  size_t MaxBytes = size_t(256) << 20;  // unpacked, all entries together
};

// Reads every entry of a zip archive (stored or deflated). False, with the
// reason, for a file that is not a complete zip archive or passes a limit.
bool ReadZipArchive(const QString& path, std::vector<TZipEntry>& entries, std::string& why,
                    const TArchiveLimits& limits = {});

// Unpacks the web client archive into dataFolder + "webapi/": into the data
// folder when the first entry carries the top folder "webapi" (then every
// entry must), else into "webapi/" itself. Refused (false, with the reason,
// nothing changed) when an entry is absolute, has a ".." piece, is a link,
// lacks the top folder, or a limit is passed; an archive without entries
// changes nothing either. On success the old folder is replaced, a "build"
// subfolder is flattened into it and ".hash" holds the archive's MD5.
bool UnpackWebClient(const QString& archive, const QString& dataFolder, std::string& why,
                     const TArchiveLimits& limits = {});

}  // namespace ulvek
