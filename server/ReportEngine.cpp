#include "server/ReportEngine.h"

#include "platform/Guarded.h"
#include "platform/Seams.h"

namespace ulvek {

namespace {
TGuarded<TReportEngineHooks> hooks;
TGuarded<TReportProgressCallback> currentCallback;
TGuarded<int> currentIndex{-1};
}  // namespace

void SetReportEngineHooks(TReportEngineHooks value) {
  NoteSeam("ReportEngineHooks.CreatePreview", bool(value.CreatePreview));
  NoteSeam("ReportEngineHooks.ReportHTMLList", bool(value.ReportHTMLList));
  NoteSeam("ReportEngineHooks.ReplaceFilePlaceholder", bool(value.ReplaceFilePlaceholder));
  hooks.Set(std::move(value));
}
TReportEngineHooks GetReportEngineHooks() { return hooks.Get(); }

void SetCurrentReportCallback(TReportProgressCallback callback) { currentCallback.Set(std::move(callback)); }
TReportProgressCallback CurrentReportCallback() { return currentCallback.Get(); }

void SetCurrentReportIndex(int index) { currentIndex.Set(index); }
int CurrentReportIndex() { return currentIndex.Get(); }

}  // namespace ulvek
