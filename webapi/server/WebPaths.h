#pragma once
// Paths and URLs of the local web server: every file it answers is found
// through ResolveInside, which keeps a request's path inside its folder.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace ulvek {

// %XX escapes decoded once ("+" stays); false for a broken escape.
bool PercentDecode(std::string_view text, std::string& out);

// The full path of relative (a request's path piece, still percent-escaped,
// "/" between folders) inside folder, when it names an existing regular file
// that lies inside the folder: escapes are decoded once; absolute paths, ".."
// pieces, NUL and backslashes are refused; symbolic links are resolved and the
// result must still lie inside the folder. Empty otherwise.
std::optional<QString> ResolveInside(const QString& folder, std::string_view relative);

// The same for an entry name of an archive that is to be written under
// folder (no file needs to exist): empty when it would leave the folder.
std::optional<QString> EntryPathInside(const QString& folder, std::string_view relative);

// The MIME type of a file name by its extension (application/octet-stream
// when unknown).
std::string MimeTypeOf(std::string_view fileName);

}  // namespace ulvek
