#include "server/ReportEngine.h"

#include <mutex>

namespace ulvek {

namespace {
std::mutex mutex;
TReportEngineHooks hooks;
TReportProgressCallback currentCallback;
int currentIndex = -1;
}  // namespace

void SetReportEngineHooks(TReportEngineHooks value) {
  std::lock_guard g(mutex);
  hooks = std::move(value);
}

TReportEngineHooks GetReportEngineHooks() {
  std::lock_guard g(mutex);
  return hooks;
}

void SetCurrentReportCallback(TReportProgressCallback callback) {
  std::lock_guard g(mutex);
  currentCallback = std::move(callback);
}

TReportProgressCallback CurrentReportCallback() {
  std::lock_guard g(mutex);
  return currentCallback;
}

void SetCurrentReportIndex(int index) {
  std::lock_guard g(mutex);
  currentIndex = index;
}

int CurrentReportIndex() {
  std::lock_guard g(mutex);
  return currentIndex;
}

}  // namespace ulvek
