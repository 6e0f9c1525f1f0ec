/*
 * Decodes a window's progress message, then asks the shared pool for the thread named in it; the
 * cast gives null when that thread is another kind of job.
 */
#include "server/PendingMessages.h"

#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"

namespace ulvek {

std::shared_ptr<THTTPPendingThread> PendingThreadOfMessage(const TWindowMessage& message, TThreadProgressInfo& info) {
  DecodeProgressMessage(message, info);
  TThreadPool* pool = ServerServices().Pool;
  if (!pool || info.ThreadId.empty()) return nullptr;
  return std::dynamic_pointer_cast<THTTPPendingThread>(pool->FindById(info.ThreadId));
}

}  // namespace ulvek
