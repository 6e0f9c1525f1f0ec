/*
 * Moves files to and from the server on worker threads. An upload maps the file, cuts it into
 * parts and sends one part per request; each answer decides whether the next part goes, the same
 * one is repeated or the upload ends. A download asks for one file, unpacks the multipart answer
 * and writes it to its target path. TFileDownload keeps a queue of such downloads: entries are
 * added first, Start gives each a thread, and the progress messages that come back are matched to
 * their entries by key.
 */
#include "server/FileTransfer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <cctype>
#include <cstdio>

#include "data/base/ThreadMessages.h"
#include "data/codec/Crc32c.h"
#include "data/codec/RawDeflate.h"
#include "data/codec/ServerToken.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/text/Identifiers.h"
#include "data/text/JsonDepth.h"
#include "data/text/MultipartForm.h"
#include "platform/Rounding.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"

namespace ulvek {
namespace {

// Eight digits and the closing zero fill the nine bytes: 0x1A2B becomes "00001A2B".
RawUTF8 CrcText(uint32_t crc) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", crc);
  return buf;
}

RawUTF8 TransferClaims(TAllData* allData) {
  return CustomerClaims(allData && allData->State ? allData->State->GetCustomerId() : RawUTF8{}).dump();
}

// The casts to unsigned char are needed because tolower is undefined for negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The value of a header of a header block ("Name: value" lines).
std::string HeaderValue(std::string_view headers, std::string_view name) {
  size_t p = 0;
  while (p < headers.size()) {
    size_t e = headers.find('\n', p);
    // The last line may lack its line end.
    if (e == std::string_view::npos) e = headers.size();
    std::string_view line = headers.substr(p, e - p);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsNoCase(line.substr(0, colon), name)) {
      std::string_view v = line.substr(colon + 1);
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      // The first header of that name wins; leading spaces are cut off, trailing ones stay.
      return std::string(v);
    }
    p = e + 1;
  }
  return {};
}

// The value of a JSON member as text (strings without their quotes).
std::string MemberText(const nlohmann::ordered_json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end()) return {};
  // A number 3 and a string "3" both give 3, so the server may echo a value in either form.
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

std::string FileTypeName(int typeIndex) {
  // An index outside the table gives an empty name, which TypeFilePath turns into an empty path.
  if (typeIndex < 0 || typeIndex >= static_cast<int>(FileTypeFolders.size())) return {};
  return FileTypeFolders[typeIndex];
}

// Both kinds of slash are refused on every platform, as are "." and "..", so that a name cannot
// lead into another folder.
bool IsPlainFileName(const QString& name) {
  if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return false;
  for (QChar c : name)
    if (c == QChar('/') || c == QChar('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return IsValidPath(name);
}

// With the data folder /data, a type folder docs and the file a.pdf the result is
// /data/docs/a.pdf; a subfolder goes in between. An empty result means that a part was refused,
// and callers must check for it.
QString TypeFilePath(const RawUTF8& dataFolder, int typeIndex, const QString& fileName, const QString& subFolder) {
  const std::string type = FileTypeName(typeIndex);
  if (type.empty() || dataFolder.empty() || !IsPlainFileName(fileName)) return {};
  if (!subFolder.isEmpty() && !IsPlainFileName(subFolder)) return {};
  const QString folder =
      IncludeTrailingDelimiter(QString::fromStdString(dataFolder)) + QString::fromStdString(type) + '/';
  const QString path = folder + (subFolder.isEmpty() ? QString() : subFolder + '/') + fileName;
  // the resolved path must stay in the type folder
  const QString cleanFolder = QDir::cleanPath(folder) + '/';
  if (!QDir::cleanPath(path).startsWith(cleanFolder)) return {};
  return path;
}

nlohmann::ordered_json FileRequest(int typeIndex, const RawUTF8& fileName, const RawUTF8& lic, int64_t id) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["typ"] = FileTypeName(typeIndex);
  o["file"] = fileName;
  o["lic"] = lic;
  o["id"] = id;
  return nlohmann::ordered_json::array({o});
}

// ---------------------------------------------------------------------------
// TUploadThread

TUploadThread::TUploadThread(TAllData* allData, const QString& filePath, int64_t tag, TMessageTargetPtr window,
                             bool quiet)
    : THTTPThread(allData, 30000, -1), Tag(tag), Quiet(quiet), filePath_(filePath) {
  SetClaims(TransferClaims(allData));
  SetPath(RawUTF8(RequestKindPath(rkUpload)));
  MessageId = WM_UPLOAD_NOTIFICATION;
  AnswerDecidesState = true;
  SetWindow(window);
  ModifyProgress([&](TThreadProgressInfo& p) { p.Tag = tag; });
  const RawUTF8 customer = allData && allData->State ? allData->State->GetCustomerId() : RawUTF8{};
  const QString suffix = QFileInfo(filePath).suffix();
  // The server gets a fresh name: customer 42 and scan.pdf give "42.", a unique identifier and
  // ".pdf". PartAnswer later looks for this name in each answer.
  remoteName_ = customer + "." + NewUniqueIdentifier().toStdString() +
                (suffix.isEmpty() ? std::string() : "." + suffix.toStdString());
  // Must come before QueueRequest, since PrepareBody reads the mapped file and the parts.
  hasParts_ = CutParts();
  SetSubject("upload");
  SetOnBeforeRequest([this](THTTPThread&) { PrepareBody(); });
  SetOnAnswer([this](RawUTF8& a, TRequestState& s) { PartAnswer(a, s); });
  // A lost connection goes through the same handler, so that one place decides how the upload
  // ends.
  SetOnNoConnection([this](RawUTF8& a, TRequestState& s) { PartAnswer(a, s); });
  SetRequestState(rsRequest);
  if (!hasParts_) {
    // nothing to send: the upload ends here, and the window hears of it
    partIndex_ = -1;
    SetRequestState(rsError);
    ModifyProgress([&](TThreadProgressInfo& p) {
      p.Kind = pkFailed;
      p.State = rsError;
      p.Total = FileErrUnableReadFile;
      p.Position = 0;
    });
    PostProgress();
    return;
  }
  QueueRequest(filePath.toStdString());
}

// The callbacks use this object's members, so the worker has to stop before these are destroyed.
TUploadThread::~TUploadThread() { StopWorker(); }

// False for a file that cannot be mapped or is empty. The mapping stays open in file_, because the
// parts hold only offsets into it.
bool TUploadThread::CutParts() {
  file_ = MapFile(filePath_);
  if (!file_) return false;
  fileSize_ = file_->Size();
  if (fileSize_ <= 0) return false;
  // Compared at the very end with the checksum the server reports for the whole file.
  fileCrc_ = CrcText(Crc32c(0, file_->Data(), static_cast<size_t>(fileSize_)));
  fileContentType_ = QMimeDatabase().mimeTypeForFile(filePath_, QMimeDatabase::MatchExtension).name().toStdString();
  if (fileContentType_.find("image") != std::string::npos) Compress = false;  // already compressed
  // The last part takes the rest: with a PartSize of 4, a file of 10 bytes gives the offsets 0, 4
  // and 8 with the sizes 4, 4 and 2.
  for (int64_t offset = 0; offset < fileSize_; offset += PartSize) {
    TUploadPart part;
    part.Offset = offset;
    part.Size = std::min(PartSize, fileSize_ - offset);
    part.Crc = CrcText(Crc32c(0, file_->Data() + offset, static_cast<size_t>(part.Size)));
    parts_.push_back(std::move(part));
  }
  return true;
}

// An index out of range, such as the -1 of an ended upload, gives an empty text; PartLength gives
// 0 in that case.
RawUTF8 TUploadThread::PartCrc(int index) const {
  return index >= 0 && index < PartCount() ? parts_[index].Crc : RawUTF8{};
}

int64_t TUploadThread::PartLength(int index) const {
  return index >= 0 && index < PartCount() ? parts_[index].Size : 0;
}

// Runs before each request and takes the part from partIndex_. The old body is cleared first, so
// that an ended upload does not send its last part again.
void TUploadThread::PrepareBody() {
  ClearBody();
  const int index = partIndex_;
  if (!hasParts_ || index < 0 || index >= PartCount()) return;
  const TUploadPart& part = parts_[index];
  // The part number counts from 0. PartAnswer expects number, size and checksum back unchanged.
  TMultiPartArray form(4);
  form[0].Name = "file";
  form[0].FileName = remoteName_;
  form[0].ContentType = fileContentType_;
  form[0].TransferEncoding = "application/octet-string";
  form[0].Content.assign(file_->Data() + part.Offset, static_cast<size_t>(part.Size));
  form[1].Name = "part";
  form[1].Content = std::to_string(index);
  form[2].Name = "size";
  form[2].Content = std::to_string(part.Size);
  form[3].Name = "crc";
  form[3].Content = part.Crc;
  std::string contentType;
  std::string body = MultipartFormDataEncode(form, contentType);
  // The content type carries the boundary of exactly this body, so the header is set anew for each
  // part.
  SetHeaders("Content-Type: " + contentType + "\r\nAccept: application/json; charset=UTF-8");
  StoreBody(body);
}

// PartAnswer does not set the count back after a confirmed part, so its limit of 2 holds for the
// whole upload and not for each part.
void TUploadThread::RepeatPart() {
  // the body is made again from PartIndex before the next cycle
  repeats_ += 1;
  QueueRequest(filePath_.toStdString());
}

// Either queues another request or leaves the final state and answer in its two parameters; queued
// tells the end of the function which it was.
void TUploadThread::PartAnswer(RawUTF8& answer, TRequestState& state) {
  bool queued = false;
  // Tested before the other cases, because a 409 would otherwise end the upload in the general
  // error branch.
  if (GetHTTPStatus() == 409) {
    if (repeats_ >= 2) {
      state = rsConflict;
      partIndex_ = -1;
      ClearBody();
    } else {
      // still running: the same part goes again
      state = rsUploading;
      // Set on the thread too, as WaitResult polls that state and would stop waiting at any other
      // than rsRequest or rsUploading.
      SetRequestState(rsUploading);
      RepeatPart();
      queued = true;
    }
  } else if (state == rsNoConnection) {
    // A lost connection is not repeated here; it ends in the same state as a 409 that persists.
    state = rsConflict;
    partIndex_ = -1;
    ClearBody();
  } else if (state != rsOk || GetHTTPStatus() < 200 || GetHTTPStatus() >= 400 || remoteName_.empty() ||
             answer.find(remoteName_) == std::string::npos) {
    partIndex_ = -1;
    state = rsError;
    answer.clear();
  } else {
    // An object wrapped in arrays of one element is unwrapped. Whatever is no object after that
    // becomes an empty one, so its missing members fail the check below and the part is repeated.
    auto doc = ParseJson<nlohmann::ordered_json>(answer, nullptr, false);
    while (doc.is_array() && doc.size() == 1) doc = nlohmann::ordered_json(doc[0]);
    if (!doc.is_object()) doc = nlohmann::ordered_json::object();
    const int index = partIndex_;
    // the echo must name the part that was sent, with its CRC and size
    const bool confirmed = index >= 0 && index < PartCount() && MemberText(doc, "part") == std::to_string(index) &&
                           EqualsNoCase(MemberText(doc, "crc"), parts_[index].Crc) &&
                           MemberText(doc, "size") == std::to_string(parts_[index].Size);
    if (confirmed && index + 1 < PartCount()) {
      // Moved on before QueueRequest, because PrepareBody picks the part by this index.
      partIndex_ = index + 1;
      state = rsUploading;
      SetRequestState(rsUploading);
      answer.clear();
      const int next = index + 1;
      // The divisor is at least 1, since a further part exists here. With 5 parts the steps are
      // 25, 50, 75 and 100, so 100 is reached when the last part is queued, before it is
      // confirmed.
      const int64_t position = RoundHalfEven(100.0 / (PartCount() - 1) * next);
      ModifyProgress([&](TThreadProgressInfo& p) {
        p.State = rsUploading;
        p.Position = position;
        p.Total = 100;
      });
      QueueRequest(filePath_.toStdString());
      queued = true;
    } else if (confirmed) {
      partIndex_ = -1;
      // Confirmed parts do not yet prove the joined file, so its checksum and size must match as
      // well.
      if (EqualsNoCase(MemberText(doc, "crcall"), fileCrc_) &&
          MemberText(doc, "sizeall") == std::to_string(fileSize_)) {
        state = rsOk;
        // The caller gets the name on the server instead of the JSON text.
        answer = remoteName_;
      } else {
        state = rsError;
        answer.clear();
      }
    } else if (repeats_ >= 2) {
      partIndex_ = -1;
      state = rsError;
      answer.clear();
    } else {
      state = rsUploading;
      SetRequestState(rsUploading);
      answer.clear();
      RepeatPart();
      queued = true;
    }
  }
  // A queued part has already set its progress above; this block is for the end of the upload.
  if (!Quiet && !queued) {
    ModifyProgress([&](TThreadProgressInfo& p) {
      p.Text = answer;
      p.State = state;
      p.Tag = Tag;
      p.Position = 0;
      p.Total = FileErrConnectionServer;
    });
  }
}

// Blocks the calling thread and looks every 50 ms. Failure and cancelling both give an empty text,
// so the state has to be asked for the reason.
RawUTF8 TUploadThread::WaitResult() {
  for (;;) {
    const TRequestState s = GetRequestState();
    if (s != rsRequest && s != rsUploading) break;
    if (IsCancelled() || Terminated()) {
      Cancel();
      return {};
    }
    Wait(50);
  }
  return GetRequestState() == rsOk ? GetAnswer() : RawUTF8{};
}

// ---------------------------------------------------------------------------
// TDownloadThread

TDownloadThread::TDownloadThread(TAllData* allData, bool quiet, TMessageTargetPtr window, const QString& targetPath,
                                 const nlohmann::ordered_json& fileRequest, const RawUTF8& downloadKey)
    : THTTPThread(allData, 30000, -1),
      Quiet(quiet),
      TargetPath(targetPath),
      DownloadKey(downloadKey.empty() ? targetPath.toStdString() : downloadKey) {
  SetClaims(TransferClaims(allData));
  // FileAnswer unpacks the body itself and calls ParseAnswer only when no file is in it.
  RawAnswer = true;
  SetPath(RawUTF8(RequestKindPath(rkDownload)));
  SetOnAnswer([this](RawUTF8& a, TRequestState& s) { FileAnswer(a, s); });
  SetOnNoConnection([this](RawUTF8& a, TRequestState& s) { FileAnswer(a, s); });
  SetWindow(window);
  MessageId = WM_DOWNLOAD_NOTIFICATION;
  SetRequestState(rsRequest);
  SetSubject("download");
  const RawUTF8 envelope =
      allData ? allData->FormatRequest("downloadfile", {}, FullRequest.load()) : RawUTF8("{\"data\":[%]}");
  QueueRequest(TAllData::SetRequestData(envelope, fileRequest.dump()));
}

// FileAnswer uses members of this class, so the worker stops before they go.
TDownloadThread::~TDownloadThread() { StopWorker(); }

void TDownloadThread::FileAnswer(RawUTF8& answer, TRequestState& state) {
  const int status = GetHTTPStatus();
  int64_t code = 0;
  // A missing file and a lost connection are reported with the same code.
  if (status == 404 || state == rsNoConnection) {
    state = rsError;
    code = FileErrFileNotExists;
    answer.clear();
  } else if (status < 200 || status >= 400) {
    state = rsError;
    code = FileErrConnectionServer;
    answer.clear();
  } else if (!answer.empty()) {
    ModifyProgress([](TThreadProgressInfo& p) {
      p.Kind = pkProgress;
      p.Position = 70;
    });
    PostProgress();
    // the multipart type: the answer's own header, else the first one in the body
    std::string type = HeaderValue(GetResponseHeaders(), "Content-Type");
    if (MultipartBoundary(type).empty()) {
      // Without a boundary in the answer's header the type is cut out of the body; 14 is the
      // length of "Content-Type: ".
      const size_t p = answer.find("Content-Type: ");
      type = p == std::string::npos ? std::string() : answer.substr(p + 14, answer.find("\r\n", p) - p - 14);
    }
    TMultiPartArray parts;
    if (MultipartFormDataDecode(type, answer, parts) && !parts.empty()) {
      std::string content = std::move(parts[0].Content);
      bool ok = true;
      // Here the part's content type marks packed data; any other type is written as it came. Only
      // the first part is used.
      if (parts[0].ContentType == "deflate") {
        std::string inflated;
        ok = InflateRaw(content, inflated);
        content = std::move(inflated);
      }
      // The order matters: after a failed unpacking nothing is written, and the folder must exist
      // before the file.
      ok = ok && QDir().mkpath(QFileInfo(TargetPath).absolutePath()) && WriteFileAtomic(TargetPath, content);
      if (ok) {
        answer = TargetPath.toStdString();
        state = rsOk;
        ModifyProgress([](TThreadProgressInfo& p) { p.Position = 100; });
      } else {
        answer.clear();
        code = FileErrConnectionServer;
        state = rsError;
      }
    } else {
      try {
        // The body holds no file, so it is read as an ordinary answer to learn the state it
        // reports.
        state = ParseAnswer(answer);
        answer = GetAnswer();
      } catch (const std::exception&) {
        state = rsError;
        answer.clear();
      }
      // an answer without a file wrote nothing: never a success
      if (state == rsOk) {
        state = rsError;
        code = FileErrFileNotExists;
      }
      answer.clear();
    }
  }
  ClearBody();
  if (!Quiet) {
    ModifyProgress([&](TThreadProgressInfo& p) {
      // The path is sent after a failure too, so a receiver must look at State first. Caption
      // carries the key by which TFileDownload finds its entry.
      p.Text = TargetPath.toStdString();
      p.State = state;
      p.Caption = DownloadKey;
      if (code) p.Total = code;
    });
  }
}

// A download has a single request, so only rsRequest counts as still running.
RawUTF8 TDownloadThread::WaitResult() {
  while (GetRequestState() == rsRequest) {
    if (IsCancelled() || Terminated()) {
      Cancel();
      return {};
    }
    Wait(50);
  }
  return GetRequestState() == rsOk ? GetAnswer() : RawUTF8{};
}

// ---------------------------------------------------------------------------
// TFileDownload

TFileDownload::TFileDownload(QObject* owner, TAllData* allData, TThreadPool* pool) : QObject(owner) {
  const TServerServices s = ServerServices();
  // What the caller passes goes before the shared services.
  allData_ = allData ? allData : s.AllData;
  pool_ = pool ? pool : s.Pool;
  receiver_.setObjectName(QStringLiteral("Download%1").arg(QDateTime::currentMSecsSinceEpoch()));
  window_ = TMessageTarget::Attach(&receiver_, [this](const TWindowMessage& m) {
    if (m.Msg == WM_DOWNLOAD_NOTIFICATION) Notification(m);
    return int64_t(0);
  });
}

TFileDownload::~TFileDownload() { StopThreads(); }

// Slots may be empty, because Notification releases a finished thread but keeps its place.
void TFileDownload::StopThreads() {
  for (auto& t : threads_) {
    if (!t) continue;
    const TRequestState s = t->GetRequestState();
    if (s == rsRequest) t->Cancel();
    if (pool_) pool_->TerminateProcess(t.get());
    t->Terminate();
  }
  threads_.clear();
}

// With a key only the keys are compared, so one file may be queued under two keys; without one,
// the same name and Lic count as a duplicate. False means a duplicate or a refused path, and the
// queue is unchanged.
bool TFileDownload::Add(uint8_t typeIndex, const QString& fileName, const RawUTF8& key, int64_t id,
                        const RawUTF8& lic) {
  for (const auto& e : queue_) {
    if (!key.empty() ? e.Key == key : (e.FileName == fileName && e.Lic == lic)) return false;
  }
  const RawUTF8 dataFolder = allData_ && allData_->State ? allData_->State->TempPath : RawUTF8{};
  const QString path = TypeFilePath(dataFolder, typeIndex, fileName);
  if (path.isEmpty()) return false;
  TDownloadFileRecord e;
  // The identifier keeps a generated key unique, as Notification goes by the key alone.
  e.Key = key.empty() ? fileName.toStdString() + NewGUIDText().toStdString() : key;
  e.FileName = fileName;
  e.LocalPath = path;
  e.TypeIndex = typeIndex;
  e.Id = id;
  e.Lic = lic;
  queue_.push_back(std::move(e));
  return true;
}

// Starts the whole queue over, finished entries included. The threads are stored in queue order,
// because Notification uses one index for both lists.
void TFileDownload::Start() {
  StopThreads();
  done_ = 0;
  for (auto& e : queue_) {
    e.Done = false;
    auto t = std::make_shared<TDownloadThread>(allData_, false, window_, e.LocalPath,
                                               FileRequest(e.TypeIndex, e.FileName.toStdString(), e.Lic, e.Id), e.Key);
    if (pool_) pool_->RegisterThread(t, this);
    threads_.push_back(std::move(t));
  }
  DoChange();
}

void TFileDownload::DoChange() {
  // The null record says that no single file has finished, so a listener must accept it.
  if (OnChange) OnChange(nullptr, 1);
}

// Returns a copy of the first entry with this id, or a default record when there is none.
TDownloadFileRecord TFileDownload::GetFile(int64_t id) const {
  for (const auto& e : queue_)
    if (e.Id == id) return e;
  return {};
}

// Failed downloads count as done, and an empty queue gives true.
bool TFileDownload::AllDone() const {
  for (const auto& e : queue_)
    if (!e.Done) return false;
  return true;
}

void TFileDownload::Clear() {
  StopThreads();
  queue_.clear();
  done_ = 0;
}

void TFileDownload::Notification(const TWindowMessage& message) {
  TThreadProgressInfo info;
  if (!DecodeProgressMessage(message, info)) return;
  // Messages of a download still under way, such as the one at 70 percent, do not touch the queue.
  if (info.State == rsRequest) return;
  for (size_t i = 0; i < queue_.size(); ++i) {
    TDownloadFileRecord& e = queue_[i];
    if (e.Key != info.Caption) continue;
    if (e.Done) return;  // a repeated message changes nothing
    // A failed download leaves an empty path, by which the listener can tell it from a finished
    // one.
    e.LocalPath = info.State == rsOk ? QString::fromStdString(info.Text) : QString();
    e.Done = true;
    ++done_;
    // the finished thread has nothing more to do
    if (i < threads_.size() && threads_[i]) {
      if (pool_) pool_->TerminateProcess(threads_[i].get());
      threads_[i]->Terminate();
      // The slot is emptied rather than erased, so that later threads keep the index of their
      // entries.
      threads_[i].reset();
    }
    // With three entries the listener hears 33, 67 and 100. The queue is not empty here, so the
    // division holds.
    if (OnChange) OnChange(&e, static_cast<int>(RoundHalfEven(100.0 * done_ / queue_.size())));
    return;
  }
  // a message of no entry of this queue is not ours to judge
}

}  // namespace ulvek
