// Placeholder until the shared window routines land.
#include "controls/UiRoutines.h"

#include "controls/HtmlViewer.h"
#include "platform/MainThread.h"

namespace ulvek {

void CopyTextToClipboard(const QString&) {}
void AddCopyItemMenu(const QString&, TUlvekMenuPopup*) {}
QString GetRecentOpenFolder(const RawUTF8&) { return {}; }
void SetRecentOpenFolder(const RawUTF8&, const QString&) {}
void OpenInfoLink(const RawUTF8&) {}
void WaitMs(int ms, bool) { WaitMs(ms); }
QString SdsHeaderLine(int, const RawUTF8&, const RawUTF8&) { return {}; }
QString BuildHtmlMessageTable(const RawUTF8& document, int, const std::vector<int64_t>*, double) {
  return QString::fromStdString(document);
}
THtmlViewer* CreateHtmlViewer(QWidget*, QWidget* parent, bool, const QMargins&) { return new THtmlViewer(parent); }
bool IsMenuItem(const QObject*) { return false; }

}  // namespace ulvek
