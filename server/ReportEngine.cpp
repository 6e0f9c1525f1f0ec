#include "server/ReportEngine.h"

#include "platform/Guarded.h"

namespace ulvek {

namespace {
TGuarded<TReportEngineHooks> hooks;
TGuarded<TReportProgressCallback> currentCallback;
TGuarded<int> currentIndex{-1};
}  // namespace

void SetReportEngineHooks(TReportEngineHooks value) { hooks.Set(std::move(value)); }
TReportEngineHooks GetReportEngineHooks() { return hooks.Get(); }

void SetCurrentReportCallback(TReportProgressCallback callback) { currentCallback.Set(std::move(callback)); }
TReportProgressCallback CurrentReportCallback() { return currentCallback.Get(); }

void SetCurrentReportIndex(int index) { currentIndex.Set(index); }
int CurrentReportIndex() { return currentIndex.Get(); }

}  // namespace ulvek
