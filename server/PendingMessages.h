#pragma once
// The pending job a window hears of: its progress message decoded, and the
// thread that sent it, still in the program's thread pool.

#include <memory>

#include "data/base/ThreadMessages.h"

namespace ulvek {

class THTTPPendingThread;

// Decodes the message into info; the pending thread that sent it, none when
// it has left the pool (or there is no pool).
std::shared_ptr<THTTPPendingThread> PendingThreadOfMessage(const TWindowMessage& message, TThreadProgressInfo& info);

}  // namespace ulvek
