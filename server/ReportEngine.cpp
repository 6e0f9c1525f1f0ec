#include "server/ReportEngine.h"
#include "server/ItemReportSeam.h"

#include "data/base/SeamLog.h"
#include "platform/Guarded.h"

namespace ulvek {

namespace {
// Starts at -1, so CurrentReportIndex can be told apart from index 0 before an export has set it.
TGuarded<int> currentIndex{-1};
}  // namespace

std::unique_ptr<TPreview> IReportPreviews::TNull::CreatePreview(QObject*, const QString&, const RawUTF8&) {
  LogSeamNotConnected(kSeamName, sllWarning);
  // Callers must test the pointer before they use the preview.
  return nullptr;
}

void IReportHtmlList::TNull::ReportHTMLList(TPreview&, const RawUTF8&) { LogSeamNotConnected(kSeamName, sllWarning); }
void IStatementReports::TNull::CreateGHSHPPreview(TPreview&, const QString&, const QString&) {
  LogSeamNotConnected(kSeamName, sllWarning);
}

void IItemReports::TNull::CreateItemPreview(TPreview&, const nlohmann::json&, LoadData, const QString&, bool, bool) {
  LogSeamNotConnected(kSeamName, sllWarning);
}

void IItemReports::TNull::CreateEccsPreview(TPreview&, const nlohmann::json&, int, const QString&) {
  LogSeamNotConnected(kSeamName, sllWarning);
}

void IFilePlaceholders::TNull::ReplaceFilePlaceholder(TWorkbook*, const TPreviewOptions&, TPreviewOptions&) {
  LogSeamNotConnected(kSeamName, sllWarning);
}
void IFilePlaceholders::TNull::RestoreFilePlaceholder(TWorkbook*, const TPreviewOptions&) {
  LogSeamNotConnected(kSeamName, sllWarning);
}

void SetCurrentReportIndex(int index) { currentIndex.Set(index); }
int CurrentReportIndex() { return currentIndex.Get(); }

}  // namespace ulvek
