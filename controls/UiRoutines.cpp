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
#include "data/AllData.h"
#include "data/FileUtils.h"
#include "data/InfoTexts.h"
#include "data/QueryResult.h"
#include "data/State.h"
#include "data/UlvekException.h"
#include "platform/MainThread.h"
#include "platform/Rounding.h"
#include "reports/HtmlTemplates.h"
#include "server/DataModule.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

constexpr const char* kRecentRow = "recentopenfiles";
constexpr int kCopyCaptionLength = 30;  // longer texts are cut to 27 characters and "..."
constexpr int kMaxColumns = 100;
constexpr int kMaxHeight = 400;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The first item of the translation "copy_item" (column "v").
QString CopyItemPrefix() {
  TAllData* all = GetAllData();
  if (auto translator = all ? all->GetShared(ldTranslator) : nullptr) {
    try {
      auto r = translator->Select({"n"}, "", qfLimit1, {"v"}, {"copy_item"});
      if (r && r->HasRows()) {
        const auto items = r->GetJSONToArray(1, "v");
        if (!items.empty()) return Q(items[0]);
      }
    } catch (const std::exception&) {
    }
  }
  return QStringLiteral("Copy");
}

// The text of a cell or text member.
std::string ValueText(const json& v) { return v.is_string() ? v.get<std::string>() : v.is_null() ? "" : v.dump(); }

// The width of a text at a size, the widest of its lines for a text holding the separator.
int MeasuredWidth(const std::string& text, const std::string& separator, int size) {
  const QString t = Q(text);
  const QStringList lines = separator.empty() ? QStringList{t} : t.split(Q(separator));
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, TextWidthInFont(line, QStringLiteral("Segoe UI"), 0, size, -500));
  return widest;
}

bool IsTableArray(const json& a) { return a.empty() || a.front().is_object(); }

// Builds the context of a message document step by step; what was built
// stays in ctx when a step fails.
void FillMessageContext(const json& doc, json& ctx, int width, const std::vector<int64_t>* columnWidths,
                        double heightFactor) {
  std::vector<int> widths(kMaxColumns, 0);
  int height = 0, columns = 0, labelWidth = 0, tables = 0;
  const std::string separator = doc.is_object() && doc.contains("br") ? ValueText(doc["br"]) : std::string();
  // A document that is an array is read as one unnamed member.
  std::vector<std::pair<std::string, const json*>> members;
  if (doc.is_object())
    for (auto it = doc.begin(); it != doc.end(); ++it) members.emplace_back(it.key(), &it.value());
  else
    members.emplace_back(std::string(), &doc);

  for (const auto& [name, value] : members) {
    if (value->is_array() && IsTableArray(*value)) {
      const bool first = tables++ == 0;
      if (!first) ctx["SecondTable"] = "1";
      // (taken after the last insertion into ctx: its members live in a vector)
      json& rows = ctx[first ? "items" : "items2"];
      rows = json::array();
      for (const json& row : *value) {
        height += 20;
        if (!row.is_object() || row.empty()) continue;
        json cells = json::object();
        int i = 0;
        for (auto it = row.begin(); it != row.end() && i < kMaxColumns; ++it, ++i) {
          std::string text = ValueText(it.value());
          widths[i] = std::max(widths[i], MeasuredWidth(text, separator, 12));
          // An empty cell keeps a blank so that the page still writes it.
          cells["col" + std::to_string(i + 1)] = text.empty() ? " " : text;
        }
        columns = std::max(columns, i);
        rows.push_back(std::move(cells));
      }
    } else if (value->is_array()) {
      height += 30;
      json header = json::object();
      int i = 0;
      for (auto it = value->begin(); it != value->end() && i < kMaxColumns; ++it, ++i) {
        const std::string text = ValueText(*it);
        widths[i] = std::max(widths[i], MeasuredWidth(text, separator, 16));
        header["col" + std::to_string(i + 1)] = text.empty() ? " " : text;
      }
      ctx["Header"] = std::move(header);
      ctx["HasHeaders"] = true;
    } else if (name != "br") {
      height += 40;
      const std::string text = ValueText(*value);
      labelWidth = std::max(labelWidth, MeasuredWidth(text, separator, 12));
      ctx[Q(name).toLower().contains(QChar('p')) ? "ptext" : "label"] = text;
    }
  }
  height += tables > 0 ? 40 : 10;

  widths.resize(static_cast<size_t>(columns));
  int tableWidth = 0;
  for (int& w : widths) tableWidth += (w += 10);
  for (int i = 0; i < columns; ++i) {
    const std::string key = "t" + std::to_string(i) + "Width";
    if (columnWidths) {
      if (static_cast<size_t>(i) < columnWidths->size()) ctx[key] = (*columnWidths)[static_cast<size_t>(i)];
    } else {
      ctx[key] = RoundHalfEven(100.0 * widths[static_cast<size_t>(i)] / tableWidth);
    }
  }
  if (tableWidth < labelWidth) height += 40;  // the label wraps
  ctx["Height"] = std::min(height, kMaxHeight);
  ctx["Width"] = width >= 0 ? width : tableWidth;
  if (heightFactor > -1) ctx["Height"] = RoundHalfEven(heightFactor * height);
}

// The context as JSON for the page's hidden "source" element. "<" and ">"
// only occur inside JSON strings, so writing them as \u escapes keeps the
// same document and the comment around it can never be closed early.
std::string SourceText(const json& ctx) {
  const std::string text = ctx.dump();
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else out += c;
  }
  return out;
}

bool ParseDocument(const RawUTF8& document, json& doc) {
  doc = json::parse(document, nullptr, false);
  return !doc.is_discarded() && (doc.is_object() || doc.is_array());
}

}  // namespace

void CopyTextToClipboard(const QString& text) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

void AddCopyItemMenu(const QString& text, TUlvekMenuPopup* menu) {
  if (!menu) return;
  TMenuItem* items = menu->Items();
  // The entry and separator of an earlier call go first.
  if (items->Count() >= 3 && items->Item(items->Count() - 1)->Tag == kCopyItemTag) {
    items->Delete(items->Count() - 1);
    if (items->Count() > 0 && items->Item(items->Count() - 1)->IsSeparator()) items->Delete(items->Count() - 1);
  }
  const QString whole = text.trimmed();
  if (whole.isEmpty()) return;
  const QString shown = whole.size() <= kCopyCaptionLength ? whole : whole.left(27) + QStringLiteral("...");
  items->Add(QStringLiteral("-"));
  TMenuItem* entry = items->Add(CopyItemPrefix() + QStringLiteral("   ") + shown);
  entry->Tag = kCopyItemTag;
  entry->Hint = whole;
  entry->ImageIndex = ToolList().IndexOfName(QStringLiteral("copy"));
  // The menu closes before an item runs; the entry copies its whole text.
  entry->OnClick = [](TMenuItem* item) { CopyTextToClipboard(item->Hint); };
}

QString GetRecentOpenFolder(const RawUTF8& purpose) {
  const QString current = IncludeTrailingDelimiter(QDir::currentPath());
  TAllData* all = GetAllData();
  if (!all || purpose.empty()) return current;
  const json row = all->GetLocalIni(kRecentRow);
  if (!row.is_object() || purpose == "n") return current;
  auto it = row.find(purpose);
  if (it == row.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return current;
  return Q(it->get<std::string>());
}

void SetRecentOpenFolder(const RawUTF8& purpose, const QString& folder) {
  TAllData* all = GetAllData();
  if (!all || purpose.empty() || purpose == "n") return;  // "n" names the row itself
  json row = all->GetLocalIni(kRecentRow);
  if (!row.is_object()) row = json{{"n", kRecentRow}};
  row[purpose] = folder.toStdString();
  all->SetLocalIni(row, kRecentRow);
}

void OpenInfoLink(const RawUTF8& key) {
  TAllData* all = GetAllData();
  if (!all || key.empty()) return;
  const QString address = GetInfoText(all, "app", key, QString()).trimmed();
  const QString lower = address.toLower();
  // Only web addresses: the row comes from the central server.
  if (!lower.startsWith(QStringLiteral("http://")) && !lower.startsWith(QStringLiteral("https://"))) return;
  ExecuteFile(address);
}

void WaitMs(int ms, bool untilButtonReleased) { WaitProcessingMessages(ms, untilButtonReleased); }

json MessageTableContext(const RawUTF8& document, int width, const std::vector<int64_t>* columnWidths,
                         double heightFactor) {
  json doc;
  if (!ParseDocument(document, doc)) return nullptr;
  json ctx = json::object();
  FillMessageContext(doc, ctx, width, columnWidths, heightFactor);
  ctx["sourceData"] = SourceText(ctx);
  return ctx;
}

QString BuildHtmlMessageTable(const RawUTF8& document, int width, const std::vector<int64_t>* columnWidths,
                              double heightFactor) {
  json doc;
  if (!ParseDocument(document, doc)) return Q(document);
  const std::string separator = doc.is_object() && doc.contains("br") ? ValueText(doc["br"]) : std::string();
  json ctx = json::object();
  std::exception_ptr failure;
  try {
    FillMessageContext(doc, ctx, width, columnWidths, heightFactor);
  } catch (...) {
    failure = std::current_exception();  // what was built is still shown
  }
  ctx["sourceData"] = SourceText(ctx);
  QString html = Q(RenderHtmlTemplate("MSGTABLE", ctx));
  if (!separator.empty()) html.replace(Q(separator), QStringLiteral("<br>"));
  if (failure) std::rethrow_exception(failure);
  return html;
}

THtmlViewer* CreateHtmlViewer(QWidget* owner, QWidget* parent, bool fillParent, const QMargins& margins) {
  auto* viewer = new THtmlViewer(parent ? parent : owner);
  viewer->setFrameShape(QFrame::NoFrame);
  viewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (fillParent && viewer->parentWidget()) {
    SetAlign(viewer, TAlign::alClient);
    SetAlignMargins(viewer, margins, true);
  }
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
    return BuildHtmlMessageTable(document.dump(), width, nullptr, heightFactor);
  }
};

}  // namespace

void ConnectHtmlMessageTable() { TSeam<IHtmlMessageTable>::Connect(std::make_shared<THtmlMessageTable>()); }

}  // namespace ulvek
