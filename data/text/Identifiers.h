#pragma once
// Unique texts, Office MIME types, file checksums and small file and array
// routines shared by uploads, error reports and downloads.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

namespace ulvek {

// A text unique to this call (time, process and a counter), usable in file names.
QString NewUniqueIdentifier();
// A random GUID in the 8-4-4-4-12 layout, upper case, without braces.
QString NewGUIDText();

// For ".xls", ".xlsx", ".xlsm", ".docx" and ".doc" (compared exactly): the
// file's name with its extension and the MIME type; otherwise two empty texts.
// Both "/" and "\" separate folders.
std::pair<QString, QString> OfficeMimeType(const QString& path);

// CRC32C of a file's content as 8 upper-case hex digits; a missing file counts as empty.
QString StringCrc32cHex(const QString& fileName);

// Deletes every entry of the folder named like the file (its extension
// stripped) followed by "." and any extension; folders are left alone.
void DeleteFileVariants(const QString& folder, const QString& fileName);

// Each part followed by a path delimiter unless it ends with one, all joined.
QString JoinPath(const QStringList& parts);

// Removes the item at index, moving the later ones down; false outside the array.
template <class T>
bool DeleteDynArrayItem(std::vector<T>& items, int64_t index) {
  if (index < 0 || static_cast<uint64_t>(index) >= items.size()) return false;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

}  // namespace ulvek
