#pragma once
// Small window routines that many forms share: the clipboard, the "copy"
// entry of grid popup menus, remembered folders, the about box links, a wait
// that keeps windows alive, the header lines of safety data sheet texts, the
// standard HTML viewer, and the HTML table of message documents.

#include <QMargins>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "reports/MessageTable.h"

class QObject;
class QWidget;

namespace ulvek {

class THtmlViewer;
class TUlvekMenuPopup;

// The tag of the "copy" entry that AddCopyItemMenu adds.
inline constexpr int kCopyItemTag = 200000;

void CopyTextToClipboard(const QString& text);
// Adds a separator and a "copy" entry (the text, shortened in the caption) at
// the end of the menu, replacing the one of an earlier call. Clicking the
// entry puts the whole text on the clipboard.
void AddCopyItemMenu(const QString& text, TUlvekMenuPopup* menu);
// The last folder used for a purpose (the current folder when none is kept).
QString GetRecentOpenFolder(const RawUTF8& purpose);
void SetRecentOpenFolder(const RawUTF8& purpose, const QString& folder);
// Opens the http or https address of the "app" info row's member key ("web",
// "webdl") through the desktop opener; anything else opens nothing.
void OpenInfoLink(const RawUTF8& key);
// Waits while windows stay alive; with untilButtonReleased it ends as soon as
// the left mouse button is no longer held.
void WaitMs(int ms, bool untilButtonReleased);
THtmlViewer* CreateHtmlViewer(QWidget* owner, QWidget* parent, bool fillParent, const QMargins& margins);
// A menu item of Qt (QAction) or of the program's own menus (TMenuItem).
bool IsMenuItem(const QObject* object);

// Lets the application exception render its message documents with
// BuildHtmlMessageTable (connects IHtmlMessageTable).
void ConnectHtmlMessageTable();

}  // namespace ulvek
