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

RawUTF8 RenderHtmlTemplate(const RawUTF8& name, const nlohmann::ordered_json& context) {
  const RawUTF8 tmpl = LoadHtmlTemplate(name);
  if (tmpl.empty()) return {};
  std::string error;
  RawUTF8 html = RenderMustache(tmpl, context, &error);
  if (!error.empty()) TUlvekLog::Family().Add(sllWarning, "RenderHtmlTemplate " + name + ": " + error);
  return html;
}

}  // namespace ulvek
