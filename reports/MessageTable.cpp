#include "reports/MessageTable.h"

#include <QStringList>
#include <algorithm>
#include <exception>

#include "data/text/JsonDepth.h"
#include "platform/Rounding.h"
#include "reports/Fonts.h"
#include "reports/HtmlTemplates.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

constexpr int kMaxColumns = 100;
constexpr int kMaxHeight = 400;


// The text of a cell or text member.
std::string PlainText(const json& v) { return v.is_string() ? v.get<std::string>() : v.is_null() ? "" : v.dump(); }

// The width of a text at a size, the widest of its lines for a text holding the separator.
int MeasuredWidth(const std::string& text, const std::string& separator, int size) {
  const QString t = Utf8ToQ(text);
  const QStringList lines = separator.empty() ? QStringList{t} : t.split(Utf8ToQ(separator));
  int widest = 0;
  for (const QString& line : lines)
    widest = std::max(widest, TextWidthInFont(line, QStringLiteral("Segoe UI"), 0, size, -500));
  return widest;
}

bool IsTableArray(const json& a) { return a.empty() || a.front().is_object(); }

// Builds the context of a message document step by step; what was built
// stays in ctx when a step fails.
void FillMessageContext(const json& doc, json& ctx, int width, const std::vector<int64_t>* columnWidths,
                        double heightFactor) {
  std::vector<int> widths(kMaxColumns, 0);
  int height = 0, columns = 0, labelWidth = 0, tables = 0;
  const std::string separator = doc.is_object() && doc.contains("br") ? PlainText(doc["br"]) : std::string();
  // A document that is an array is read as one unnamed member.
  std::vector<std::pair<std::string, const json*>> members;
  if (doc.is_object())
    for (auto it = doc.begin(); it != doc.end(); ++it) members.emplace_back(it.key(), &it.value());
  else members.emplace_back(std::string(), &doc);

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
          std::string text = PlainText(it.value());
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
        const std::string text = PlainText(*it);
        widths[i] = std::max(widths[i], MeasuredWidth(text, separator, 16));
        header["col" + std::to_string(i + 1)] = text.empty() ? " " : text;
      }
      ctx["Header"] = std::move(header);
      ctx["HasHeaders"] = true;
    } else if (name != "br") {
      height += 40;
      const std::string text = PlainText(*value);
      labelWidth = std::max(labelWidth, MeasuredWidth(text, separator, 12));
      ctx[Utf8ToQ(name).toLower().contains(QChar('p')) ? "ptext" : "label"] = text;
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
  doc = ParseJson<json>(document, nullptr, false);
  return !doc.is_discarded() && (doc.is_object() || doc.is_array());
}

}  // namespace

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
  if (!ParseDocument(document, doc)) return Utf8ToQ(document);
  const std::string separator = doc.is_object() && doc.contains("br") ? PlainText(doc["br"]) : std::string();
  json ctx = json::object();
  std::exception_ptr failure;
  try {
    FillMessageContext(doc, ctx, width, columnWidths, heightFactor);
  } catch (...) {
    failure = std::current_exception();  // what was built is still shown
  }
  ctx["sourceData"] = SourceText(ctx);
  QString html = Utf8ToQ(RenderHtmlTemplate("MSGTABLE", ctx));
  if (!separator.empty()) html.replace(Utf8ToQ(separator), QStringLiteral("<br>"));
  if (failure) std::rethrow_exception(failure);
  return html;
}

}  // namespace ulvek
