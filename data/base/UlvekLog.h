#pragma once
// TUlvekLog: the program's log. One file "ErrorLog.log" in the log folder,
// appended to; every line carries its time, its thread mark and its level,
// and goes through MaskSecrets first. When the file would pass the rotation
// size it is compressed into "ErrorLog.1.synlz" (older ones shift up to
// RotateFileCount - 1) and a new file is started. At set-up, log files older
// than ArchiveAfterDays are compressed into the archive folder as
// name + ".synlz" (SynLZ file layout, magic 0xABA51051). Written data is
// flushed every AutoFlushSeconds by a background thread, and at once on
// Flush. Thread-safe.

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace ulvek {

enum TLogLevel : uint8_t {
  sllInfo,
  sllDebug,
  sllTrace,
  sllWarning,
  sllError,
  sllEnter,
  sllLeave,
  sllException,
  sllSQL,
  sllHTTP,
  sllServiceCall,
  sllServiceReturn,
  sllLevelCount
};
using TLogLevels = uint32_t;
constexpr TLogLevels LogLevelBit(TLogLevel l) { return TLogLevels(1) << l; }

// The level's name as it stands in a line ("info", "error", ...).
std::string_view LogLevelName(TLogLevel level);

struct TUlvekLogSettings {
  QString Folder;         // destination, ends with a delimiter
  QString ArchiveFolder;  // where old files go; empty = Folder
  QString FileName = QStringLiteral("ErrorLog");
  TLogLevels Levels = 0;
  int RotateFileCount = 5;      // the current file and 4 compressed ones
  int RotateFileSizeKB = 5120;  // rotate before the file passes this size
  int ArchiveAfterDays = 1;
  int AutoFlushSeconds = 5;
};

// The levels of the program's log; with verbose also service call and return.
TLogLevels DefaultLogLevels(bool verbose);

class TUlvekLog {
 public:
  TUlvekLog();
  ~TUlvekLog();
  TUlvekLog(const TUlvekLog&) = delete;
  TUlvekLog& operator=(const TUlvekLog&) = delete;

  // The program's log family.
  static TUlvekLog& Family();

  // Archives old files and makes the log ready; the file opens on first use.
  void Setup(const TUlvekLogSettings& settings);
  bool IsSetUp() const { return setUp_.load(); }
  // Closes the file and forgets the settings; nothing is written afterwards.
  void Close();

  TLogLevels Levels() const { return levels_.load(); }
  void SetLevels(TLogLevels levels) { levels_ = levels; }

  // One line at a level (masked; dropped when the level is not enabled).
  void Add(TLogLevel level, std::string_view text);
  void Flush();

  QString FileName() const;  // the current file's full name
  QString FolderName() const;

  // The thread mark written in front of the calling thread's lines.
  static int ThreadNumber();

  // An enter/leave pair: writes "enter" with the method name now and "leave" when destroyed.
  class Enter {
   public:
    Enter(TUlvekLog& log, std::string_view method);
    ~Enter();
    Enter(const Enter&) = delete;
    Enter& operator=(const Enter&) = delete;

   private:
    TUlvekLog& log_;
    std::string method_;
  };

 private:
  bool OpenLocked();
  void RotateLocked();
  void ArchiveOldFiles();
  void FlusherLoop();

  mutable std::mutex mutex_;
  std::atomic<bool> setUp_{false};
  std::atomic<TLogLevels> levels_{0};
  TUlvekLogSettings settings_;
  std::FILE* file_ = nullptr;
  int64_t size_ = 0;
  bool dirty_ = false;
  int64_t lastFlushMs_ = 0;
  std::thread flusher_;
  std::condition_variable wake_;
  bool stop_ = false;
};

}  // namespace ulvek
