/*
 * Counts nested guards in one file-wide counter and remembers whether the thread was polling, so
 * only the first constructor and the last destructor touch the thread.
 */
#include "editors/UpdatePollingPause.h"

#include <memory>

#include "server/DataModule.h"
#include "server/UpdateThread.h"

namespace ulvek {

namespace {
int g_pauses = 0;
// Whether the thread polled when the first guard switched it off.
bool g_wasEnabled = false;

THTTPUpdateThread* UpdateThreadNow() { return DataModul ? DataModul->UpdThread().get() : nullptr; }
}  // namespace

TUpdatePollingPause::TUpdatePollingPause() {
  if (g_pauses++ > 0) return;
  THTTPUpdateThread* thread = UpdateThreadNow();
  // With no data module or thread this stays false, and the last guard then switches nothing on.
  g_wasEnabled = thread && thread->IsEnabled();
  if (thread) thread->SetEnabled(false);
}

TUpdatePollingPause::~TUpdatePollingPause() {
  if (--g_pauses > 0) return;
  if (!g_wasEnabled) return;
  g_wasEnabled = false;
  if (THTTPUpdateThread* thread = UpdateThreadNow()) thread->SetEnabled(true);
}

int TUpdatePollingPause::ActiveCount() { return g_pauses; }

}  // namespace ulvek
