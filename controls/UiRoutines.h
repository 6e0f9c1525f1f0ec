#pragma once
// Small window routines that many forms share: the clipboard, the "copy"
// entry of grid popup menus, remembered folders, the about box links, a wait
// that keeps windows alive, the header lines of safety data sheet texts, the
// standard HTML viewer, and the HTML table of message documents.

#include <QMargins>
#include <QString>
#include <cstdint>
#include <vector>

#include "data/UlvekTypes.h"

class QObject;
class QWidget;

namespace ulvek {

class THtmlViewer;
class TUlvekMenuPopup;

void CopyTextToClipboard(const QString& text);
void AddCopyItemMenu(const QString& text, TUlvekMenuPopup* menu);
QString GetRecentOpenFolder(const RawUTF8& purpose);
void SetRecentOpenFolder(const RawUTF8& purpose, const QString& folder);
void OpenInfoLink(const RawUTF8& key);
// Waits while windows stay alive; with untilButtonReleased it ends as soon as
// the left mouse button is no longer held.
void WaitMs(int ms, bool untilButtonReleased);
// kind 0 date, 1 revision, 2 type.
QString SdsHeaderLine(int kind, const RawUTF8& value, const RawUTF8& language);
// The HTML page of a message document (a JSON object); any other text comes
// back unchanged. width -1 = computed; heightFactor -1 = none.
QString BuildHtmlMessageTable(const RawUTF8& document, int width = -1, const std::vector<int64_t>* columnWidths = nullptr,
                              double heightFactor = -1);
THtmlViewer* CreateHtmlViewer(QWidget* owner, QWidget* parent, bool fillParent, const QMargins& margins);
bool IsMenuItem(const QObject* object);

}  // namespace ulvek
