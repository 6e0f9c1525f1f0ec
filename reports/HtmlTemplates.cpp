#include "reports/HtmlTemplates.h"

#include <QDir>
#include <QFile>
#include <QString>

#include "data/base/UlvekLog.h"
#include "reports/Mustache.h"

// The templates are compiled into this static library as a Qt resource.
static void InitHtmlResources() { Q_INIT_RESOURCE(html); }

namespace ulvek {

namespace {
const QString kFolder = QStringLiteral(":/html/");
}

RawUTF8 LoadHtmlTemplate(const RawUTF8& name) {
  static const bool initialised = (InitHtmlResources(), true);
  (void)initialised;
  if (name.empty()) return {};
  const QString wanted = QString::fromStdString(name) + QStringLiteral("_HTML");
  const QStringList entries = QDir(kFolder).entryList(QDir::Files);
  for (const QString& entry : entries) {
    if (entry.compare(wanted, Qt::CaseInsensitive) != 0) continue;
    QFile f(kFolder + entry);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = f.readAll();
    return RawUTF8(text.constData(), static_cast<size_t>(text.size()));
  }
  return {};
}

namespace {

// The message table keeps its source data raw inside an HTML comment; a
// "--" in it could end the comment early ("-->" from server data would
// open the page to markup), so it is written as "- -".
nlohmann::ordered_json GuardCommentData(const RawUTF8& name, const nlohmann::ordered_json& context) {
  if (QString::fromStdString(name).compare(QStringLiteral("MSGTABLE"), Qt::CaseInsensitive) != 0 ||
      !context.is_object())
    return context;
  nlohmann::ordered_json guarded = context;
  for (auto it = guarded.begin(); it != guarded.end(); ++it) {
    if (QString::fromStdString(it.key()).compare(QStringLiteral("sourcedata"), Qt::CaseInsensitive) != 0 ||
        !it->is_string())
      continue;
    const std::string& text = it->get_ref<const std::string&>();
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (size_t i = 0; i < text.size(); ++i) {
      out += text[i];
      if (text[i] == '-' && i + 1 < text.size() && text[i + 1] == '-') out += ' ';
    }
    *it = std::move(out);
  }
  return guarded;
}

}  // namespace

RawUTF8 RenderHtmlTemplate(const RawUTF8& name, const nlohmann::ordered_json& context) {
  const RawUTF8 tmpl = LoadHtmlTemplate(name);
  if (tmpl.empty()) return {};
  std::string error;
  RawUTF8 html = RenderMustache(tmpl, GuardCommentData(name, context), &error);
  if (!error.empty()) TUlvekLog::Family().Add(sllWarning, "RenderHtmlTemplate " + name + ": " + error);
  return html;
}

}  // namespace ulvek
