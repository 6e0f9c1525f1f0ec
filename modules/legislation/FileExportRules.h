#pragma once
// What the file export dialog decides without its widgets: the extension of
// an export type, the full path of the file, and the checks before the
// dialog may close (the field a failure names).

#include <QString>

#include "data/base/ErrorKinds.h"

namespace ulvek {

// ".XLSX", ".PDF", ".HTML", ".XML", ".JSON" or ".TXT" for the types 0 to 5 (else ".PDF").
QString FileExportExtension(int type);

// The trimmed folder with one trailing separator, then the trimmed file
// name; the extension in lower case is appended unless the name already
// ends with it (in any case).
QString FileExportFullPath(const QString& folder, const QString& fileName, const QString& extension);

enum class TFileExportField { fefNone, fefFolder, fefFileName };

struct TFileExportCheck {
  bool Failed = false;
  TError Error = Err_invalid_name;
  TFileExportField Field = TFileExportField::fefNone;
};

// The checks in their order: an empty folder; a folder that is no valid
// absolute path; a file name holding characters not allowed in file names;
// a folder that cannot be found or created (it is created when missing); a
// file at the full path that another process holds locked (its field is
// none: the message names the path).
TFileExportCheck CheckFileExport(const QString& folder, const QString& fileName, const QString& extension);

}  // namespace ulvek
