/*
 * Finds the program's folders, makes and checks file names, reads, maps, writes, copies and
 * deletes files, and decides what may be handed to the desktop. ExecuteFile builds one target,
 * puts it to IsSafeToOpen and passes it on to the opener only when that agrees. IsSafeToOpen asks
 * IsDocumentFile about the kind of file, then looks for its place among the session's folders and
 * the remembered paths. A file outside those folders must therefore go through RememberWrittenFile
 * first. The program folder override and the remembered paths are process-wide, each under its own
 * mutex.
 */
#include "data/files/FileUtils.h"

#include <QCoreApplication>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <filesystem>
#include <mutex>

#include "data/base/LogDropped.h"
#include "data/base/UlvekException.h"
#include "data/base/SeamLog.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "platform/Seams.h"

namespace ulvek {
namespace {

std::mutex gProgramFolderMutex;
QString gProgramFolder;

bool IsExistingFolder(const QString& p) { return !p.isEmpty() && QFileInfo(p).isDir(); }

// SafeFileName replaces what this reports and IsValidPath refuses it, so a name made with the
// default '_' holds no character that IsValidPath rejects.
bool IsForbiddenFileNameChar(QChar c) {
  return c.unicode() < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' ||
         c == '?' || c == '*';
}

}  // namespace

QString IncludeTrailingDelimiter(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith('/')) return folder;
  return folder + '/';
}

QString GetKnownFolder(TKnownFolder folder) {
  QString r;
  switch (folder) {
    case kfTemp:
      r = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
      if (r.isEmpty()) {
        r = qEnvironmentVariable("TEMP");
        if (!IsExistingFolder(r)) r = qEnvironmentVariable("TMP");
        if (!IsExistingFolder(r)) r = QDir::tempPath();
      }
      break;
    case kfProgramData: r = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); break;
    case kfRoamingAppData: r = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); break;
    case kfDesktop: r = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); break;
    case kfDocuments: r = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); break;
  }
  return IncludeTrailingDelimiter(r);
}

QString ProgramFolder() {
  {
    std::lock_guard g(gProgramFolderMutex);
    if (!gProgramFolder.isEmpty()) return gProgramFolder;
  }
  // applicationDirPath needs an application object, so a call made before one exists gets the
  // current folder instead.
  return IncludeTrailingDelimiter(QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                               : QDir::currentPath());
}

void SetProgramFolder(const QString& folder) {
  std::lock_guard g(gProgramFolderMutex);
  // An empty folder stays empty here and so switches ProgramFolder back to its default.
  gProgramFolder = IncludeTrailingDelimiter(folder);
}

bool IsFileUnlocked(const QString& fileName) {
  // A missing file counts as unlocked, while one that exists but cannot be opened counts as
  // locked.
  if (!QFileInfo::exists(fileName)) return true;
  // Without Windows sharing modes the best test is whether we can open it and take
  // an exclusive advisory lock that no other holder keeps.
  QByteArray path = QFile::encodeName(fileName);
  int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  bool ok = ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type == F_UNLCK;
  ::close(fd);
  return ok;
}

bool IsFolderWritable(const QString& folder) {
  if (folder.isEmpty()) return false;
  QByteArray path = QFile::encodeName(IncludeTrailingDelimiter(folder) + QStringLiteral("chk.tmp"));
  // O_EXCL makes the open fail when chk.tmp is already there, so the unlink below removes only a
  // file made here.
  int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(path.constData());
  return true;
}

bool IsValidPath(const QString& path) {
  if (path.trimmed().isEmpty() || path.contains(QChar(0))) return false;
  const auto parts = path.split('/', Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    // The limit counts UTF-8 bytes, not characters: a letter of two bytes repeated 130 times makes
    // 260 and is refused.
    if (part.toUtf8().size() > 255) return false;
    for (QChar c : part)
      if (IsForbiddenFileNameChar(c)) return false;
  }
  return true;
}

QString SafeFileName(const QString& fileName, QChar replacement, const QString& folder) {
  QString name = fileName;
  for (QChar& c : name)
    if (IsForbiddenFileNameChar(c)) c = replacement;
  // Tested after the replacement, so a name that became dots through a '.' replacement is caught
  // too; its dots then turn into '_'.
  bool onlyDots = !name.isEmpty();
  for (QChar c : name)
    if (c != '.') onlyDots = false;
  if (onlyDots) name.fill(replacement == '.' ? QChar('_') : replacement);

  QString ext = QFileInfo(name).suffix();
  QString base = name;
  if (!ext.isEmpty()) {
    ext = '.' + ext;
    base.chop(ext.size());
  }
  qsizetype reserve = ext.size();
  if (ext.isEmpty() || ext.size() > 5) {  // longer than ".xlsx": no real extension
    base = name;
    ext.clear();
    reserve = 5;  // room for ".xlsx"
  }
  if (folder.size() + base.size() + reserve >= 260) {
    // With a folder text of 250 characters, "report.pdf" has a base of 6 and an extension of 4,
    // together 260. The base is cut to 259 - 250 - 4 = 5 characters and "repor.pdf" comes back.
    qsizetype keep = 259 - folder.size() - reserve;
    if (keep < 1) keep = 1;
    base = base.left(keep);
    name = base + ext;
  }
  return name;
}

// The name comes back without the folder. A taken "report.pdf" becomes "report(1).pdf", then
// "report(2).pdf"; only the last extension is split off, so "a.tar.gz" gives "a.tar(1).gz".
QString UniqueFileName(const QString& folder, const QString& fileName, int startNumber) {
  QString dir = IncludeTrailingDelimiter(folder);
  if (!QFileInfo::exists(dir + fileName)) return fileName;
  QFileInfo fi(fileName);
  QString ext = fi.suffix().isEmpty() ? QString() : '.' + fi.suffix();
  QString base = fileName.left(fileName.size() - ext.size());
  for (int n = std::max(1, startNumber);; ++n) {
    QString candidate = base + '(' + QString::number(n) + ')' + ext;
    if (!QFileInfo::exists(dir + candidate)) return candidate;
  }
}

QString UniqueFilePath(const QString& fullName) {
  QFileInfo fi(fullName);
  // For a bare name path() is ".", so "a.pdf" comes back as "./a.pdf".
  QString dir = IncludeTrailingDelimiter(fi.path());
  return dir + UniqueFileName(dir, fi.fileName(), 1);
}

QString AddFileNameSuffix(const QString& fileName, const QString& suffix) {
  if (suffix.isEmpty()) return fileName;
  QString ext = QFileInfo(fileName).suffix();
  if (ext.isEmpty()) return fileName + '_' + suffix;
  ext = '.' + ext;
  // the extension is the end of the name: the same text earlier in the name
  // (a.pdf.pdf, a folder named like it) is not it
  return fileName.left(fileName.size() - ext.size()) + '_' + suffix + ext;
}

// Only the text is built; no folder is created. With the report path "/r", a company named "A/B"
// and the sub-folder "x" the result is "/r/A_B/x/".
QString GetOutputFolder(TAllData* allData, const QString& subFolder, const QString& registerName) {
  tState* state = allData ? allData->State : GetState();
  QString r = state ? IncludeTrailingDelimiter(QString::fromStdString(state->GetReportPath())) : QString();
  if (allData && state) {
    if (auto company = allData->GetShared(ldCompany)) {
      try {
        // No row, an empty name or an ESqlError leaves out the company part, and the path goes on
        // with the sub-folder.
        auto row = company->SelectByID({"n"}, 0, state->ActiveCompany.load());
        if (row && row->HasRows()) {
          QString name = row->GetString(1, 1);
          if (!name.isEmpty()) r += SafeFileName(name, '_') + '/';
        }
      } catch (const ESqlError&) {
      }
    }
  }
  if (!subFolder.isEmpty()) r += IncludeTrailingDelimiter(subFolder);
  if (!registerName.isEmpty()) r += SafeFileName(registerName, '_') + '/';
  return r;
}

bool CopyFolderContents(const QString& source, const QString& target) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path src(source.toStdString()), dst(target.toStdString());
  // The source is listed before the target is created, so an unreadable source leaves no new
  // folder behind.
  fs::directory_iterator it(src, ec);
  if (ec) return false;
  fs::create_directories(dst, ec);
  for (const auto& entry : it) {
    fs::path to = dst / entry.path().filename();
    if (entry.is_directory() && !entry.is_symlink()) fs::copy(entry.path(), to, fs::copy_options::recursive);
    else fs::copy_file(entry.path(), to);  // an existing target throws, as the caller expects
  }
  return true;
}

void DeleteFolder(const RawUTF8& folder, bool /*direct*/) {
  namespace fs = std::filesystem;
  try {
    if (folder.empty()) return;
    // Normalising resolves "." and ".." in the text, so a path such as home + "/x/.." is
    // recognised as the home folder. It then ends in "/", which is why the test below also
    // compares both sides with a trailing slash.
    fs::path p = fs::path(folder).lexically_normal();
    if (!p.is_absolute() || p == p.root_path()) return;
    fs::path home = fs::path(QDir::homePath().toStdString()).lexically_normal();
    if (p == home || p / "" == home / "") return;
    std::error_code ec;
    fs::remove_all(p, ec);
  } catch (...) {
    LogDroppedException("deleting folder " + folder);
  }
}

// Defined here because the header only forward-declares QFile, and deleting file_ needs the
// complete type.
TMappedFile::~TMappedFile() = default;

std::unique_ptr<TMappedFile> MapFile(const QString& fileName) {
  auto file = std::make_unique<QFile>(fileName);
  if (!file->exists() || !file->open(QIODevice::ReadOnly)) return nullptr;
  std::unique_ptr<TMappedFile> m(new TMappedFile);
  m->size_ = file->size();
  // An empty file has no bytes to map; data_ keeps its "", so View gives an empty text and not a
  // null pointer.
  if (m->size_ > 0) {
    uchar* p = file->map(0, m->size_);
    if (!p) return nullptr;
    m->data_ = reinterpret_cast<const char*>(p);
  }
  // The mapping belongs to the QFile and ends with it, so the view must own the file for as long
  // as data_ is in use. Moving the unique_ptr leaves the QFile itself in place and the mapping
  // intact.
  m->file_ = std::move(file);
  return m;
}

bool WriteFileAtomic(const QString& fileName, std::string_view data) {
  QFileInfo fi(fileName);
  // a temporary name of its own: two writers of one file (a download started
  // ahead and one waited for) must not write into each other's copy
  QByteArray tmpPath = QFile::encodeName(fi.absolutePath() + '/' + '.' + fi.fileName() + QStringLiteral(".XXXXXX"));
  // mkostemp writes the chosen letters over the X's in tmpPath, which the rename and unlink below
  // then use. The file lies beside the target because rename cannot cross file systems.
  int fd = ::mkostemp(tmpPath.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  size_t done = 0;
  while (ok && done < data.size()) {
    // write may take only part of the data, so the loop goes on after the bytes already accepted.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename puts it under the target's name; otherwise a
  // crash could leave that name on incomplete contents.
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(tmpPath.constData(), QFile::encodeName(fileName).constData()) == 0;
  if (!ok) ::unlink(tmpPath.constData());
  return ok;
}

std::optional<std::string> ReadWholeFile(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray b = f.readAll();
  // readAll can return an empty or partial result on an error, so only the error state tells a
  // failed read from a short file.
  if (f.error() != QFileDevice::NoError) return std::nullopt;
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

bool ReadSettingsFile(const QString& fileName, std::string& content, QString* why) {
  content.clear();
  const QString name = QFileInfo(fileName).fileName();
  auto fail = [&](const QString& reason) {
    if (why) *why = reason;
    return false;
  };
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return fail(name + QStringLiteral(" cannot be read: ") + f.errorString());
  // The limit is 4 << 20 = 4194304 bytes; a file of exactly that size is still read.
  if (f.size() > kSettingsFileLimit)
    return fail(name +
                QStringLiteral(" is too large (%1 bytes, at most %2 are read)").arg(f.size()).arg(kSettingsFileLimit));
  // read up to one byte past the limit: a file that grows meanwhile is refused as well
  const QByteArray b = f.read(kSettingsFileLimit + 1);
  if (f.error() != QFileDevice::NoError) return fail(name + QStringLiteral(" cannot be read: ") + f.errorString());
  if (b.size() > kSettingsFileLimit)
    return fail(name + QStringLiteral(" is too large (more than %1 bytes)").arg(kSettingsFileLimit));
  content.assign(b.constData(), static_cast<size_t>(b.size()));
  if (why) why->clear();
  return true;
}

}  // namespace ulvek

namespace ulvek {
namespace {
// Both sides end in "/" for the comparison: "/a/bc/" does not start with "/a/b/", while the folder
// itself counts as inside. The path must already be canonical, as only the folder is resolved
// here.
bool IsInside(const QString& path, const RawUTF8& folder) {
  if (folder.empty()) return false;
  QString f = IncludeTrailingDelimiter(QFileInfo(QString::fromStdString(folder)).canonicalFilePath());
  // A folder that does not exist resolves to an empty text, and "/" has length 1; both are
  // refused, since every absolute path would start with them.
  return f.size() > 1 && (path + '/').startsWith(f);
}
}  // namespace

bool IDesktopOpener::TNull::Open(const QString& target) {
  LogSeamNotConnected(kSeamName, sllWarning);
  TUlvekLog::Family().Add(sllWarning, "not opened: " + target.toStdString());
  return false;
}

bool IsDocumentFile(const QString& fileName) {
  // Compared with the lower-cased last suffix, so entries must be lower case and without the dot.
  static const QStringList refusedExtensions = {
      "desktop", "sh",  "bash", "zsh", "csh", "ksh", "fish",    "py",      "pyc",      "pyw",        "pl",
      "rb",      "php", "js",   "jar", "exe", "com", "bat",     "cmd",     "msi",      "scr",        "ps1",
      "vbs",     "wsf", "run",  "bin", "elf", "so",  "deb",     "rpm",     "appimage", "flatpakref", "snap",
      "lnk",     "url", "jnlp", "cpl", "hta", "reg", "service", "command", "tool"};
  static const QStringList refusedTypes = {"application/x-executable",
                                           "application/x-sharedlib",
                                           "application/x-pie-executable",
                                           "application/x-shellscript",
                                           "application/x-desktop",
                                           "application/x-ms-dos-executable",
                                           "application/x-msdownload",
                                           "application/vnd.microsoft.portable-executable",
                                           "application/x-java-archive",
                                           "application/x-perl",
                                           "application/x-ruby",
                                           "text/x-python",
                                           "text/x-python3",
                                           "application/x-python-bytecode",
                                           "application/javascript",
                                           "text/javascript",
                                           "application/x-php",
                                           "application/x-deb",
                                           "application/x-rpm",
                                           "application/vnd.appimage",
                                           "application/x-iso9660-appimage",
                                           "application/x-msi",
                                           "application/vnd.flatpak.ref",
                                           "application/x-executable-script"};
  const QFileInfo fi(fileName);
  // Folders and missing files fail here, which is why IsSafeToOpen asks this only about files.
  if (!fi.isFile() || fi.isExecutable()) return false;
  if (refusedExtensions.contains(fi.suffix().toLower())) return false;
  const QMimeDatabase db;
  // Content and extension are judged apart, so a script renamed to ".txt" can still be recognised
  // by its content. inherits also matches types derived from a listed one.
  for (const QMimeType& type :
       {db.mimeTypeForFile(fi, QMimeDatabase::MatchContent), db.mimeTypeForFile(fi, QMimeDatabase::MatchExtension)})
    for (const QString& refused : refusedTypes)
      if (type.inherits(refused)) return false;
  return true;
}

namespace {

// IsWrittenFile and RememberWrittenFile hold Lock for every access; entries are only added and
// last as long as the process.
struct TWrittenFiles {
  std::mutex Lock;
  QSet<QString> Paths;  // canonical
};

TWrittenFiles& WrittenFiles() {
  static TWrittenFiles written;
  return written;
}

bool IsWrittenFile(const QString& canonicalPath) {
  TWrittenFiles& written = WrittenFiles();
  std::lock_guard lock(written.Lock);
  // Matches whole paths only: remembering a folder covers the folder itself, not the files in it.
  return written.Paths.contains(canonicalPath);
}

}  // namespace

void RememberWrittenFile(const QString& path) {
  // Call this after the file exists: a missing path has no canonical form and is not recorded.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) return;
  TWrittenFiles& written = WrittenFiles();
  std::lock_guard lock(written.Lock);
  written.Paths.insert(canonical);
}

bool IsSafeToOpen(const QString& target) {
  const QString lower = target.trimmed().toLower();
  if (lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://")) ||
      lower.startsWith(QStringLiteral("mailto:")))
    return !target.contains(QChar('\n')) && !target.contains(QChar('\r'));
  QFileInfo fi(target);
  if (!fi.exists()) return false;
  // Symbolic links are resolved first, so a link lying in the temporary folder is judged by the
  // file it points to.
  const QString path = fi.canonicalFilePath();
  // This comes before the look at the remembered paths, so a program or script is refused even
  // when it was recorded.
  if (fi.isFile() && !IsDocumentFile(path)) return false;
  if (IsWrittenFile(path)) return true;
  tState* s = GetState();
  // Without a session state, only web or mail links and remembered paths get through.
  if (!s) return false;
  return IsInside(path, s->TempPath) || IsInside(path, s->CachePath) || IsInside(path, s->GetReportPath()) ||
         IsInside(path, s->ServicePath) || IsInside(path, s->LogPath);
}

bool ExecuteFile(const QString& fileName, const QString& folder) {
  if (fileName.isEmpty() && folder.isEmpty()) return false;
  // The folder is put in front of a relative name only: "a.pdf" with "/r" gives "/r/a.pdf", while
  // an absolute path or a link ignores it. An empty name opens the folder itself.
  QString target = fileName.isEmpty() ? folder
                   : folder.isEmpty() || fileName.startsWith('/') || fileName.contains(QStringLiteral("://")) ||
                           fileName.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)
                       ? fileName
                       : IncludeTrailingDelimiter(folder) + fileName;
  if (!IsSafeToOpen(target)) return false;
  return TSeam<IDesktopOpener>::Get()->Open(target);
}

bool ExecuteFileOrSay(const QString& target, TAllData* all, QObject* owner) {
  if (ExecuteFile(target)) return true;
  // the target is the caption and follows the message
  EUlvekException e({target, target}, Err_invalid_value, all, owner);
  e.Log();
  e.Show();
  return false;
}

void RemoveFileLater(const QString& fileName, int delayMs) {
  if (fileName.isEmpty()) return;
  if (!QCoreApplication::instance()) {
    QFile::remove(fileName);
    return;
  }
  // fileName is captured by value because the caller's text may be gone when the timer fires. The
  // application as context makes the call run in its thread, and drops it if the application
  // object goes first.
  QTimer::singleShot(delayMs, QCoreApplication::instance(), [fileName] { QFile::remove(fileName); });
}

}  // namespace ulvek
