#include "reports/render/FontSubstitution.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <atomic>
#include <mutex>

namespace ulvek {

const std::vector<TFontSubstitution::TEntry>& TFontSubstitution::Table() {
  static const std::vector<TEntry> table = {
      {"Calibri", "Carlito"},
      {"Cambria", "Caladea"},
      {"Arial", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
      {"Tahoma", "DejaVu Sans"},
      {"Segoe UI", "DejaVu Sans"},
      {"Verdana", "DejaVu Sans"},
  };
  return table;
}

QString TFontSubstitution::Family(const QString& windowsName) {
  const QString n = windowsName.trimmed();
  for (const TEntry& e : Table())
    if (n.compare(QLatin1String(e.WindowsName), Qt::CaseInsensitive) == 0) return QString::fromLatin1(e.Family);
  return FallbackFamily();
}

const QStringList& TFontSubstitution::FontFiles() {
  static const QStringList files = [] {
    QStringList out;
    const QString crosextra = QStringLiteral("/usr/share/fonts/truetype/crosextra/");
    for (const char* family : {"Carlito", "Caladea"})
      for (const char* style : {"Regular", "Bold", "Italic", "BoldItalic"})
        out << crosextra + family + "-" + style + ".ttf";
    const QString liberation = QStringLiteral("/usr/share/fonts/truetype/liberation2/");
    for (const char* family : {"LiberationSans", "LiberationSerif", "LiberationMono"})
      for (const char* style : {"Regular", "Bold", "Italic", "BoldItalic"})
        out << liberation + family + "-" + style + ".ttf";
    // fonts-dejavu-core has no italic faces: those are slanted by the font engine
    out << QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
        << QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    return out;
  }();
  return files;
}

namespace {
std::atomic<bool> registered{false};
}  // namespace

bool ReportFontsRegistered() { return registered.load(); }

const TFontRegistration& RegisterReportFonts() {
  static TFontRegistration result;
  static std::once_flag once;
  std::call_once(once, [] {
    registered = true;
    for (const QString& file : TFontSubstitution::FontFiles()) {
      if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0) result.Registered << file;
      else result.Missing << file;
    }
  });
  return result;
}

QFont ReportFont(const QString& windowsName, double points, bool bold, bool italic, double deviceDpi) {
  QFont f(TFontSubstitution::Family(windowsName));
  // the layout counts 96 pixels per inch; a device of another resolution
  // turns points into its own pixels, which the painter's scale undoes
  const double dpi = deviceDpi > 0 ? deviceDpi : 96;
  f.setPointSizeF(std::max(0.5, points) * 96.0 / dpi);
  f.setBold(bold);
  f.setItalic(italic);
  f.setKerning(false);
  // no shaping, so no ligatures: the spreadsheet program draws letter by
  // letter, and a PDF's reader gets "ti" and "fi" back as two letters
  f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
  return f;
}

}  // namespace ulvek
