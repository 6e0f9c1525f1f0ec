/*
 * Builds the records that background work hands to windows and reads them back on the other side.
 * A sender fills a TThreadProgressInfo or TUpdateRecord, which travels in the message's WParam,
 * and the receiver calls the Decode function for that type. PostProgress waits for the handler's
 * answer, while the other senders post. The main window's target is shared state behind a mutex
 * and has to be set before PostForceClose can reach a window.
 */
#include "data/base/ThreadMessages.h"

#include <mutex>

#include "platform/Rounding.h"

namespace ulvek {
namespace {

using R = TMessageRecord;
// The size is written out, so a new row needs 14 raised here and in the header. A size larger than
// the list would compile and leave a row with Id 0 and a null name.
constexpr std::array<TThreadMessageInfo, 14> kMessages = {{
    {WM_INFO_NOTIFICATION, "WM_INFO_NOTIFICATION", R::Progress, false},
    {WM_SEARCH_NOTIFICATION, "WM_SEARCH_NOTIFICATION", R::None, false},
    {WM_UPDATE_NOTIFICATION, "WM_UPDATE_NOTIFICATION", R::Update, false},
    {WM_UPLOAD_NOTIFICATION, "WM_UPLOAD_NOTIFICATION", R::Progress, false},
    {WM_DOWNLOAD_NOTIFICATION, "WM_DOWNLOAD_NOTIFICATION", R::Progress, false},
    {WM_WORKBOOK_CHANGED, "WM_WORKBOOK_CHANGED", R::Progress, false},
    {WM_PENDING_CALLBACK, "WM_PENDING_CALLBACK", R::Progress, false},
    {WM_REPORT_PROGRESS, "WM_REPORT_PROGRESS", R::Progress, true},
    {WM_ENSURE_RESTORED, "WM_ENSURE_RESTORED", R::None, false},
    {WM_RECORD_SAVED, "WM_RECORD_SAVED", R::Progress, false},
    {WM_FORCE_CLOSE, "WM_FORCE_CLOSE", R::None, false},
    {WM_LOG_OFF_UI, "WM_LOG_OFF_UI", R::None, false},
    {WM_TRANSLATE_FROM_SETUP, "WM_TRANSLATE_FROM_SETUP", R::None, false},
    {WM_OPEN_TABLE_NOTIFICATION, "WM_OPEN_TABLE_NOTIFICATION", R::Progress, false},
}};

std::mutex gMainWindowMutex;
TMessageTargetPtr gMainWindow;

RawUTF8 ToUtf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

const std::array<TThreadMessageInfo, 14>& ThreadMessageTable() { return kMessages; }

const TThreadMessageInfo* FindThreadMessage(int id) {
  for (const auto& m : kMessages)
    if (m.Id == id) return &m;
  return nullptr;
}

std::string_view ThreadMessageName(int id) {
  const TThreadMessageInfo* m = FindThreadMessage(id);
  return m ? m->Name : std::string_view{};
}

// The text goes into Caption, whereas PostProgress puts it into Text; the receiver has to read the
// matching field.
bool PostProgressMessage(const QString& text, const TMessageTargetPtr& window, int messageId, uint8_t kind) {
  TThreadProgressInfo info;
  info.Caption = ToUtf8(text);
  info.Kind = kind;
  return PostMessageTo(window, messageId, info, 0);
}

int64_t PostProgress(const QString& text, uint8_t kind, int64_t position, int64_t total,
                     const TMessageTargetPtr& window, int messageId, uint8_t state) {
  if (!window) return 0;
  TThreadProgressInfo info;
  info.Text = ToUtf8(text);
  info.Kind = kind;
  info.Position = position;
  // Position is not clamped: 50 of 200 gives 25, and 300 of 200 gives 150.
  info.Total = total;
  // a total of 0 or less has no percentage
  info.Percent =
      total > 0
          ? static_cast<int32_t>(RoundHalfEven(static_cast<double>(position) / (static_cast<double>(total) / 100.0)))
          : 0;
  if (state != 5) info.State = state;
  return window->Send(messageId, info, 0);
}

bool PostProgressInfo(const TMessageTargetPtr& window, int messageId, const TThreadProgressInfo& info) {
  return PostMessageTo(window, messageId, info, 0);
}

bool PostUpdateNotification(const TMessageTargetPtr& window, LoadData table, const TUpdateRecord& update) {
  return PostMessageTo(window, WM_UPDATE_NOTIFICATION, update, static_cast<int64_t>(table));
}

bool DecodeProgressMessage(const TWindowMessage& message, TThreadProgressInfo& info) {
  // The pointer form of any_cast gives null for another type instead of throwing. The record is
  // then reset, so one reused between messages keeps nothing old.
  if (const auto* p = std::any_cast<TThreadProgressInfo>(&message.WParam)) {
    info = *p;
    return true;
  }
  info = TThreadProgressInfo{};
  return false;
}

bool DecodeUpdateMessage(const TWindowMessage& message, TUpdateRecord& update) {
  if (const auto* p = std::any_cast<TUpdateRecord>(&message.WParam)) {
    update = *p;
    return true;
  }
  // ID -1 sets this case apart from a skipped row, whose ID is 0.
  update = {ukNoChange, -1};
  return false;
}

void SetMainWindowTarget(TMessageTargetPtr target) {
  std::lock_guard g(gMainWindowMutex);
  gMainWindow = std::move(target);
}

// Hands out a copy of the handle taken under the lock, so callers post without holding it.
TMessageTargetPtr MainWindowTarget() {
  std::lock_guard g(gMainWindowMutex);
  return gMainWindow;
}

bool PostForceClose(bool forced) { return PostMessageTo(MainWindowTarget(), WM_FORCE_CLOSE, {}, forced ? 1 : 0); }

}  // namespace ulvek
