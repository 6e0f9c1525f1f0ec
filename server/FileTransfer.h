#pragma once
// Files between the program and the central server: TUploadThread sends one
// local file to "api/upload/" in parts of 256 KiB, each confirmed by the
// server's echo of its size and CRC; TDownloadThread fetches one file from
// "api/download/" (a multipart answer) and writes it to a local path;
// TFileDownload queues several downloads and follows their completion.
// Uploads report with WM_UPLOAD_NOTIFICATION, downloads with
// WM_DOWNLOAD_NOTIFICATION.

#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"
#include "server/HTTPThread.h"

namespace ulvek {

class TMappedFile;
class TThreadPool;

// The file types of the central server's file store, by type number: the text
// is the "typ" of file requests and the sub-folder of the data folder that
// holds such files. Index 0 is empty; 14 is not used by this program.
inline constexpr std::array<const char*, 16> FileTypeFolders = {
    "",       "user",  "stat",  "template",    "watermark",   "logo",        "addon", "msds",
    "script", "dlogo", "other", "doctemplate", "legislativa", "addonpublic", "",      "temp"};

// The folder text of a type; empty for an index outside the table or unused.
std::string FileTypeName(int typeIndex);

// True for one plain file or folder name: not empty, not "." or "..", no
// separator ("/" or "\"), no control character. Names from rows and answers
// pass this before they become part of a path.
bool IsPlainFileName(const QString& name);

// The local path of a file of a type: data folder + type folder + "/" [+
// sub-folder + "/"] + name. Empty when the type is unknown, the name or the
// sub-folder is not a plain name, or the result would lie outside the type folder.
QString TypeFilePath(const RawUTF8& dataFolder, int typeIndex, const QString& fileName, const QString& subFolder = {});

// The file request of a download: [{"typ":..,"file":..,"lic":..,"id":..}].
nlohmann::ordered_json FileRequest(int typeIndex, const RawUTF8& fileName, const RawUTF8& lic, int64_t id = 0);

// The error kinds carried in the Total of a failed transfer's record.
constexpr int64_t FileErrConnectionServer = 5;
constexpr int64_t FileErrUnableReadFile = 20;
constexpr int64_t FileErrFileNotExists = 61;

class TUploadThread : public THTTPThread {
 public:
  static constexpr int64_t PartSize = 262144;

  // Reads and cuts the file at once and queues the first part. A file that
  // is empty or cannot be read ends in Error (code 20 in the record) without
  // a request.
  TUploadThread(TAllData* allData, const QString& filePath, int64_t tag, TMessageTargetPtr window, bool quiet);
  ~TUploadThread() override;
  const char* ClassName() const override { return "TUploadThread"; }

  const int64_t Tag;  // copied into every notification
  const bool Quiet;

  RawUTF8 RemoteName() const { return remoteName_; }
  bool HasParts() const { return hasParts_; }
  int PartCount() const { return static_cast<int>(parts_.size()); }
  int PartIndex() const { return partIndex_.load(); }
  int Repeats() const { return repeats_.load(); }
  int64_t FileSize() const { return fileSize_; }
  RawUTF8 FileCrc() const { return fileCrc_; }
  // The CRC text and size of a part (tests and the server's echo).
  RawUTF8 PartCrc(int index) const;
  int64_t PartLength(int index) const;

  // Waits while the upload runs; the server's name of the file when it ended
  // Ok, empty otherwise (also when the wait was cancelled).
  RawUTF8 WaitResult();

 private:
  struct TUploadPart {
    int64_t Offset = 0;
    int64_t Size = 0;
    RawUTF8 Crc;
  };
  bool CutParts();
  void PrepareBody();
  void PartAnswer(RawUTF8& answer, TRequestState& state);
  void RepeatPart();

  const QString filePath_;
  RawUTF8 remoteName_;
  std::string fileContentType_;
  bool hasParts_ = false;
  int64_t fileSize_ = 0;
  RawUTF8 fileCrc_;
  std::unique_ptr<TMappedFile> file_;
  std::vector<TUploadPart> parts_;
  std::atomic<int> partIndex_{0};
  std::atomic<int> repeats_{0};
};

class TDownloadThread : public THTTPThread {
 public:
  // downloadKey: the key reported as the caption of the completion; the
  // target path when empty. It is fixed before the request is queued.
  TDownloadThread(TAllData* allData, bool quiet, TMessageTargetPtr window, const QString& targetPath,
                  const nlohmann::ordered_json& fileRequest, const RawUTF8& downloadKey = {});
  ~TDownloadThread() override;
  const char* ClassName() const override { return "TDownloadThread"; }

  const bool Quiet;
  const QString TargetPath;
  const RawUTF8 DownloadKey;

  // Waits while the request runs; the written path (UTF-8) when it ended Ok,
  // empty otherwise.
  RawUTF8 WaitResult();

 private:
  void FileAnswer(RawUTF8& answer, TRequestState& state);
};

struct TDownloadFileRecord {
  RawUTF8 Key;
  QString FileName;
  QString LocalPath;
  uint8_t TypeIndex = 0;
  int64_t Id = 0;
  RawUTF8 Lic;
  bool Done = false;
};
using TDownloadFile = std::vector<TDownloadFileRecord>;

// A small download manager for the main thread: queues files, starts one
// download thread per file and follows their completion messages.
class TFileDownload : public QObject {
 public:
  // allData and pool: the data module's when not given (ServerServices).
  explicit TFileDownload(QObject* owner = nullptr, TAllData* allData = nullptr, TThreadPool* pool = nullptr);
  ~TFileDownload() override;

  // Called with the entry that changed (nullptr: the whole queue) and the percent done.
  std::function<void(const TDownloadFileRecord* entry, int percent)> OnChange;

  // Appends an entry unless one with the same key (without a key: the same
  // file name and owner) exists. False when nothing was added, also for a
  // file name that is not a plain name or an unknown type.
  bool Add(uint8_t typeIndex, const QString& fileName, const RawUTF8& key = {}, int64_t id = 0,
           const RawUTF8& lic = {});
  void Start();
  // A copy of the entry with that id; an entry not done when there is none.
  TDownloadFileRecord GetFile(int64_t id) const;
  bool AllDone() const;
  int Count() const { return static_cast<int>(queue_.size()); }
  int DoneCount() const { return done_; }
  void Clear();
  const TDownloadFile& Queue() const { return queue_; }
  TMessageTargetPtr Window() const { return window_; }

 private:
  void DoChange();
  void Notification(const TWindowMessage& message);
  void StopThreads();

  TAllData* allData_;
  TThreadPool* pool_;
  QObject receiver_;
  TMessageTargetPtr window_;
  int done_ = 0;
  TDownloadFile queue_;
  std::vector<std::shared_ptr<TDownloadThread>> threads_;
};

}  // namespace ulvek
