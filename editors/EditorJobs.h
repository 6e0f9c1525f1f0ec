#pragma once
// The server jobs an editor started (translation, business register,
// dossiers) as their answers arrive in message 1030.

#include <memory>
#include <optional>

#include "data/base/UlvekTypes.h"
#include "server/RequestState.h"

namespace ulvek {

class THTTPPendingThread;
struct TWindowMessage;

struct TEditorJob {
  std::shared_ptr<THTTPPendingThread> Thread;
  RawUTF8 Name;
  TRequestState State = rsNA;
};

// The job a pending-request message reports; none (and the busy cursor
// restored) when its thread has left the pool.
std::optional<TEditorJob> EditorJobOfMessage(const TWindowMessage& message);
// The job is over: its thread leaves the registry.
void EndEditorJob(const TEditorJob& job);

}  // namespace ulvek
