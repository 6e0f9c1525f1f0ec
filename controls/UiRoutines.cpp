/*
 * Holds free routines that connect forms with the clipboard, the local settings, the info texts
 * and the HTML viewer. Data-backed routines ask GetAllData on each call and fall back to a default
 * or do nothing when there is no store, so they also work before a session exists. Remembered
 * folders share one local settings row with a member per purpose, which the getter and the setter
 * both use. The copy entry of a menu carries its own full text, so a click needs nothing from the
 * form that added it.
 */
#include "controls/UiRoutines.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <exception>

#include "controls/AlignLayout.h"
#include "controls/AppImages.h"
#include "controls/HtmlViewer.h"
#include "controls/SvgEffects.h"
#include "controls/Themes.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/WindowUtils.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/text/InfoTexts.h"
#include "platform/MainThread.h"
#include "platform/Rounding.h"
#include "reports/HtmlTemplates.h"
#include "server/DataModule.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

constexpr const char* kRecentRow = "recentopenfiles";
constexpr int kCopyCaptionLength = 30;  // longer texts are cut to 27 characters and "..."


// The first item of the translation "copy_item" (column "v").
QString CopyItemPrefix() {
  // A missing store, table or row, an empty list and a failing query all end at the built-in word,
  // so the menu entry has a caption in every case.
  TAllData* all = GetAllData();
  if (auto translator = all ? all->GetShared(ldTranslator) : nullptr) {
    try {
      auto r = translator->Select({"n"}, "", qfLimit1, {"v"}, {"copy_item"});
      if (r && r->HasRows()) {
        const auto items = r->GetJSONToArray(1, "v");
        if (!items.empty()) return Utf8ToQ(items[0]);
      }
    } catch (const std::exception&) {
    }
  }
  return QStringLiteral("Copy");
}

}  // namespace

void CopyTextToClipboard(const QString& text) {
  // The clipboard belongs to QGuiApplication; under a plain core application, or none at all, the
  // call does nothing.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

void AddCopyItemMenu(const QString& text, TUlvekMenuPopup* menu) {
  if (!menu) return;
  TMenuItem* items = menu->Items();
  // The entry and separator of an earlier call go first.
  if (items->Count() >= 3 && items->Item(items->Count() - 1)->Tag == kCopyItemTag) {
    items->Delete(items->Count() - 1);
    // The count is read again because the entry just deleted was the last item, which makes its
    // separator the last one now.
    if (items->Count() > 0 && items->Item(items->Count() - 1)->IsSeparator()) items->Delete(items->Count() - 1);
  }
  const QString whole = text.trimmed();
  if (whole.isEmpty()) return;
  // A text of 30 characters is shown whole; one of 31 becomes 27 characters plus three dots, so
  // the shown part never exceeds 30.
  const QString shown = whole.size() <= kCopyCaptionLength ? whole : whole.left(27) + QStringLiteral("...");
  items->Add(QStringLiteral("-"));
  TMenuItem* entry = items->Add(CopyItemPrefix() + QStringLiteral("   ") + shown);
  entry->Tag = kCopyItemTag;
  // The hint holds the uncut text, which the click handler copies; the caption may be shortened
  // and has a prefix.
  entry->Hint = whole;
  entry->ImageIndex = ToolList().IndexOfName(QStringLiteral("copy"));
  // The menu closes before an item runs; the entry copies its whole text.
  entry->OnClick = [](TMenuItem* item) { CopyTextToClipboard(item->Hint); };
}

QString GetRecentOpenFolder(const RawUTF8& purpose) {
  // This is the answer for every case below where nothing usable is stored, including an entry
  // that is not a string or is empty.
  const QString current = IncludeTrailingDelimiter(QDir::currentPath());
  TAllData* all = GetAllData();
  if (!all || purpose.empty()) return current;
  const json row = all->GetLocalIni(kRecentRow);
  if (!row.is_object() || purpose == "n") return current;
  auto it = row.find(purpose);
  if (it == row.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return current;
  return Utf8ToQ(it->get<std::string>());
}

void SetRecentOpenFolder(const RawUTF8& purpose, const QString& folder) {
  TAllData* all = GetAllData();
  if (!all || purpose.empty() || purpose == "n") return;  // "n" names the row itself
  // The whole row is read, changed in one member and written back, so the folders of other
  // purposes are kept.
  json row = all->GetLocalIni(kRecentRow);
  if (!row.is_object()) row = json{{"n", kRecentRow}};
  row[purpose] = folder.toStdString();
  all->SetLocalIni(row, kRecentRow);
}

void OpenInfoLink(const RawUTF8& key) {
  TAllData* all = GetAllData();
  if (!all || key.empty()) return;
  const QString address = GetInfoText(all, "app", key, QString()).trimmed();
  // The lower-case copy serves the scheme test only. The address is opened as stored, since the
  // path of a web address can depend on case.
  const QString lower = address.toLower();
  // Only web addresses: the row comes from the central server.
  if (!lower.startsWith(QStringLiteral("http://")) && !lower.startsWith(QStringLiteral("https://"))) return;
  ExecuteFile(address);
}

void WaitMs(int ms, bool untilButtonReleased) { WaitProcessingMessages(ms, untilButtonReleased); }

THtmlViewer* CreateHtmlViewer(QWidget* owner, QWidget* parent, bool fillParent, const QMargins& margins) {
  // The parent wins over the owner. Whichever is used becomes the Qt parent and deletes the viewer
  // with itself.
  auto* viewer = new THtmlViewer(parent ? parent : owner);
  viewer->setFrameShape(QFrame::NoFrame);
  viewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (fillParent && viewer->parentWidget()) {
    SetAlign(viewer, TAlign::alClient);
    SetAlignMargins(viewer, margins, true);
  }
  // Without a state the viewer keeps its default look, and the caller still gets a usable viewer.
  if (tState* state = GetState()) ApplyThemeToControls(state->GetActiveColors(), {viewer}, {0});
  return viewer;
}

bool IsMenuItem(const QObject* object) {
  return qobject_cast<const QAction*>(object) != nullptr || qobject_cast<const TMenuItem*>(object) != nullptr;
}

namespace {

class THtmlMessageTable final : public IHtmlMessageTable {
 public:
  QString HtmlMessageTable(const json& document, int width, double heightFactor) override {
    // The seam passes a parsed document while the builder takes JSON text, so it is serialised
    // again here.
    return BuildHtmlMessageTable(document.dump(), width, nullptr, heightFactor);
  }
};

}  // namespace

void ConnectHtmlMessageTable() { TSeam<IHtmlMessageTable>::Connect(std::make_shared<THtmlMessageTable>()); }

}  // namespace ulvek
