/*
 * Writes masked, time-stamped lines to one append-only file, rotates it by size and archives old
 * files at set-up. Add does the formatting and masking outside the lock, then opens, rotates and
 * writes under mutex_, which also guards the file pointer, its size and the flush state. A
 * background thread started by Setup flushes buffered lines, and Close stops it. Methods ending in
 * Locked expect the caller to hold mutex_.
 */
#include "data/base/UlvekLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <chrono>
#include <exception>

#include "data/base/LogDropped.h"
#include "data/codec/SecretMask.h"
#include "data/codec/SynLZStream.h"

namespace ulvek {
namespace {

// Indexed by TLogLevel, so the order must follow the enum.
constexpr std::string_view kLevelNames[sllLevelCount] = {"info",  "debug", "trace", "warn", "ERROR", "enter",
                                                         "leave", "EXC",   "SQL",   "HTTP", "call",  "ret"};

// A steady clock, so setting the system time does not disturb the flush interval.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

QString WithDelimiter(QString folder) {
  if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
  return folder;
}

std::atomic<int> gThreadCounter{0};

}  // namespace

std::string_view LogLevelName(TLogLevel level) { return level < sllLevelCount ? kLevelNames[level] : "?"; }

TLogLevels DefaultLogLevels(bool verbose) {
  TLogLevels l = LogLevelBit(sllInfo) | LogLevelBit(sllDebug) | LogLevelBit(sllWarning) | LogLevelBit(sllError) |
                 LogLevelBit(sllEnter) | LogLevelBit(sllLeave) | LogLevelBit(sllException) | LogLevelBit(sllSQL) |
                 LogLevelBit(sllHTTP);
  if (verbose) l |= LogLevelBit(sllServiceCall) | LogLevelBit(sllServiceReturn);
  return l;
}

TUlvekLog::TUlvekLog() = default;

TUlvekLog::~TUlvekLog() { Close(); }

TUlvekLog& TUlvekLog::Family() {
  static TUlvekLog log;
  return log;
}

// Numbers threads from 1 in the order of their first call; a thread keeps its number for life.
int TUlvekLog::ThreadNumber() {
  thread_local int number = ++gThreadCounter;
  return number;
}

void TUlvekLog::Setup(const TUlvekLogSettings& settings) {
  Close();
  {
    std::lock_guard g(mutex_);
    settings_ = settings;
    settings_.Folder = WithDelimiter(settings_.Folder);
    settings_.ArchiveFolder =
        WithDelimiter(settings_.ArchiveFolder.isEmpty() ? settings_.Folder : settings_.ArchiveFolder);
    levels_ = settings_.Levels;
    stop_ = false;
  }
  QDir().mkpath(settings_.Folder);
  // Comes before setUp_ turns true, so the secrets are registered before the first line is masked.
  RegisterProgramSecrets();
  // Add still drops lines at this point, so no log file is open while old ones are compressed and
  // removed.
  ArchiveOldFiles();
  setUp_ = true;
  flusher_ = std::thread([this] { FlusherLoop(); });
}

void TUlvekLog::Close() {
  {
    std::lock_guard g(mutex_);
    stop_ = true;
    setUp_ = false;
    if (file_) {
      std::fclose(file_);
      file_ = nullptr;
    }
    dirty_ = false;
  }
  wake_.notify_all();
  // Joined without holding mutex_, because the flusher needs the mutex to return from its wait and
  // see stop_.
  if (flusher_.joinable()) flusher_.join();
}

QString TUlvekLog::FileName() const {
  std::lock_guard g(mutex_);
  return settings_.Folder + settings_.FileName + QStringLiteral(".log");
}

QString TUlvekLog::FolderName() const {
  std::lock_guard g(mutex_);
  return settings_.Folder;
}

bool TUlvekLog::OpenLocked() {
  if (file_) return true;
  QString name = settings_.Folder + settings_.FileName + QStringLiteral(".log");
  QByteArray path = QFile::encodeName(name);
  // owner-only: the log holds user names and paths
  int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  file_ = ::fdopen(fd, "ab");
  if (!file_) {
    ::close(fd);
    return false;
  }
  struct stat st {};
  // The file may hold lines from an earlier run, so counting starts at its present size.
  size_ = ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  lastFlushMs_ = NowMs();
  return true;
}

void TUlvekLog::RotateLocked() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  const QString base = settings_.Folder + settings_.FileName;
  const QString current = base + QStringLiteral(".log");
  auto rotated = [&](int i) { return base + '.' + QString::number(i) + QStringLiteral(".synlz"); };
  // With a count of 5, keep is 4: number 4 is deleted, 3 becomes 4, 2 becomes 3, 1 becomes 2, and
  // the current file is packed as 1. Going from high to low matters, since QFile::rename does not
  // overwrite an existing file.
  const int keep = settings_.RotateFileCount - 1;  // compressed files beside the current one
  if (keep > 0) {
    QFile::remove(rotated(keep));
    for (int i = keep - 1; i >= 1; --i)
      if (QFile::exists(rotated(i))) QFile::rename(rotated(i), rotated(i + 1));
    FileSynLZ(current, rotated(1), SynLZMagicLog);
  }
  QFile::remove(current);
  size_ = 0;
}

void TUlvekLog::ArchiveOldFiles() {
  if (settings_.ArchiveAfterDays <= 0) return;
  QDir dir(settings_.Folder);
  const QDateTime limit = QDateTime::currentDateTime().addDays(-settings_.ArchiveAfterDays);
  const auto files = dir.entryInfoList({settings_.FileName + QStringLiteral("*.log")}, QDir::Files);
  if (files.isEmpty()) return;
  QDir().mkpath(settings_.ArchiveFolder);
  for (const QFileInfo& fi : files) {
    if (fi.lastModified() >= limit) continue;
    QString target = settings_.ArchiveFolder + fi.fileName() + QStringLiteral(".synlz");
    // A taken name gets a number: after "ErrorLog.log.synlz" comes "ErrorLog.log.1.synlz".
    for (int n = 1; QFile::exists(target); ++n)
      target = settings_.ArchiveFolder + fi.fileName() + '.' + QString::number(n) + QStringLiteral(".synlz");
    if (FileSynLZ(fi.absoluteFilePath(), target, SynLZMagicLog)) QFile::remove(fi.absoluteFilePath());
  }
}

void TUlvekLog::Add(TLogLevel level, std::string_view text) {
  if (!setUp_.load() || level >= sllLevelCount || !(levels_.load() & LogLevelBit(level))) return;
  std::string line = " T";
  line += std::to_string(ThreadNumber());
  line += ' ';
  std::string_view name = LogLevelName(level);
  line += name;
  // Pads the level to six columns, so "info" gets two blanks and "ERROR" one.
  line.append(name.size() < 6 ? 6 - name.size() : 1, ' ');
  std::string masked = MaskSecrets(text);
  for (char& c : masked)
    if (c == '\n' || c == '\r') c = ' ';  // one entry, one line
  line += masked;
  line += '\n';

  std::lock_guard g(mutex_);
  // Checked again because Close may have run between the first test and taking the lock.
  if (!setUp_.load()) return;
  // local time under the lock: the C library's time-zone set-up is not safe to race
  line.insert(
      0, QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toStdString());
  const int64_t limit = int64_t(settings_.RotateFileSizeKB) * 1024;
  if (!file_ && !OpenLocked()) return;
  // The default 5120 KB gives a limit of 5242880 bytes. An empty file is not rotated, so a line
  // longer than the limit is still written; a limit of 0 turns rotation off.
  if (limit > 0 && size_ > 0 && size_ + static_cast<int64_t>(line.size()) > limit) {
    RotateLocked();
    if (!OpenLocked()) return;
  }
  if (std::fwrite(line.data(), 1, line.size(), file_) == line.size()) size_ += static_cast<int64_t>(line.size());
  dirty_ = true;
  // Errors go to the file at once, so they are not lost in the buffer if the program ends
  // abruptly.
  if (level == sllError || level == sllException) {
    std::fflush(file_);
    dirty_ = false;
    lastFlushMs_ = NowMs();
  }
}

void TUlvekLog::Flush() {
  std::lock_guard g(mutex_);
  if (file_) std::fflush(file_);
  dirty_ = false;
  lastFlushMs_ = NowMs();
}

void TUlvekLog::FlusherLoop() {
  std::unique_lock lk(mutex_);
  while (!stop_) {
    wake_.wait_for(lk, std::chrono::milliseconds(500));
    if (stop_) break;
    // Checked about every 500 ms and measured from the last flush, so a line written after a long
    // quiet spell goes out at the next check.
    if (file_ && dirty_ && NowMs() - lastFlushMs_ >= int64_t(settings_.AutoFlushSeconds) * 1000) {
      std::fflush(file_);
      dirty_ = false;
      lastFlushMs_ = NowMs();
    }
  }
}

// The method name is copied, so the leave line does not depend on the caller's text.
TUlvekLog::Enter::Enter(TUlvekLog& log, std::string_view method) : log_(log), method_(method) {
  log_.Add(sllEnter, method_);
}

TUlvekLog::Enter::~Enter() { log_.Add(sllLeave, method_); }

void LogDroppedException(std::string_view doing) noexcept {
  try {
    std::string text(doing);
    text += " failed: ";
    try {
      // Rethrowing the current exception lets the handlers below tell its type, so this works when
      // called from inside a catch block.
      if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
      text += "(no exception)";
    } catch (const std::exception& e) {
      text += e.what();
    } catch (...) {
      text += "(not a standard exception)";
    }
    TUlvekLog::Family().Add(sllDebug, text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "log entry lost: %s\n", e.what());
  }
}

}  // namespace ulvek
