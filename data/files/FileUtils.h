#pragma once
// File and folder routines that need no window: known folders, write and
// lock tests, file-name routines, output folders, copying and deleting
// folders, memory-mapped reading.
//
// Known folders on Linux (the Windows folder each one stands for):
//   kfTemp          the per-user cache folder (QStandardPaths::CacheLocation);
//                   the program's data folder "UlvekJson" lies in it
//   kfProgramData   "common application data": the per-user data folder
//                   (QStandardPaths::GenericDataLocation); the settings
//                   folder is its sub-folder "ulvek"
//   kfRoamingAppData the per-user configuration folder (GenericConfigLocation)
//   kfDesktop, kfDocuments  the user's desktop and documents folders
// Every folder text ends with "/".

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/base/UlvekTypes.h"
#include "platform/Seams.h"

class QFile;
class QObject;

namespace ulvek {

class TAllData;

enum TKnownFolder : uint8_t { kfTemp, kfProgramData, kfRoamingAppData, kfDesktop, kfDocuments };

// The folder with a trailing "/", empty when it cannot be determined. For
// kfTemp, when the cache folder cannot be had, the environment variables
// TEMP and TMP, then the system's temporary folder.
QString GetKnownFolder(TKnownFolder folder);
// The program's own folder (of the executable), with a trailing "/".
QString ProgramFolder();
void SetProgramFolder(const QString& folder);  // tests: pretend another program folder

// The folder text with a trailing "/" (empty stays empty).
QString IncludeTrailingDelimiter(const QString& folder);

bool IsFileUnlocked(const QString& fileName);
// Creates and removes "chk.tmp" in the folder; false when that fails.
bool IsFolderWritable(const QString& folder);
// False for a path that cannot name a file here (empty, NUL, a component
// longer than 255 bytes or holding a character forbidden in file names).
bool IsValidPath(const QString& path);

// Replaces every character forbidden in file names (also on Windows shares)
// and control characters by the replacement; a name of only dots ("." or
// "..") has its dots replaced, so it never climbs out of a folder. When
// folder + name + extension reach 260 characters the name is cut so that they
// take 259 (an extension longer than 5 characters, or none, counts as none,
// and room for ".xlsx" is kept without appending it).
QString SafeFileName(const QString& fileName, QChar replacement = QChar('_'), const QString& folder = {});
QString UniqueFileName(const QString& folder, const QString& fileName, int startNumber = 1);
QString UniqueFilePath(const QString& fullName);
QString AddFileNameSuffix(const QString& fileName, const QString& suffix);

// The report folder of the session: report path + safe company name +
// optional sub-folder + the safe name of the open register file (when given).
QString GetOutputFolder(TAllData* allData, const QString& subFolder, const QString& registerName = {});

// Copies every entry of source into target (folders as whole trees). False
// when the source cannot be listed; a failing copy throws std::filesystem::filesystem_error.
bool CopyFolderContents(const QString& source, const QString& target);
// Deletes a folder with its tree; every error is ignored. Refuses the root,
// the home folder and empty or relative paths.
void DeleteFolder(const RawUTF8& folder, bool direct = false);

// A read-only view of a whole file; nullptr when the file does not exist or cannot be mapped.
class TMappedFile {
 public:
  ~TMappedFile();
  const char* Data() const { return data_; }
  int64_t Size() const { return size_; }
  std::string_view View() const { return {data_, static_cast<size_t>(size_)}; }

 private:
  friend std::unique_ptr<TMappedFile> MapFile(const QString& fileName);
  std::unique_ptr<QFile> file_;
  const char* data_ = "";
  int64_t size_ = 0;
};
std::unique_ptr<TMappedFile> MapFile(const QString& fileName);

// Opens a file, a folder or a link with the desktop, without blocking the
// caller. Only http, https and mailto links, and existing files and folders
// inside the program's own folders that are not executable, are handed to
// the desktop opener (IDesktopOpener, connected by the program's start-up;
// until then nothing opens). Nothing happens when both are empty. Returns
// whether it was handed over.
bool ExecuteFile(const QString& fileName, const QString& folder = {});
// ExecuteFile for a target the user asked to open: when it is refused (gone,
// replaced, not a document, not the program's) an error naming it is
// logged and shown. Returns whether it was handed over.
bool ExecuteFileOrSay(const QString& target, TAllData* all, QObject* owner);

// Hands a checked target to the desktop, without blocking the caller.
class IDesktopOpener {
 public:
  static constexpr const char* kSeamName = "DesktopOpener";
  class TNull;
  virtual ~IDesktopOpener() = default;
  // True when the target was handed over.
  virtual bool Open(const QString& target) = 0;
};
class IDesktopOpener::TNull final : public IDesktopOpener {
 public:
  bool Open(const QString& target) override;
};
// The safety test of ExecuteFile: a web or mail link, or a document (or
// folder) inside the program's own folders or written by the program where
// the user asked (RememberWrittenFile).
bool IsSafeToOpen(const QString& target);
// Records a file the program has just written where the user chose (an
// export, a printed report), or the folder it wrote several into: the user
// may open it afterwards wherever it lies. Files the program did not write
// stay refused outside its folders.
void RememberWrittenFile(const QString& path);
// True for a file the desktop may open: no program, script, library,
// package or desktop entry (by content type and by extension).
bool IsDocumentFile(const QString& fileName);

// Writes data to a new file beside the target and renames it over the target,
// so a crash never leaves a half-written file; the file is readable by its
// owner only. False on any failure (the target is then unchanged).
bool WriteFileAtomic(const QString& fileName, std::string_view data);
// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const QString& fileName);

// The largest settings file (ulvek.ini, install.ini, keys.json) the program
// reads: they hold a few hundred bytes, and a larger one is not theirs.
inline constexpr qint64 kSettingsFileLimit = qint64(4) << 20;
// Reads a whole settings file of at most kSettingsFileLimit bytes; false with
// the reason (the file's name and what is wrong, never its content) otherwise.
bool ReadSettingsFile(const QString& fileName, std::string& content, QString* why = nullptr);
// Removes a file after a delay, on the main thread's event loop (at once
// without one). For files handed to another program, which reads them later.
void RemoveFileLater(const QString& fileName, int delayMs);

}  // namespace ulvek
