#pragma once
// The fonts reports are drawn in. A workbook names Windows fonts; each is
// drawn in a metric-compatible free font from one fixed table, so that every
// machine measures a text alike. The font files are registered with the
// application once at start (before any thread draws), so that no fallback
// of the desktop's font configuration decides a width.
//
// The table is the reports' own: windows keep their own rule (Fonts.h).

#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

namespace ulvek {

class TFontSubstitution {
 public:
  struct TEntry {
    const char* WindowsName;
    const char* Family;
  };
  // The substitution table, in the order it is searched.
  static const std::vector<TEntry>& Table();
  // The family a font name is drawn in (names compare without regard to
  // case; anything not in the table is drawn in the fallback family).
  static QString Family(const QString& windowsName);
  static QString FallbackFamily() { return QStringLiteral("Carlito"); }
  // The font files the table's families come from.
  static const QStringList& FontFiles();
};

struct TFontRegistration {
  QStringList Registered;  // files added to the application's fonts
  QStringList Missing;     // files that are not there or not fonts
};

// Registers the report fonts with the running Qt application (a
// QGuiApplication must exist). Runs once per process: later calls return the
// first call's result. Call it on the main thread before any drawing.
const TFontRegistration& RegisterReportFonts();
// Whether RegisterReportFonts has run in this process.
bool ReportFontsRegistered();

// The font a report draws a font name in. Sizes are in points at the
// layout's 96 pixels per inch: `deviceDpi` is the logical DPI of the paint
// device the font will be used on (96 for measuring). (ReportFont of a cell
// font: QtTextMeasurer.h.)
QFont ReportFont(const QString& windowsName, double points, bool bold, bool italic, double deviceDpi = 96);

// TrueType fonts are scaled at whole pixels per em: an 11-point font at the
// layout's 96 per inch (14.67 pixels) would come out as 15 pixels, 2 % wider
// than the same font printed. Texts are therefore measured and laid out in
// fonts this many times larger (ReportFont with the device's DPI divided by
// it) and drawn under a painter scaled down by as much, which leaves the
// rounding under 0.2 %.
inline constexpr double kReportFontScale = 16;

}  // namespace ulvek
