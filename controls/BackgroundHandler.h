#pragma once
// The receiver of the answers of background central-server jobs for code
// that waits for them. A job's thread posts WM_PENDING_CALLBACK with its
// progress record to TStaticBackgroundHandler::Window(); the handler finds
// the thread by the record's ThreadId in the thread registry and hands its
// answer to the wait for that thread. An answer nobody waits for is dropped
// (a late answer never reaches a later wait for another job); a "dossier"
// answer of a server job still goes to the dossier pool.
//
// Main thread only: the handler runs there, and so does the wait, which
// handles the message inside its waiting loop.

#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"

namespace ulvek {

// The hidden receiver (one at a time, held by TStaticBackgroundHandler).
class TBackgroundAnswerHandler : public QObject {
 public:
  TBackgroundAnswerHandler();
  ~TBackgroundAnswerHandler() override;

  TMessageTargetPtr WindowHandle() const { return window_; }
  // The handling of a message (WM_PENDING_CALLBACK answers 1).
  int64_t HandleMessage(const TWindowMessage& message);

  // The waits in progress: thread id -> its answer once it has come.
  std::map<std::string, std::optional<RawUTF8>> Waiting;

 private:
  TMessageTargetPtr window_;
};

class TStaticBackgroundHandler {
 public:
  TStaticBackgroundHandler() = delete;
  // The window background jobs are told to notify (creates the handler).
  static TMessageTargetPtr Window();
  // Waits until the thread with this registry id has answered (true) or
  // timeoutMs has passed (false, answer empty), keeping windows alive.
  static bool WaitAnswer(const std::string& threadId, RawUTF8& answer, int timeoutMs = 5000);
  // Frees the handler, if any (also done at program end).
  static void Release();
  static bool Exists();
};

}  // namespace ulvek
