/*
 * Turns a pending-request message into a job holding the thread, its name and its state, and asks
 * the pool to end that thread later.
 */
#include "editors/EditorJobs.h"

#include "data/base/ThreadMessages.h"
#include "editors/EditorCursor.h"
#include "server/PendingMessages.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"

namespace ulvek {

std::optional<TEditorJob> EditorJobOfMessage(const TWindowMessage& message) {
  TThreadProgressInfo info;
  std::shared_ptr<THTTPPendingThread> thread = PendingThreadOfMessage(message, info);
  if (!thread) {
    SetEditorBusyCursor(false);
    return std::nullopt;
  }
  TEditorJob job;
  job.Name = thread->GetJobName();
  job.State = thread->GetRequestState();
  // Moved last, because the name and state are read through this pointer.
  job.Thread = std::move(thread);
  return job;
}

void EndEditorJob(const TEditorJob& job) {
  if (TThreadPool* pool = ServerServices().Pool; pool && job.Thread) pool->TerminateProcess(job.Thread.get());
}

}  // namespace ulvek
