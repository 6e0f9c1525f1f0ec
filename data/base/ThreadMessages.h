#pragma once
// Progress and update messages: how background work reports to windows.
//
// Workers never touch a window. They post one of the window messages 1024 to
// 1038 to the window's TMessageTarget, carrying a value record in WParam:
// TThreadProgressInfo (progress, completion and results) or TUpdateRecord
// (one changed table row). Only WM_REPORT_PROGRESS is sent, blocking the
// report builder until the window has handled it. A message whose receiver
// is gone is dropped together with its record.

#include <QString>
#include <array>
#include <cstdint>
#include <string_view>

#include "data/base/UlvekTypes.h"
#include "data/store/UpdateRecord.h"
#include "platform/Messages.h"

namespace ulvek {

constexpr int WM_USER = 1024;
constexpr int WM_INFO_NOTIFICATION = WM_USER + 0;         // progress of a central-server thread or timer
constexpr int WM_SEARCH_NOTIFICATION = WM_USER + 1;       // no record; LParam 100 first rows ready, 0 pass done
constexpr int WM_UPDATE_NOTIFICATION = WM_USER + 2;       // one changed row; LParam the table's LoadData id
constexpr int WM_UPLOAD_NOTIFICATION = WM_USER + 3;       // upload progress
constexpr int WM_DOWNLOAD_NOTIFICATION = WM_USER + 4;     // download progress
constexpr int WM_WORKBOOK_CHANGED = WM_USER + 5;          // the preview's workbook changed on disk
constexpr int WM_PENDING_CALLBACK = WM_USER + 6;          // a one-shot or pending request finished
constexpr int WM_REPORT_PROGRESS = WM_USER + 7;           // report progress; sent, not posted
constexpr int WM_ENSURE_RESTORED = WM_USER + 8;           // no record; a second start of the program
constexpr int WM_RECORD_SAVED = WM_USER + 9;              // a record document was saved
constexpr int WM_FORCE_CLOSE = WM_USER + 11;              // no record; LParam 1 when forced
constexpr int WM_LOG_OFF_UI = WM_USER + 12;               // no record
constexpr int WM_TRANSLATE_FROM_SETUP = WM_USER + 13;     // no record
constexpr int WM_OPEN_TABLE_NOTIFICATION = WM_USER + 14;  // progress of a register file's update thread

// The record a message carries.
enum class TMessageRecord : uint8_t { None, Progress, Update };

struct TThreadMessageInfo {
  int Id;
  const char* Name;
  TMessageRecord Record;
  bool Sent;  // delivered synchronously
};

// The fourteen messages (1034 is not used), in id order.
const std::array<TThreadMessageInfo, 14>& ThreadMessageTable();
// The entry of a message id; nullptr for an id outside the table.
const TThreadMessageInfo* FindThreadMessage(int id);
// The name of a message id ("WM_INFO_NOTIFICATION"); empty for an unknown id.
std::string_view ThreadMessageName(int id);

// Progress kinds.
enum TProgressKind : uint8_t { pkStarted = 0, pkProgress = 1, pkFinished = 2, pkFailed = 4, pkNoConnection = 5 };

struct TThreadProgressInfo {
  RawUTF8 Text;     // a table's server name, a job name, a file's path, a report's text
  RawUTF8 Caption;  // a table's title, a download key, or the text of PostProgressMessage
  uint8_t Kind = pkStarted;
  int64_t Position = 0;
  int64_t Total = 0;  // on a failed upload or download: the error kind instead
  int32_t Percent = 0;
  uint8_t State = 0;         // the request state of the thread
  int64_t Tag = 0;           // the caller's tag: an upload's row id (or table id)
  int32_t ThreadIndex = -1;  // position in the thread registry; -1 until registered
  RawUTF8 ThreadId;
  bool Downloading = false;
  bool operator==(const TThreadProgressInfo&) const = default;
};

// Posts a fresh record with Caption and Kind; false when the window is none or gone.
bool PostProgressMessage(const QString& text, const TMessageTargetPtr& window, int messageId, uint8_t kind);

// Sends (synchronously) a fresh record with Text, Kind, Position, the rounded
// Percent of Total and State (left 0 when the state given is 5). Nothing when
// the window is none; answers the handler's result, 0 when not delivered.
int64_t PostProgress(const QString& text, uint8_t kind, int64_t position, int64_t total,
                     const TMessageTargetPtr& window, int messageId, uint8_t state);

// Posts a thread's own progress record.
bool PostProgressInfo(const TMessageTargetPtr& window, int messageId, const TThreadProgressInfo& info);

// Posts one changed row (WM_UPDATE_NOTIFICATION) with the table id in LParam.
bool PostUpdateNotification(const TMessageTargetPtr& window, LoadData table, const TUpdateRecord& update);

// Reads the progress record of a message; a message without one leaves the
// record at its initial values (false).
bool DecodeProgressMessage(const TWindowMessage& message, TThreadProgressInfo& info);
// Reads the update record of a message; a message without one gives Kind 3, ID -1 (false).
bool DecodeUpdateMessage(const TWindowMessage& message, TUpdateRecord& update);

// The main window's message target, set by the main window when it exists.
void SetMainWindowTarget(TMessageTargetPtr target);
TMessageTargetPtr MainWindowTarget();
// Posts WM_FORCE_CLOSE to the main window with LParam 1 when forced, else 0.
bool PostForceClose(bool forced);

}  // namespace ulvek
