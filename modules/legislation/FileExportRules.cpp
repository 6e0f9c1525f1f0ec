/*
 * Works out the target path of an export and tests the input, returning at the first failure with
 * the field to blame. The lock test uses the path from FileExportFullPath, so a caller should
 * build its path there too.
 */
#include "modules/legislation/FileExportRules.h"

#include <QDir>
#include <QFileInfo>

#include "data/files/FileUtils.h"

namespace ulvek {

QString FileExportExtension(int type) {
  static const char* const extensions[] = {".XLSX", ".PDF", ".HTML", ".XML", ".JSON", ".TXT"};
  if (type < 0 || type > 5) type = 1;
  return QString::fromLatin1(extensions[type]);
}

// Folder "C:/out", name "List" and ".PDF" give "C:/out/List.pdf"; the name "List.PDF" is kept as
// typed.
QString FileExportFullPath(const QString& folder, const QString& fileName, const QString& extension) {
  QString path = folder.trimmed();
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  path += fileName.trimmed();
  if (!path.endsWith(extension, Qt::CaseInsensitive)) path += extension.toLower();
  return path;
}

TFileExportCheck CheckFileExport(const QString& folder, const QString& fileName, const QString& extension) {
  auto failed = [](TError error, TFileExportField field) { return TFileExportCheck{true, error, field}; };
  const QString dir = folder.trimmed();
  if (dir.isEmpty()) return failed(Err_Empty, TFileExportField::fefFolder);
  // a relative folder would land wherever the program happens to run
  if (!IsValidPath(dir) || !QDir::isAbsolutePath(dir)) return failed(Err_invalid_name, TFileExportField::fefFolder);
  const QString name = fileName.trimmed();
  if (name.isEmpty() || SafeFileName(name, QLatin1Char('_')) != name)
    return failed(Err_invalid_name, TFileExportField::fefFileName);
  // This check can create the folder, so it comes after the name check: a bad name leaves no new
  // folder behind.
  if (!QDir(dir).exists() && !QDir().mkpath(dir)) return failed(Err_invalid_name, TFileExportField::fefFolder);
  if (!QFileInfo(dir).isDir()) return failed(Err_invalid_name, TFileExportField::fefFolder);
  const QString path = FileExportFullPath(dir, name, extension);
  if (QFileInfo::exists(path) && !IsFileUnlocked(path)) return failed(Err_File_used, TFileExportField::fefNone);
  return {};
}

}  // namespace ulvek
